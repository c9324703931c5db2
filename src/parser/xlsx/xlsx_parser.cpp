#include "parser/xlsx/xlsx_parser.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/cancel.h"
#include "core/json.h"
#include "ole/compound.h"
#include "parser/xlsx/book.h"
#include "parser/xlsx/cellformat.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/unkept.h"
#include "parser/xlsx/workbook_json.h"

namespace quillmere::parser::xlsx {

namespace {

// Rows beyond this are not read into the model; workbook JSON has them all.
constexpr size_t kMaxTableRows = 1000;
// What a cell costs in the model's JSON besides its texts (its object, its
// run, the keys): counted for empty cells too, as every row is as wide as
// the widest.
constexpr size_t kCellJson = 32;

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

// The model's text, counted while the tables are built: a small package can
// ask for many copies of one large shared string.
struct TextBudget {
  size_t used = 0, max = 0;
  bool take(size_t n) {
    used += n;
    return used <= max;
  }
};

struct SheetTable {
  core::Table table;
  // The sheet's rows up to the last one holding a cell with text or a part
  // of a merged area, when that is more than the table holds.
  size_t cutFrom = 0;
};

Result<SheetTable> buildTable(Workbook& wb, const Sheet& sheet, std::vector<CellFormat>& formats,
                              std::vector<bool>& resolved, TextBudget& budget) {
  const std::string tooLarge = kTooLarge;
  const SheetIndex idx(sheet);
  auto formatOf = [&](uint32_t xf) -> const CellFormat& {
    size_t i = std::min<size_t>(xf, formats.size() - 1);
    if (!resolved[i]) {
      formats[i] = resolveCellFormat(wb.styles(), wb.styleContext(), static_cast<uint32_t>(i));
      resolved[i] = true;
    }
    return formats[i];
  };
  // Row texts of the first rows, each up to its last cell with text.
  struct Slot {
    std::string text;
    uint32_t xf = 0;
    const Cell* cell = nullptr;
  };
  std::vector<std::vector<Slot>> rows;
  size_t width = 0, lastRow = 0;  // lastRow: rows of the whole sheet, 1-based
  std::string text;
  auto textOf = [&](const Cell& c) -> uint32_t {
    const uint32_t xf = c.hasOwnStyle() ? c.style : idx.inheritedStyle(c.row, c.col);
    text.clear();
    appendCellText(text, c, sheet, wb.sharedStrings(), formatOf(xf), wb.date1904(), false);
    return xf;
  };
  const auto& order = idx.order();
  // The sheet's last stored cell, from the end (cells are in row order).
  for (size_t k = order.size(); k-- > 0;) {
    const Cell& c = sheet.cells[order[k]];
    if (c.row < kMaxTableRows) break;
    textOf(c);
    if (!text.empty()) {
      lastRow = c.row + 1;
      break;
    }
  }
  for (uint32_t ci : order) {
    if (base::cancelled()) return makeError(base::kGivenUp);
    const Cell& c = sheet.cells[ci];
    if (c.row >= kMaxTableRows) break;
    const uint32_t xf = textOf(c);
    if (!budget.take(core::JsonStringLength(text) + core::JsonStringLength(sheet.formulaOf(c)) + kCellJson))
      return makeError(tooLarge);
    if (rows.size() <= c.row) rows.resize(c.row + 1);
    auto& row = rows[c.row];
    if (row.size() <= c.col) row.resize(c.col + 1);
    row[c.col] = Slot{text, xf, &c};
  }
  // Rows end at their last cell with text, and the sheet at its last such
  // row or the last row a merged area reaches.
  for (auto& row : rows) {
    while (!row.empty() && row.back().text.empty()) row.pop_back();
    width = std::max(width, row.size());
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  struct Area {
    uint32_t top, left, bottom, right;
  };
  std::vector<Area> areas;
  size_t tableRows = rows.size();
  for (const std::string& ref : sheet.merges) {
    auto range = ref.find(':') == std::string::npos ? std::nullopt : parseRange(ref);
    if (!range) continue;
    Area m{range->first.row - 1, range->first.col - 1, range->last.row - 1, range->last.col - 1};
    lastRow = std::max<size_t>(lastRow, m.bottom + 1);
    if (m.top >= kMaxTableRows) continue;
    tableRows = std::max<size_t>(tableRows, std::min<size_t>(m.bottom + 1, kMaxTableRows));
    width = std::max<size_t>(width, m.right + 1);
    areas.push_back(m);
  }
  rows.resize(tableRows);
  if (!budget.take(tableRows * width * kCellJson)) return makeError(tooLarge);

  SheetTable out;
  core::Table& table = out.table;
  table.rows.markFilled();
  for (size_t r = 0; r < rows.size(); ++r) {
    core::List<core::TableCell> cells;
    cells.markFilled();
    cells.reserve(width);
    for (size_t c = 0; c < width; ++c) {
      core::TableCell cell;
      cell.isHeader = r == 0;
      Slot* s = c < rows[r].size() ? &rows[r][c] : nullptr;
      if (s && s->cell) {
        cell.inlines.push_back(styledRun(std::move(s->text), wb, formatOf(s->xf), s->xf));
      } else {
        cell.inlines.push_back(core::Text{});
      }
      const Cell* stored = s && s->cell ? s->cell : idx.cellAt(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
      if (stored && stored->hasFormula()) {
        std::string_view f = base::trimAscii(sheet.formulaOf(*stored));
        if (!f.empty() && f[0] == '=') f = base::trimAscii(f.substr(1));
        if (!f.empty()) cell.formula = std::string(f);
      }
      cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(cells));
  }

  for (const Area& m : areas) {
    if (m.left >= width) continue;
    auto& anchor = table.rows[m.top][m.left];
    anchor.rowSpan = m.bottom - m.top + 1;
    anchor.colSpan = m.right - m.left + 1;
    for (uint32_t r = m.top; r <= m.bottom && r < table.rows.size(); ++r)
      for (uint32_t c = m.left; c <= m.right && c < width; ++c) {
        if (r == m.top && c == m.left) continue;
        auto& cell = table.rows[r][c];
        cell.inlines.clear();
        cell.vMerge = 1;
      }
  }
  if (lastRow > kMaxTableRows) out.cutFrom = lastRow;
  return out;
}

// Of a sheet's validations, those a save writes back (lists, by their items
// or their source).
size_t keptValidations(const Sheet& sheet, const std::vector<DefinedName>& names) {
  size_t n = 0;
  for (const Validation& v : sheet.validations)
    if (base::equalsFoldAscii(v.type, "list") && (listSource(v.formula1, names) || literalList(v.formula1))) ++n;
  return n;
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
  TextBudget budget{0, maxModelText_};
  UnkeptTally unkept;
  const auto& sheets = wb->sheets();
  for (size_t i = 0; i < sheets.size(); ++i) {
    auto sheet = wb->readSheet(i);
    if (!sheet.ok()) {
      if (sheet.error() == base::kGivenUp) return sheet.takeError();
      out.warnings.push_back(core::Warning{.level = "warn", .stage = "xml",
                                           .message = "read sheet " + sheets[i].name + ": " + sheet.error()});
      core::Table empty;
      empty.rows.markFilled();
      out.document.blocks.push_back(std::move(empty));
      continue;
    }
    unkept.addSheet(*sheet, keptValidations(*sheet, wb->names()), wb->tables(i, *sheet));
    auto built = buildTable(*wb, *sheet, formats, resolved, budget);
    if (!built.ok()) return built.takeError();
    if (built->cutFrom > 0)
      out.warnings.push_back(core::Warning{
          .level = "warn", .stage = "map",
          .message = "sheet " + sheets[i].name + " has " + std::to_string(built->cutFrom) +
                     " rows; its table holds the first " + std::to_string(kMaxTableRows)});
    built->table.style = sheets[i].name;
    out.document.blocks.push_back(std::move(built->table));
  }
  if (sheets.empty())
    out.warnings.push_back(core::Warning{.level = "warn", .stage = "map", .message = "xlsx contains no sheets"});
  unkept.addPackage(*wb);
  for (auto& text : unkept.texts())
    out.warnings.push_back(core::Warning{.level = "warn", .stage = "map", .message = std::move(text), .unkept = true});
  return out;
}

std::vector<std::string> XlsxParser::Supported() const { return {".xlsx"}; }

}  // namespace quillmere::parser::xlsx
