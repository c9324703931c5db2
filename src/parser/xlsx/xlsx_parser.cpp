#include "parser/xlsx/xlsx_parser.h"

#include <algorithm>

#include "base/ascii.h"
#include "ole/compound.h"
#include "parser/xlsx/book.h"
#include "parser/xlsx/cellformat.h"
#include "parser/xlsx/cellref.h"

namespace quillmere::parser::xlsx {

namespace {

// Rows beyond this are not read into the model; workbook JSON has them all.
constexpr size_t kMaxTableRows = 1000;

core::Text styledRun(std::string content, const Workbook& wb, const CellFormat& f, uint32_t xf) {
  core::Text t{.content = std::move(content)};
  if (t.content.empty() || !f.hasRecord) return t;
  t.bold = f.bold;
  t.italic = f.italic;
  t.under = f.under;
  t.strike = f.strike;
  if (auto c = styleFontColor(wb.styleContext(), xf)) t.color = *c;
  t.fontSize = f.fontSize;
  t.fontFamily = f.fontFamily;
  t.align = f.align;
  t.bg = f.bg;
  return t;
}

core::Table buildTable(Workbook& wb, size_t index, const Sheet& sheet, std::vector<CellFormat>& formats,
                       std::vector<bool>& resolved) {
  const SheetIndex idx(sheet);
  auto formatOf = [&](uint32_t xf) -> const CellFormat& {
    size_t i = std::min<size_t>(xf, formats.size() - 1);
    if (!resolved[i]) {
      formats[i] = resolveCellFormat(wb.styles(), wb.styleContext(), static_cast<uint32_t>(i));
      resolved[i] = true;
    }
    return formats[i];
  };
  // Row texts: up to the last non-empty cell of each of the first rows.
  struct Slot {
    std::string text;
    uint32_t xf = 0;
    const Cell* cell = nullptr;
  };
  std::vector<std::vector<Slot>> rows;
  size_t width = 0;
  std::string text;
  for (uint32_t ci : idx.order()) {
    const Cell& c = sheet.cells[ci];
    if (c.row >= kMaxTableRows) break;
    const uint32_t xf = c.hasOwnStyle() ? c.style : idx.inheritedStyle(c.row, c.col);
    text.clear();
    appendCellText(text, c, sheet, wb.sharedStrings(), formatOf(xf), wb.date1904(), false);
    if (rows.size() <= c.row) rows.resize(c.row + 1);
    auto& row = rows[c.row];
    if (row.size() <= c.col) row.resize(c.col + 1);
    row[c.col] = Slot{text, xf, &c};
  }
  // Rows end at their last non-empty cell, and the sheet at its last
  // non-empty row.
  for (auto& row : rows) {
    while (!row.empty() && row.back().text.empty()) row.pop_back();
    width = std::max(width, row.size());
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  (void)index;

  core::Table table;
  table.rows.markFilled();
  for (size_t r = 0; r < rows.size(); ++r) {
    core::List<core::TableCell> out;
    out.markFilled();
    out.reserve(width);
    for (size_t c = 0; c < width; ++c) {
      core::TableCell cell;
      cell.isHeader = r == 0;
      const Slot* s = c < rows[r].size() ? &rows[r][c] : nullptr;
      if (s && s->cell) {
        cell.inlines.push_back(styledRun(s->text, wb, formatOf(s->xf), s->xf));
      } else {
        cell.inlines.push_back(core::Text{});
      }
      const Cell* stored = idx.cellAt(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
      if (stored && stored->hasFormula()) {
        std::string_view f = base::trimAscii(sheet.formulaOf(*stored));
        if (!f.empty() && f[0] == '=') f = base::trimAscii(f.substr(1));
        if (!f.empty()) cell.formula = std::string(f);
      }
      out.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(out));
  }
  // Cells beyond the row texts may still carry formulas; they are past the
  // table's width and so outside the model.

  for (const std::string& ref : sheet.merges) {
    auto colon = ref.find(':');
    if (colon == std::string::npos) continue;
    auto a = parseCellName(std::string_view(ref).substr(0, colon));
    auto b = parseCellName(std::string_view(ref).substr(colon + 1));
    if (!a || !b) continue;
    const uint32_t top = std::min(a->row, b->row) - 1, left = std::min(a->col, b->col) - 1;
    const uint32_t bottom = std::max(a->row, b->row) - 1, right = std::max(a->col, b->col) - 1;
    if (top >= table.rows.size() || left >= width) continue;
    auto& anchor = table.rows[top][left];
    anchor.rowSpan = bottom - top + 1;
    anchor.colSpan = right - left + 1;
    for (uint32_t r = top; r <= bottom && r < table.rows.size(); ++r)
      for (uint32_t c = left; c <= right && c < width; ++c) {
        if (r == top && c == left) continue;
        auto& cell = table.rows[r][c];
        cell.inlines.clear();
        cell.vMerge = 1;
      }
  }
  return table;
}

}  // namespace

bool XlsxParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  (void)data;
  return base::endsWith(name, ".xlsx");
}

Result<ParseResult> XlsxParser::Parse(std::string_view data) const {
  if (ole::isEncryptedPackage(data)) return makeError(std::string(kEncryptedError));
  auto wb = Workbook::open(data);
  if (!wb.ok()) return makeError("open xlsx: " + wb.error());
  ParseResult out;
  out.document.meta.title = "Spreadsheet";
  out.document.blocks.markFilled();
  std::vector<CellFormat> formats(wb->styles().cellXfs.size() + 1);
  std::vector<bool> resolved(formats.size());
  const auto& sheets = wb->sheets();
  for (size_t i = 0; i < sheets.size(); ++i) {
    auto sheet = wb->readSheet(i);
    if (!sheet.ok()) {
      out.warnings.push_back(core::Warning{.level = "warn", .stage = "xml",
                                           .message = "read sheet " + sheets[i].name + ": " + sheet.error()});
      core::Table empty;
      empty.rows.markFilled();
      out.document.blocks.push_back(std::move(empty));
      continue;
    }
    core::Table table = buildTable(*wb, i, *sheet, formats, resolved);
    table.style = sheets[i].name;
    out.document.blocks.push_back(std::move(table));
  }
  if (sheets.empty())
    out.warnings.push_back(core::Warning{.level = "warn", .stage = "map", .message = "xlsx contains no sheets"});
  return out;
}

std::vector<std::string> XlsxParser::Supported() const { return {".xlsx"}; }

}  // namespace quillmere::parser::xlsx
