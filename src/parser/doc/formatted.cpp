#include "parser/doc/formatted.h"

#include <algorithm>
#include <unordered_map>

#include "parser/doc/lists.h"
#include "parser/doc/page_number.h"
#include "parser/doc/pictures.h"
#include "parser/doc/raw_pass.h"
#include "parser/doc/tables.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

using core::Block;
using core::Inline;
using core::List;

SpanCursor::SpanCursor(const std::vector<Span>& spans) : spans_(spans) {
  for (std::size_t i = 1; i < spans.size() && ordered_; ++i) ordered_ = spans[i - 1].fcEnd <= spans[i].fcEnd;
}

const Span* SpanCursor::find(std::uint32_t pos) {
  if (ordered_) {
    // The run found last, or the one after it: each is the first run ending
    // after `pos` when the run before it ends at or before `pos`.
    for (std::size_t i = at_; i < spans_.size() && i <= at_ + 1; ++i) {
      const Span& s = spans_[i];
      if (s.fcEnd > pos && (i == 0 || spans_[i - 1].fcEnd <= pos)) {
        at_ = i;
        return s.fcStart <= pos ? &s : nullptr;
      }
    }
  }
  const Span* s = findSpan(spans_, pos);
  if (ordered_) {
    auto it = std::upper_bound(spans_.begin(), spans_.end(), pos,
                               [](std::uint32_t v, const Span& x) { return v < x.fcEnd; });
    at_ = it == spans_.end() ? 0 : static_cast<std::size_t>(it - spans_.begin());
  }
  return s;
}

namespace {

bool hasCJK(const std::vector<char32_t>& text) {
  for (char32_t c : text)
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  return false;
}

std::string ftcToName(const std::vector<std::string>& fonts, int ftc) {
  if (ftc < 0 || static_cast<std::size_t>(ftc) >= fonts.size()) return {};
  return fonts[ftc];
}

bool sameBytes(ByteView a, ByteView b) {
  return a.size() == b.size() && (a.bytes().data() == b.bytes().data() || a.bytes() == b.bytes());
}

// The open run of a paragraph.
class RunBuilder {
 public:
  RunBuilder(List<Inline>& out, const std::vector<std::string>& fonts) : out_(out), fonts_(fonts) {}
  bool open() const { return open_; }
  const Chp& chp() const { return chp_; }
  ByteView lastGrpprl() const { return last_; }
  void start(const Chp& chp, ByteView grpprl) {
    chp_ = chp;
    last_ = grpprl;
    open_ = true;
  }
  void setLast(ByteView grpprl) { last_ = grpprl; }
  void push(char32_t c) { text_.push_back(c); }
  void close() {
    if (open_ && !text_.empty()) {
      core::Text t;
      t.content = storyText(text_);
      t.bold = chp_.bold;
      t.italic = chp_.italic;
      t.under = chp_.underline;
      t.strike = chp_.strike;
      if (chp_.hps > 0) t.fontSize = chp_.hps / 2.0;
      if (hasCJK(text_)) {
        t.font = ftcToName(fonts_, chp_.ftcFE);
      } else {
        t.font = ftcToName(fonts_, chp_.ftcAscii);
        if (t.font.empty()) t.font = ftcToName(fonts_, chp_.ftcFE);
      }
      t.color = chpColorHex(chp_);
      out_.push_back(std::move(t));
    }
    text_.clear();
    open_ = false;
  }

 private:
  List<Inline>& out_;
  const std::vector<std::string>& fonts_;
  std::vector<char32_t> text_;
  Chp chp_;
  ByteView last_;
  bool open_ = false;
};

}  // namespace

List<Inline> buildInlines(std::size_t from, std::size_t to, int istd, InlineContext& ctx) {
  List<Inline> out;
  RunBuilder run(out, ctx.fonts);
  const auto& chars = ctx.story.chars;
  for (std::size_t i = from; i < to; ++i) {
    char32_t c = chars[i];
    if (c == 2) {
      run.close();
      core::FootnoteRef ref;
      ref.num = ++ctx.noteCounter;
      if (static_cast<std::size_t>(ref.num) <= ctx.notes.texts.size()) ref.content = ctx.notes.texts[ref.num - 1];
      out.push_back(std::move(ref));
      continue;
    }
    if (c == 1) {
      if (ctx.data.empty()) continue;
      const Span* s = ctx.chpx.find(ctx.story.bytePos[i]);
      Chp chp = ctx.props.chp(istd, s ? s->grpprl : ByteView());
      if (!chp.fSpec || chp.fObj || chp.fcPic < 0) continue;
      auto pic = extractPicture(ctx.data, chp.fcPic, ctx.deferPictures);
      if (!pic) continue;
      run.close();
      core::InlineImage img;
      img.src = std::move(pic->src);
      img.width = pic->width;
      img.height = pic->height;
      out.push_back(std::move(img));
      continue;
    }
    // A line break reads as a space, so the words on either side stay apart;
    // Word's non-breaking hyphen is U+2011.
    if (c == 11) c = ' ';
    else if (c == 0x1E) c = 0x2011;
    else if (c != 9 && c < 0x20) continue;
    const Span* s = ctx.chpx.find(ctx.story.bytePos[i]);
    ByteView grpprl = s ? s->grpprl : ByteView();
    if (!run.open() || !sameBytes(grpprl, run.lastGrpprl())) {
      Chp chp = ctx.props.chp(istd, grpprl);
      if (run.open() && !chpEqual(chp, run.chp())) run.close();
      run.start(chp, grpprl);
    }
    run.push(c);
  }
  run.close();
  ctx.elements += 1 + out.size();
  if (ctx.elements > core::kMaxElements) throw TooManyElements();
  return out;
}

namespace {

// Joins the inlines of a cell's next paragraph to those before it, with one
// space between, so the words of two paragraphs stay apart.
void appendCellParagraph(std::vector<Inline>& cell, List<Inline>&& para) {
  if (para.empty()) return;
  std::size_t from = 0;
  if (!cell.empty()) {
    auto* last = cell.back().as<core::Text>();
    auto* first = para.front().as<core::Text>();
    if (last && first) {
      core::Text a = *last, b = *first;
      a.content.clear();
      b.content.clear();
      if (a == b) {
        last->content += ' ' + first->content;
        from = 1;
      } else {
        last->content += ' ';
      }
    } else if (last) {
      last->content += ' ';
    } else if (first) {
      first->content.insert(0, 1, ' ');
    } else {
      cell.push_back(core::Text{" "});
    }
  }
  for (std::size_t i = from; i < para.size(); ++i) cell.push_back(std::move(para[i]));
}

class Assembler {
 public:
  Assembler(InlineContext& ctx, const std::vector<Span>& papx, const std::optional<ListTables>& lists,
            const BlockSink* sink)
      : ctx_(ctx), papx_(papx), lists_(lists), sink_(sink) {}

  List<Block> run() {
    const auto& chars = ctx_.story.chars;
    const std::size_t n = chars.size();
    std::size_t start = 0;
    while (start < n) {
      std::size_t end = start;
      while (end < n && chars[end] != 13 && chars[end] != 7) ++end;
      char32_t term = end < n ? chars[end] : 13;
      std::size_t termAt = end < n ? end : n - 1;
      const Span* s = papx_.find(ctx_.story.bytePos[termAt]);
      Pap pap = ctx_.props.pap(s ? s->istd : -1, s ? s->grpprl : ByteView());
      if (term == 7 && pap.fTtp) {
        rowEnd(s ? s->grpprl : ByteView());
      } else if (term == 7) {
        appendCellParagraph(pendingCell_, buildInlines(start, end, pap.istd, ctx_));
        core::TableCell cell;
        cell.inlines = std::move(pendingCell_);
        pendingCell_.clear();
        row_.push_back(std::move(cell));
        closeList();
      } else if (pap.fInTable) {
        appendCellParagraph(pendingCell_, buildInlines(start, end, pap.istd, ctx_));
      } else {
        paragraph(start, end, pap);
      }
      start = end + 1;
      drain();
    }
    if (!pendingCell_.empty()) {
      core::TableCell cell;
      cell.inlines = std::move(pendingCell_);
      row_.push_back(std::move(cell));
    }
    if (!row_.empty()) {
      openTable();
      table().rows.push_back(std::move(row_));
      defs_.emplace_back();
    }
    finishTable();
    return std::move(blocks_);
  }

  std::size_t drained() const { return drained_; }

 private:
  core::Table& table() { return *blocks_[*table_].as<core::Table>(); }

  void openTable() {
    if (table_) return;
    closeList();
    blocks_.push_back(core::Table{});
    table_ = blocks_.size() - 1;
    defs_.clear();
  }

  void finishTable() {
    if (!table_) return;
    core::Table& t = table();
    applyTableGrid(t, defs_);
    for (const auto& d : defs_)
      if (d && d->border > t.border) t.border = d->border;
    if (!t.rows.empty())
      for (auto& cell : t.rows.front()) cell.isHeader = true;
    table_.reset();
    defs_.clear();
  }

  void rowEnd(ByteView grpprl) {
    if (!pendingCell_.empty()) {
      core::TableCell cell;
      cell.inlines = std::move(pendingCell_);
      pendingCell_.clear();
      row_.push_back(std::move(cell));
    }
    if (!row_.empty()) {
      openTable();
      defs_.push_back(applyTapToRow(row_, grpprl));
      table().rows.push_back(std::move(row_));
      row_ = {};
    }
    closeList();
  }

  void closeList() { list_.reset(); }

  // Hands the finished blocks to the sink: all but the last, which an open
  // table or list always is, and which a list after it looks back at.
  void drain() {
    if (!sink_ || blocks_.size() < 2) return;
    for (std::size_t i = 0; i + 1 < blocks_.size(); ++i) (*sink_)(blocks_[i]);
    drained_ += blocks_.size() - 1;
    blocks_.front() = std::move(blocks_.back());
    blocks_.resize(1);
    if (table_) table_ = 0;
    if (list_) list_ = 0;
  }

  void append(Block b) {
    closeList();
    blocks_.push_back(std::move(b));
  }

  void paragraph(std::size_t start, std::size_t end, const Pap& pap) {
    finishTable();
    const auto& chars = ctx_.story.chars;
    const std::size_t n = chars.size();
    List<Inline> inlines = buildInlines(start, end, pap.istd, ctx_);
    // A break character at the paragraph's end, or right after its mark
    // (Word's manual page break before the next paragraph's text), breaks
    // the page after the paragraph; pageBreakBefore breaks it before.
    bool breakAfter = (end > start && chars[end - 1] == 12) ||
                      (end + 1 < n && chars[end + 1] == 12 && (end + 2 >= n || chars[end + 2] != 13));
    if (pap.pageBreakBefore) append(core::PageBreak{});
    if (!inlines.empty()) block(std::move(inlines), pap);
    if (breakAfter) append(core::PageBreak{});
  }

  void block(List<Inline>&& inlines, const Pap& pap) {
    std::string align = jcToAlign(pap.jc);
    bool heading = static_cast<unsigned>(pap.outlineLevel) <= 8;
    std::optional<ListKind> kind;
    if (!heading && pap.ilfo > 0 && lists_) kind = ordered(*lists_, pap.ilfo, pap.ilvl);
    if (kind) {
      core::Paragraph item;
      item.inlines = std::move(inlines);
      item.align = std::move(align);
      core::BulletList* list = list_ ? blocks_[*list_].as<core::BulletList>() : nullptr;
      if (!list || list->ordered != kind->ordered || list->ilfo != pap.ilfo) {
        core::BulletList fresh;
        fresh.ordered = kind->ordered;
        fresh.ilfo = pap.ilfo;
        fresh.items.markFilled();
        if (kind->ordered) fresh.start = 1 + seen_[pap.ilfo];
        fresh.style = kind->style;
        if (!blocks_.empty() && isRefHeading(blocks_.back())) fresh.style = "references";
        blocks_.push_back(std::move(fresh));
        list_ = blocks_.size() - 1;
        list = blocks_.back().as<core::BulletList>();
      }
      List<Block> entry;
      entry.push_back(std::move(item));
      list->items.push_back(std::move(entry));
      ++seen_[pap.ilfo];
      return;
    }
    core::Json props = papProps(pap);
    if (heading) {
      core::Heading h;
      h.level = pap.outlineLevel + 1;
      h.inlines = std::move(inlines);
      h.align = std::move(align);
      h.props = std::move(props);
      append(std::move(h));
    } else {
      core::Paragraph p;
      p.inlines = std::move(inlines);
      p.align = std::move(align);
      if (const StyleDef* st = ctx_.props.sheet().find(pap.istd)) p.style = st->name;
      p.props = std::move(props);
      append(std::move(p));
    }
  }

  InlineContext& ctx_;
  SpanCursor papx_;
  const std::optional<ListTables>& lists_;
  List<Block> blocks_ = List<Block>::Empty();
  std::optional<std::size_t> table_;
  std::vector<std::optional<TapDef>> defs_;
  List<core::TableCell> row_;
  std::vector<Inline> pendingCell_;
  std::optional<std::size_t> list_;
  std::unordered_map<int, std::int64_t> seen_;
  const BlockSink* sink_ = nullptr;
  std::size_t drained_ = 0;
};

}  // namespace

std::optional<FormattedResult> extractFormattedBlocks(const Streams& streams, const Fib& fib, bool deferPictures,
                                                      const BlockSink* sink) {
  ByteView wd(streams.wordDocument), table(streams.table);
  std::optional<ole::StreamRanges> ranges = streams.dataRanges;
  PictureSource data = ranges ? PictureSource(&*ranges) : PictureSource(ByteView(streams.data));
  if (wd.size() <= 511 || table.empty() || fib.ccpText == 0) return std::nullopt;
  auto pieces = piecesOf(wd, table, fib);
  int codepage = detectDocCodepage(wd, table);
  FootnoteTexts notes = extractFootnotes(wd, table, fib, pieces, codepage);

  auto fonts = parseFontTable(table, fib.sttbfFfn);
  StyleSheet sheet = parseStyles(table, fib.stshf);
  auto chpx = walkChpx(table, wd, fib.plcfBteChpx);
  auto papx = walkPapx(table, wd, fib.plcfBtePapx);
  auto lists = parseListTables(table, fib);
  if (pieces.empty()) return std::nullopt;
  DecodedStory story = dropFieldCodes(decodeStory(wd, pieces, 0, fib.ccpText, codepage, /*withCps=*/false));
  if (story.empty()) return std::nullopt;

  PropertyResolver props(sheet);
  FormattedResult result;
  result.pageNumber = parsePageNumberConfig(wd, table, fib, pieces, codepage, papx, props);
  // Blocks handed on are scanned for the footnote section as they go. The
  // body's text is kept for it only where guessed notes may need it.
  const bool noteMarks =
      sink && std::find(story.chars.begin(), story.chars.end(), char32_t{2}) != story.chars.end();
  FootnoteScan scan(notes, !notes.texts.empty() || noteMarks);
  const BlockSink scanned = [&](Block& b) {
    scan.add(b);
    (*sink)(b);
  };
  std::size_t drained = 0;
  try {
    std::int64_t counter = 0;
    SpanCursor chpxCursor(chpx);
    InlineContext ctx{story, chpxCursor, props, fonts, notes, counter, data, deferPictures};
    Assembler assembler(ctx, papx, lists, sink ? &scanned : nullptr);
    result.blocks = assembler.run();
    drained = assembler.drained();
  } catch (const ByteFault&) {
    result.blocks = List<Block>::Empty();
    return result;
  }
  if (result.blocks.empty() && drained == 0) return std::nullopt;
  if (!sink) {
    appendFootnoteSection(result.blocks, notes);
    return result;
  }
  for (const Block& b : result.blocks) scan.add(b);
  scan.finish(result.blocks);
  for (Block& b : result.blocks) (*sink)(b);
  result.blocks = List<Block>::Empty();
  result.streamed = true;
  return result;
}

}  // namespace quillmere::parser::doc
