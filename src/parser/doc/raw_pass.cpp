/*
 * Builds paragraphs and tables from the plain characters of a story, with no styles beyond
 * paragraph alignment. extractBlocks tries three sources in turn: the piece table, the story read
 * without a table, and the printable text of the stream. Each source is brought to the same form,
 * pieces separated by character 13 with 7 as cell mark, and blocksFromRaw makes the blocks.
 * Alignments travel in a separate list matched by piece number, so text and list must be built in
 * step.
 */
#include "parser/doc/raw_pass.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "parser/doc/fkp.h"
#include "parser/doc/pieces.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

using core::Block;
using core::Inline;
using core::List;

std::vector<char32_t> rawMarks(std::vector<char32_t> text) {
  text.erase(std::remove(text.begin(), text.end(), U'\b'), text.end());
  for (auto& c : text) {
    if (c == 11) c = '\n';
    else if (c == 12) c = ' ';
  }
  return text;
}

std::string jcToAlign(int jc) {
  switch (jc) {
    case 1: return "center";
    case 2: return "right";
    case 3: return "justify";
    case 4: return "distribute";
    default: return "";
  }
}

namespace {

// An empty range counts as blank. The cell mark (7) does not, nor do anchors such as 1 or 8.
bool blank(const std::vector<char32_t>& s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    char32_t c = s[i];
    if (!(c == ' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x3000)) return false;
  }
  return true;
}

// The inlines of text[from, to): runs of text split by footnote references.
// Control characters other than the tab and the line feed (a manual line
// break) are not text (picture and object anchors, annotation marks); Word's
// non-breaking hyphen becomes U+2011.
List<Inline> inlinesOf(const std::vector<char32_t>& text, std::size_t from, std::size_t to, std::int64_t& notes) {
  List<Inline> out;
  std::vector<char32_t> run;
  auto close = [&] {
    // Without this, a reference at the start or two in a row would leave empty text inlines.
    if (run.empty()) return;
    core::Text t;
    t.content = storyText(run);
    out.push_back(std::move(t));
    run.clear();
  };
  for (std::size_t i = from; i < to; ++i) {
    char32_t c = text[i];
    if (c == 2) {
      close();
      core::FootnoteRef f;
      // The counter belongs to the caller, so numbering runs on through paragraphs and table
      // cells.
      f.num = ++notes;
      out.push_back(std::move(f));
    } else if (c == 0x1E) {
      run.push_back(0x2011);
    } else if (c == 9 || c == '\n' || c >= 0x20) {
      run.push_back(c);
    }
  }
  close();
  return out;
}

}  // namespace

List<Block> blocksFromRaw(const std::vector<char32_t>& text, const std::vector<std::string>& aligns) {
  List<Block> blocks = List<Block>::Empty();
  std::optional<core::Table> table;
  std::int64_t notes = 0;
  // Ends the open table, making its first row the header. A table that never got a row is dropped.
  auto closeTable = [&] {
    if (!table) return;
    if (!table->rows.empty()) {
      for (auto& cell : table->rows.front()) cell.isHeader = true;
      blocks.push_back(std::move(*table));
    }
    table.reset();
  };
  std::size_t start = 0, index = 0, elements = 0;
  auto count = [&](const List<Inline>& inl) {
    // Each paragraph or cell costs one element plus its inlines; passing the limit throws and
    // abandons the whole result.
    elements += 1 + inl.size();
    if (elements > core::kMaxElements) throw TooManyElements();
  };
  // `start` may equal the size: text ending in a mark leaves one last empty piece, which is blank
  // and adds nothing.
  while (start <= text.size()) {
    std::size_t end = std::find(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), U'\r') - text.begin();
    bool row = std::find(text.begin() + static_cast<std::ptrdiff_t>(start),
                         text.begin() + static_cast<std::ptrdiff_t>(end), U'\a') != text.begin() + static_cast<std::ptrdiff_t>(end);
    if (row) {
      if (!table) table.emplace();
      std::vector<std::pair<std::size_t, std::size_t>> parts;
      std::size_t p = start;
      // Runs up to and including `end`, so that text after the last cell mark becomes a part too.
      for (std::size_t i = start; i <= end; ++i)
        if (i == end || text[i] == U'\a') {
          parts.emplace_back(p, i);
          p = i + 1;
        }
      while (!parts.empty() && blank(text, parts.back().first, parts.back().second)) parts.pop_back();
      List<core::TableCell> cells;
      for (auto [a, b] : parts) {
        core::TableCell cell;
        auto inl = inlinesOf(text, a, b, notes);
        count(inl);
        cell.inlines.assign(inl.begin(), inl.end());
        cells.push_back(std::move(cell));
      }
      if (!cells.empty()) table->rows.push_back(std::move(cells));
    } else if (!blank(text, start, end)) {
      // Only a non-blank paragraph ends a table; rows with blank pieces between them still join
      // into one.
      if (table && !table->rows.empty()) closeTable();
      core::Paragraph para;
      para.inlines = inlinesOf(text, start, end, notes);
      count(para.inlines);
      if (index < aligns.size()) para.align = aligns[index];
      // A line of nothing but anchors (an object, a picture) is no paragraph.
      if (!para.inlines.empty()) blocks.push_back(std::move(para));
    }
    if (end == text.size()) break;
    start = end + 1;
    // Counts rows and blank pieces as well, to stay in step with `aligns`.
    ++index;
  }
  closeTable();
  return blocks;
}

namespace {

struct ParaInfo {
  int jc = 0;
  bool rowEnd = false;
};

// Reads the formatting that covers a byte position. A modifier that occurs twice takes its last
// value; without a span the defaults stand, which means no alignment and no row end.
ParaInfo paraInfo(const std::vector<Span>& papx, std::uint32_t pos) {
  ParaInfo info;
  if (const Span* s = findSpan(papx, pos)) {
    iterSprms(s->grpprl, [&](std::uint16_t sprm, ByteView op) {
      if ((sprm == 0x2403 || sprm == 0x2461) && !op.empty()) info.jc = op.u8(0);
      if (sprm == 0x2417 && !op.empty()) info.rowEnd = op.u8(0) != 0;
    });
  }
  return info;
}

}  // namespace

List<Block> extractBlocks(ByteView wd, ByteView table, const Fib& fib) {
  std::vector<char32_t> text;
  std::vector<std::string> aligns;
  // A character takes at least one byte, so a count above the stream size cannot be right.
  bool storyOk = wd.size() >= 80 && fib.ccpText != 0 && fib.ccpText <= wd.size();
  if (storyOk && !table.empty()) {
    DecodedStory story = dropFieldCodes(decodeMainRunes(wd, table, fib));
    if (!story.empty()) {
      // A cell mark whose paragraph is a table row end closes the row: Word
      // writes no paragraph mark after it, so the next row (or the paragraph
      // after the table) would otherwise join this one.
      auto papx = walkPapx(table, wd, fib.plcfBtePapx);
      text.reserve(story.size());
      for (std::size_t i = 0; i < story.size(); ++i) {
        char32_t c = story.chars[i];
        // The same changes as rawMarks, made here one by one because `i` must still index bytePos.
        if (c == 8) continue;
        if (c == 11) c = '\n';
        else if (c == 12) c = ' ';
        if (c == 13) {
          // The alignment is looked up at the paragraph mark itself. Every 13 that enters the text
          // adds exactly one entry to `aligns`.
          aligns.push_back(jcToAlign(paraInfo(papx, story.bytePos[i]).jc));
        } else if (c == 7 && paraInfo(papx, story.bytePos[i]).rowEnd) {
          // The 7 stays so that the piece is seen as a row; the 13 after it ends the piece, with
          // an empty alignment to match.
          text.push_back(7);
          c = 13;
          aligns.emplace_back();
        }
        text.push_back(c);
      }
      return blocksFromRaw(text, aligns);
    }
  }
  text = storyOk ? mainStoryChars(wd, ByteView(), fib) : std::vector<char32_t>{};
  if (!text.empty()) {
    return blocksFromRaw(rawMarks(std::move(text)), {});
  }
  // Printable lines of the stream, one paragraph each.
  std::u32string lines = base::decodeUtf8(scanText(wd.bytes()));
  text.assign(lines.begin(), lines.end());
  for (auto& c : text)
    if (c == '\n') c = '\r';
  return blocksFromRaw(text, {});
}

}  // namespace quillmere::parser::doc
