// Tables of the body: rows, cells, spans, vertical alignment and the
// resolution of cell borders from the table's and the cells' own borders.
#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "parser/docx/internal.h"
#include "parser/docx/util.h"

namespace quillmere::parser::docx {
namespace {

// Sides in the order top, right, bottom, left.
struct cellBorderExplicit {
  // The difference between -1 and 0 decides inheritance: a side not given falls back to the
  // table's border, while a side switched off stays off even if the table draws one.
  std::array<int, 4> side{-1, -1, -1, -1};  // -1 not given, 0 off, 1 on
  std::array<int64_t, 4> sz{};
  std::array<std::string, 4> color;
  // Set as soon as the cell has a border element, even one without sides, so that its border flags
  // are written out.
  bool hasTC = false;
};

// Table-level sides: top, left, bottom, right, insideH, insideV.
struct TableSide {
  // A slot counts only when it is both given and visible; one that the table never mentions draws
  // nothing.
  bool given = false;
  bool visible = false;
  int64_t sz = 0;
  std::string color;
};
// This order differs from the cell order (top, right, bottom, left), so a cell's side index must
// not be used on the table's sides directly.
enum { kTop, kLeft, kBottom, kRight, kInsideH, kInsideV };

struct SideValue {
  std::string val;
  int64_t sz = 0;
  std::string color;
};

// A size that is missing or not a whole number stays 0, which later means "no width known". An
// empty or "auto" colour becomes black, and a leading '#' is dropped, so "#FF0000" is kept as
// "FF0000".
SideValue readSide(const xml::Token& el) {
  SideValue s;
  s.val = std::string(el.attr("val"));
  int64_t sz = 0;
  if (parseIntWhole(el.attr("sz"), sz)) s.sz = sz;
  std::string c(base::trimAscii(el.attr("color")));
  if (c.empty() || c == "auto") c = "000000";
  else if (c.front() == '#') c.erase(0, 1);
  s.color = std::move(c);
  return s;
}

// An empty value is not off, so a side element without a style counts as drawn.
bool isOff(std::string_view val) { return val == "nil" || val == "none"; }

// Table-level slot of a side element; -1 when not a side. `start` and `end`
// are the newer names of left and right (LibreOffice writes them).
int tableSlot(std::string_view n) {
  if (n == "top") return kTop;
  if (n == "left" || n == "start") return kLeft;
  if (n == "bottom") return kBottom;
  if (n == "right" || n == "end") return kRight;
  if (n == "insideH") return kInsideH;
  if (n == "insideV") return kInsideV;
  return -1;
}

// Cell slot (top, right, bottom, left); -1 when not a side.
int cellSlot(std::string_view n) {
  if (n == "top") return 0;
  if (n == "right" || n == "end") return 1;
  if (n == "bottom") return 2;
  if (n == "left" || n == "start") return 3;
  return -1;
}

// Runs once the whole table is read, because the bottom edge depends on the number of rows and the
// right edge on the full width of the row. For each side the cell's own setting wins, and the
// table's border fills in only where the cell gives none.
void finalizeTableBorders(core::Table& table, const std::vector<std::vector<cellBorderExplicit>>& records,
                          bool hasTblBorders, const std::array<TableSide, 6>& sides) {
  size_t rowCount = table.rows.size();
  for (size_t r = 0; r < rowCount; ++r) {
    auto& row = table.rows[r];
    if (row.empty()) continue;
    // The width is summed for each row on its own, so the last cell of a row is at the right edge
    // even when other rows are wider. With spans 2 and 1 the width is 3: the first cell covers
    // columns 0 to 2 and takes insideV on its right, the second ends at 3 and takes the table's
    // right border.
    int64_t gridWidth = 0;
    for (const auto& c : row) gridWidth += std::max<int64_t>(1, c.colSpan);
    int64_t col = 0;
    for (size_t ci = 0; ci < row.size(); ++ci) {
      auto& cell = row[ci];
      const cellBorderExplicit& ex = (r < records.size() && ci < records[r].size()) ? records[r][ci]
                                                                                     : cellBorderExplicit{};
      int64_t span = std::max<int64_t>(1, cell.colSpan);
      int64_t startCol = col, endCol = col + span;
      col = endCol;
      bool on[4];
      int64_t sz[4];
      std::string color[4];
      for (int s = 0; s < 4; ++s) {
        on[s] = false;
        sz[s] = 0;
        if (ex.side[s] == 1) {
          on[s] = true;
          sz[s] = ex.sz[s];
          color[s] = ex.color[s];
        } else if (ex.side[s] == -1 && hasTblBorders) {
          int slot;
          switch (s) {
            case 0: slot = r == 0 ? kTop : kInsideH; break;
            case 1: slot = endCol >= gridWidth ? kRight : kInsideV; break;
            case 2: slot = r + 1 == rowCount ? kBottom : kInsideH; break;
            default: slot = startCol == 0 ? kLeft : kInsideV; break;
          }
          // The switch has turned the cell's side into a table slot: outer edges use the table's
          // outer borders, and edges between cells use insideH or insideV.
          const TableSide& t = sides[slot];
          if (t.given && t.visible) {
            on[s] = true;
            sz[s] = t.sz;
            color[s] = t.color;
          }
        }
      }
      // The flags are four characters in the order top, right, bottom, left, so "1010" draws top
      // and bottom. When neither the cell nor the table speaks of borders, the string is left as
      // it was, which keeps "nothing said" apart from "0000".
      if (ex.hasTC || hasTblBorders) {
        cell.borders.clear();
        for (int s = 0; s < 4; ++s) cell.borders += on[s] ? '1' : '0';
      }
      // The model has one width for a cell, so the first drawn side with a size gives it. Sizes
      // are in eighths of a point: 4 becomes 0.5.
      for (int s = 0; s < 4; ++s)
        if (on[s] && sz[s] > 0) {
          cell.borderW = static_cast<double>(sz[s]) * 0.125;
          break;
        }
      // The colour is looked for separately, so it can come from a different side than the width.
      for (int s = 0; s < 4; ++s)
        if (on[s] && !color[s].empty()) {
          cell.borderColor = color[s];
          break;
        }
    }
  }
}

}  // namespace

namespace {

// A cell's content: one paragraph stays the cell's inlines; several, or
// anything that is not a paragraph (a formula, a table), are its blocks.
void finishCell(core::TableCell& cell, std::vector<core::Block>& blocks) {
  // A cell ends with a paragraph, so one after a last table is only that.
  if (blocks.size() >= 2 && blocks[blocks.size() - 2].is<core::Table>()) {
    const auto* p = blocks.back().as<core::Paragraph>();
    // Only a wholly plain, empty paragraph is dropped; one with a style, an alignment or other
    // properties stays. A cell of a table and such a paragraph is left with the table alone, which
    // then goes to the cell's blocks.
    if (p && p->inlines.empty() && p->style.empty() && p->align.empty() && (p->props.is_null() || p->props.empty()))
      blocks.pop_back();
  }
  if (blocks.size() == 1 && (blocks[0].is<core::Paragraph>() || blocks[0].is<core::Heading>())) {
    auto& inl = blocks[0].is<core::Paragraph>() ? blocks[0].as<core::Paragraph>()->inlines
                                                : blocks[0].as<core::Heading>()->inlines;
    for (auto& i : inl) cell.inlines.push_back(std::move(i));
  } else if (!blocks.empty()) {
    cell.blocks = std::move(blocks);
  }
  // The caller uses the same vector for the next cell, and a moved-from vector has no guaranteed
  // content, so it is emptied explicitly.
  blocks.clear();
}

}  // namespace

// Expects the token to be the table's start tag and reads up to the matching end tag. Cells are
// gathered into a row and rows into the table as their end tags arrive; explicit borders are
// recorded alongside and resolved at the end. Nested tables are read by recursion, with `nesting`
// counting the levels above.
core::Table parseTable(BodyContext& ctx, xml::Tokenizer& tz, xml::Token& tok, int nesting) {
  core::Table table;
  table.rows.markFilled();
  core::List<core::TableCell> row;
  row.markFilled();
  std::vector<cellBorderExplicit> rowRecords;
  std::vector<std::vector<cellBorderExplicit>> records;
  core::TableCell cell;
  std::vector<core::Block> cellBlocks;
  cellBorderExplicit cellRec;
  bool inTcPr = false, inTcBorders = false, inTblBorders = false, hasTblBorders = false;
  std::array<TableSide, 6> sides;
  // Tables nested deeper than kMaxTableNesting are read for their text only:
  // their rows and cells must not end or split the outer table.
  int flat = 0;
  // Taken just inside the table, so only this table's own end tag brings the depth below it.
  size_t depth = tz.depth();

  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      if (tz.depth() < depth) break;  // this table's own end tag
      std::string_view n = tok.local;
      if (n == "tbl") {
        // Only flattened tables reach this point, since the recursive call consumes the end tag of
        // a table it reads. The count is needed because flattened tables can themselves be nested.
        if (flat > 0) --flat;
        continue;
      }
      if (flat > 0) continue;
      if (n == "tcPr") inTcPr = false;
      else if (n == "tcBorders") inTcBorders = false;
      else if (n == "tblBorders") inTblBorders = false;
      else if (n == "tc") {
        finishCell(cell, cellBlocks);
        row.push_back(std::move(cell));
        rowRecords.push_back(std::move(cellRec));
        cell = core::TableCell{};
        cellRec = cellBorderExplicit{};
      } else if (n == "tr") {
        // Rows and border records are pushed together and must stay parallel, as borders are later
        // looked up by the same row and cell index.
        table.rows.push_back(std::move(row));
        records.push_back(std::move(rowRecords));
        row = core::List<core::TableCell>{};
        row.markFilled();
        rowRecords.clear();
      }
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    std::string_view n = tok.local;
    if (n == "p") {
      ParagraphResult pr = parseParagraph(ctx, tz, tok);
      // Flattened text loses its paragraph breaks: inlines of paragraphs and headings are appended
      // to one paragraph, and other blocks are left out.
      if (flat > 0) {
        // Inside a table read for its text: its paragraphs join the cell's last paragraph.
        if (cellBlocks.empty() || !cellBlocks.back().is<core::Paragraph>()) cellBlocks.emplace_back(core::Paragraph{});
        auto& into = cellBlocks.back().as<core::Paragraph>()->inlines;
        for (auto& b : pr.blocks) {
          auto* inl = b.is<core::Paragraph>() ? &b.as<core::Paragraph>()->inlines
                      : b.is<core::Heading>() ? &b.as<core::Heading>()->inlines
                                              : nullptr;
          if (inl) for (auto& i : *inl) into.push_back(std::move(i));
        }
        continue;
      }
      // Page breaks have no place in a cell.
      for (auto& b : pr.blocks)
        if (!b.is<core::PageBreak>()) cellBlocks.push_back(std::move(b));
      continue;
    }
    if (n == "tbl") {
      // Once inside a flattened table, deeper ones are flattened too, whatever their level, so
      // that starts and ends stay balanced.
      if (flat > 0 || nesting + 1 >= kMaxTableNesting) ++flat;
      else cellBlocks.emplace_back(parseTable(ctx, tz, tok, nesting + 1));
      continue;
    }
    if (flat > 0) continue;
    // Tracked changes hold the former properties under the same element names. They are skipped
    // before the tests below, or old spans and borders would overwrite the current ones.
    if (isFormerProperties(n)) {
      tz.skipElement(tok);
    } else if (n == "tr") {
      row = core::List<core::TableCell>{};
      row.markFilled();
      rowRecords.clear();
    } else if (n == "tc") {
      cell = core::TableCell{};
      cellBlocks.clear();
      cellRec = cellBorderExplicit{};
    } else if (n == "tcPr") {
      inTcPr = true;
    } else if (inTcPr && n == "gridSpan") {
      int64_t v = 0;
      // The cap keeps a huge span from the file out of the column sums. Zero or a negative number
      // is stored as read, and the border pass counts it as 1.
      if (parseIntWhole(tok.attr("val"), v)) cell.colSpan = std::min<int64_t>(v, core::kMaxTableColumns);
    } else if (inTcPr && n == "vMerge") {
      std::string_view v = tok.attr("val");
      if (v.empty() || v == "restart") cell.rowSpan = 1;
    } else if (inTcPr && n == "vAlign") {
      std::string_view v = tok.attr("val");
      cell.vAlign = v == "bottom" ? "bottom" : v == "center" ? "middle" : "";
    } else if (!inTcPr && n == "jc") {
      std::string_view v = tok.attr("val");
      table.align = v == "right" ? "right" : v == "center" ? "center" : "left";
    } else if (n == "tblBorders") {
      // The first flag ends with the element, the second lasts for the whole table and lets cells
      // inherit from it.
      inTblBorders = hasTblBorders = true;
    } else if (n == "tcBorders") {
      if (inTcPr) {
        cellRec.hasTC = true;
        cellRec.side = {-1, -1, -1, -1};
      }
      // Borders met outside a cell's properties are ignored.
      inTcBorders = inTcPr;
    } else if (inTblBorders) {
      int slot = tableSlot(n);
      if (slot >= 0) {
        SideValue v = readSide(tok);
        sides[slot] = TableSide{true, !isOff(v.val), v.sz, v.color};
      }
    } else if (inTcBorders) {
      int slot = cellSlot(n);
      if (slot >= 0) {
        SideValue v = readSide(tok);
        if (isOff(v.val)) {
          // Size and colour are not stored for a side switched off, as the border pass reads them
          // only for drawn sides.
          cellRec.side[slot] = 0;
        } else {
          cellRec.side[slot] = 1;
          cellRec.sz[slot] = v.sz;
          cellRec.color[slot] = v.color;
        }
      }
    }
  }
  finalizeTableBorders(table, records, hasTblBorders, sides);
  return table;
}

}  // namespace quillmere::parser::docx
