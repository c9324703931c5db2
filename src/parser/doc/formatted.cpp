#include "parser/doc/formatted.h"

#include <algorithm>
#include <array>
#include <iterator>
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
  RunBuilder(List<Inline>& out, const std::vector<std::string>& fonts) : out_(&out), fonts_(fonts) {}
  // Where the runs closed from now on go.
  void into(List<Inline>& out) { out_ = &out; }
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
      out_->push_back(std::move(t));
    }
    text_.clear();
    open_ = false;
  }

 private:
  List<Inline>* out_;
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
  // The link the characters are in, and the runs of its piece so far.
  auto next = std::lower_bound(ctx.links.begin(), ctx.links.end(), from,
                               [](const LinkSpan& l, std::size_t i) { return l.to <= i; });
  const LinkSpan* link = nullptr;
  core::Hyperlink piece;
  std::size_t linked = 0;
  auto endPiece = [&] {
    run.close();
    if (link && !piece.text.empty()) {
      piece.url = link->url;
      linked += piece.text.size();
      out.push_back(std::move(piece));
    }
    piece = core::Hyperlink{};
  };
  for (std::size_t i = from; i < to; ++i) {
    while (next != ctx.links.end() && next->to <= i) ++next;
    const LinkSpan* at = next != ctx.links.end() && next->from <= i ? &*next : nullptr;
    if (at != link) {
      endPiece();
      link = at;
      run.into(link ? piece.text : out);
    }
    char32_t c = chars[i];
    if (c == 2) {
      endPiece();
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
      // A drawn object's anchor right before the picture (LibreOffice's
      // pictures) names the picture store entry the picture shows.
      std::uint32_t anchorPib = 0;
      if (i > from && chars[i - 1] == 8)
        if (auto cp = cpAtByte(ctx.pieces, ctx.story.bytePos[i - 1])) anchorPib = ctx.pictures.pibAt(*cp);
      auto pic = extractPicture(ctx.data, chp.fcPic, ctx.deferPictures, &ctx.pictures, anchorPib);
      if (!pic) continue;
      endPiece();
      core::InlineImage img;
      img.src = std::move(pic->src);
      img.width = pic->width;
      img.height = pic->height;
      out.push_back(std::move(img));
      continue;
    }
    // A manual line break is a line feed in the run; Word's non-breaking
    // hyphen is U+2011.
    if (c == 11) c = '\n';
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
  endPiece();
  ctx.elements += 1 + out.size() + linked;
  if (ctx.elements > core::kMaxElements) throw TooManyElements();
  return out;
}

namespace {

// The inlines of a paragraph block.
List<Inline>& inlinesOf(Block& b) {
  if (auto* h = b.as<core::Heading>()) return h->inlines;
  return b.as<core::Paragraph>()->inlines;
}

// A cell's paragraphs stay apart; one without inlines adds nothing.
void appendCellParagraph(std::vector<Block>& cell, Block para) {
  if (!inlinesOf(para).empty()) cell.push_back(std::move(para));
}

// The cell of these paragraphs: one gives the cell its inlines, several are
// its blocks.
core::TableCell takeCell(std::vector<Block>& paras) {
  core::TableCell cell;
  if (paras.size() == 1) {
    auto& inlines = inlinesOf(paras.front());
    cell.inlines.assign(std::make_move_iterator(inlines.begin()), std::make_move_iterator(inlines.end()));
  } else if (!paras.empty()) {
    cell.blocks = std::move(paras);
  }
  paras.clear();
  return cell;
}

// sprmPHugePapx: the paragraph's modifiers did not fit its formatting page
// and lie in the Data stream (a 16-bit length, then the modifiers).
constexpr std::uint16_t kSprmPHugePapx = 0x6646;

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
      ByteView grpprl = s ? modifiers(s->grpprl) : ByteView();
      Pap pap = ctx_.props.pap(s ? s->istd : -1, grpprl);
      if (term == 7 && pap.fTtp) {
        rowEnd(grpprl);
      } else if (term == 7) {
        appendCellParagraph(cell_, paragraphBlock(buildInlines(start, end, pap.istd, ctx_), pap));
        row_.push_back(takeCell(cell_));
        closeList();
      } else if (pap.fInTable) {
        appendCellParagraph(cell_, paragraphBlock(buildInlines(start, end, pap.istd, ctx_), pap));
      } else {
        paragraph(start, end, pap);
      }
      start = end + 1;
      drain();
    }
    if (!cell_.empty()) row_.push_back(takeCell(cell_));
    if (!row_.empty()) {
      openTable();
      table().rows.push_back(std::move(row_));
      defs_.emplace_back();
    }
    finishTable();
    closeList();
    return std::move(blocks_);
  }

  std::size_t drained() const { return drained_; }

 private:
  core::Table& table() { return *blocks_[*table_].as<core::Table>(); }

  // A paragraph's modifiers, with those kept in the Data stream in place of
  // the modifier naming them.
  ByteView modifiers(ByteView grpprl) {
    std::optional<std::uint32_t> at;
    std::size_t from = 0, len = 0;
    iterSprms(grpprl, [&](std::uint16_t sprm, ByteView op) {
      if (sprm != kSprmPHugePapx || op.size() < 4 || at) return;
      at = op.u32(0);
      from = static_cast<std::size_t>(op.bytes().data() - grpprl.bytes().data()) - 2;
      len = 2 + op.size();
    });
    if (!at) return grpprl;
    auto [it, fresh] = huge_.try_emplace(grpprl.bytes().data());
    if (fresh) {
      std::string& out = it->second;
      out.assign(grpprl.bytes().substr(0, from));
      out.append(grpprl.bytes().substr(from + len));
      if (auto size = ctx_.data.view(*at, 2))
        if (auto bytes = ctx_.data.view(std::uint64_t{*at} + 2, size->u16(0))) out.append(bytes->bytes());
    }
    return ByteView(it->second);
  }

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
    if (!cell_.empty()) row_.push_back(takeCell(cell_));
    if (!row_.empty()) {
      openTable();
      defs_.push_back(applyTapToRow(row_, grpprl));
      table().rows.push_back(std::move(row_));
      row_ = {};
    }
    closeList();
  }

  void closeList() {
    list_.reset();
    levels_.clear();
  }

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

  // A heading (by its outline level) or a paragraph with its style's name.
  Block paragraphBlock(List<Inline>&& inlines, const Pap& pap) {
    if (static_cast<unsigned>(pap.outlineLevel) <= 8) {
      core::Heading h;
      h.level = pap.outlineLevel + 1;
      h.inlines = std::move(inlines);
      h.align = jcToAlign(pap.jc);
      h.props = papProps(pap);
      return h;
    }
    core::Paragraph p;
    p.inlines = std::move(inlines);
    p.align = jcToAlign(pap.jc);
    if (const StyleDef* st = ctx_.props.sheet().find(pap.istd)) p.style = st->name;
    p.props = papProps(pap);
    return p;
  }

  void block(List<Inline>&& inlines, const Pap& pap) {
    bool heading = static_cast<unsigned>(pap.outlineLevel) <= 8;
    std::optional<ListKind> kind;
    if (!heading && pap.ilfo > 0 && lists_) kind = ordered(*lists_, pap.ilfo, pap.ilvl);
    if (kind) listItem(std::move(inlines), pap, *kind);
    else append(paragraphBlock(std::move(inlines), pap));
  }

  // The open list at `depth` (0: the one among the blocks; each deeper one
  // the last block of the last item of the one above).
  core::BulletList& openList(std::size_t depth) {
    core::BulletList* list = blocks_[*list_].as<core::BulletList>();
    for (std::size_t d = 1; d <= depth; ++d) list = list->items.back().back().as<core::BulletList>();
    return *list;
  }

  // An item at its level: a deeper level opens a list inside the last item
  // above it, a shallower one goes back out to its own.
  void listItem(List<Inline>&& inlines, const Pap& pap, const ListKind& kind) {
    const int level = pap.ilvl >= 0 && pap.ilvl < kLevels ? pap.ilvl : 0;
    while (!levels_.empty() && levels_.back().level > level) levels_.pop_back();
    if (!levels_.empty() && levels_.back().level == level &&
        (levels_.back().ilfo != pap.ilfo || levels_.back().ordered != kind.ordered))
      levels_.pop_back();  // another list at this level
    auto& counts = seen_[pap.ilfo];
    if (levels_.empty() || levels_.back().level < level) {
      core::BulletList fresh;
      fresh.ordered = kind.ordered;
      fresh.ilfo = pap.ilfo;
      fresh.items.markFilled();
      if (kind.ordered) fresh.start = 1 + counts[level];
      fresh.style = kind.style;
      if (levels_.empty()) {
        closeList();
        if (!blocks_.empty() && isRefHeading(blocks_.back())) fresh.style = "references";
        blocks_.push_back(std::move(fresh));
        list_ = blocks_.size() - 1;
      } else {
        openList(levels_.size() - 1).items.back().push_back(std::move(fresh));
      }
      levels_.push_back({level, pap.ilfo, kind.ordered});
    }
    core::Paragraph item;
    item.inlines = std::move(inlines);
    item.align = jcToAlign(pap.jc);
    List<Block> entry;
    entry.push_back(std::move(item));
    openList(levels_.size() - 1).items.push_back(std::move(entry));
    // A level's numbers start again after an item above it.
    ++counts[level];
    for (int k = level + 1; k < kLevels; ++k) counts[k] = 0;
  }

  static constexpr int kLevels = 9;
  struct Level {
    int level;
    int ilfo;
    bool ordered;
  };

  InlineContext& ctx_;
  SpanCursor papx_;
  const std::optional<ListTables>& lists_;
  List<Block> blocks_ = List<Block>::Empty();
  std::optional<std::size_t> table_;
  std::vector<std::optional<TapDef>> defs_;
  List<core::TableCell> row_;
  std::vector<Block> cell_;  // the paragraphs of the cell being read
  std::optional<std::size_t> list_;
  std::vector<Level> levels_;  // the open lists, outermost first
  // Items seen per list override and level, for the numbers lists start at.
  std::unordered_map<int, std::array<std::int64_t, kLevels>> seen_;
  // Paragraph modifiers put together from the Data stream, by the bytes
  // that named them.
  std::unordered_map<const char*, std::string> huge_;
  const BlockSink* sink_ = nullptr;
  std::size_t drained_ = 0;
};

}  // namespace

std::optional<FormattedResult> extractFormattedBlocks(const Streams& streams, const Fib& fib, bool deferPictures,
                                                      const BlockSink* sink) {
  ByteView wd(streams.wordDocument), table(streams.table);
  std::optional<ole::StreamRanges> ranges = streams.dataRanges;
  PictureSource data = ranges ? PictureSource(&*ranges) : PictureSource(ByteView(streams.data));
  data.setStreams(wd, table);
  if (wd.size() <= 511 || table.empty() || fib.ccpText == 0) return std::nullopt;
  auto pieces = piecesOf(wd, table, fib);
  int codepage = detectDocCodepage(wd, table);
  FootnoteTexts notes = extractFootnotes(wd, table, fib, pieces, codepage);

  auto fonts = parseFontTable(table, fib.sttbfFfn);
  StyleSheet sheet = parseStyles(table, fib.stshf);
  auto chpx = walkChpx(table, wd, fib.plcfBteChpx);
  auto papx = walkPapx(table, wd, fib.plcfBtePapx);
  auto lists = parseListTables(table, fib);
  PictureStore pictures = readPictureStore(table, fib);
  if (pieces.empty()) return std::nullopt;
  std::vector<LinkSpan> links;
  DecodedStory story =
      dropFieldCodes(decodeStory(wd, pieces, 0, fib.ccpText, codepage, /*withCps=*/false), &links);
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
    InlineContext ctx{story, links, chpxCursor, props, fonts, notes, counter, data, pictures, pieces, deferPictures};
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
