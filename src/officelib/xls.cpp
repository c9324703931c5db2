// POST /api/lib/xls/create: an XlsSpec through the workbook layer. The request
// is checked whole before anything is built, so a sheet the workbook would
// refuse, or a cell it cannot hold, is a 400 naming it instead of cells lost
// behind a 200.
#include "base/ascii.h"
#include "officelib/routes.h"

namespace quillmere::officelib {

namespace xlsbuilder = builders::xlsbuilder;

namespace {

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The first sheet keeps the workbook's own "Sheet1" when it names none.
std::string effectiveName(const XlsSheetSpec& sheet, size_t index) {
  return index == 0 && sheet.name.empty() ? std::string("Sheet1") : sheet.name;
}

// JSON numbers and booleans are cells of their kind, a text beginning with
// "=" is a formula (kept as text when the workbook cannot hold it), every
// other text stays text ("001" stays "001").
void setValue(xlsbuilder::Sheet& sheet, std::int64_t row, std::int64_t col, const XlsValue& v) {
  switch (v.kind) {
    case XlsValue::Kind::Number:
      if (sheet.SetNumberAt(row, col, v.number).ok()) return;
      break;
    case XlsValue::Kind::Bool:
      (void)sheet.SetBoolAt(row, col, v.number != 0);
      return;
    case XlsValue::Kind::Text:
      if (v.text.size() > 1 && v.text[0] == '=' && sheet.SetFormulaAt(row, col, v.text.substr(1)).ok()) return;
      break;
  }
  (void)sheet.SetCellAt(row, col, v.text);
}

}  // namespace

std::optional<std::string> xlsSpecProblem(const XlsSpec& spec) {
  for (size_t i = 0; i < spec.sheets.size(); ++i) {
    const auto& s = spec.sheets[i];
    std::string name = effectiveName(s, i);
    std::string where = "sheet " + std::to_string(i + 1) + " (" + quoted(name) + ")";
    if (auto why = xlsbuilder::sheetNameProblem(name)) return "sheet " + std::to_string(i + 1) + " name " + quoted(name) + ": " + *why;
    for (size_t j = 0; j < i; ++j)
      if (xlsbuilder::sameSheetName(name, effectiveName(spec.sheets[j], j)))
        return where + ": the name repeats sheet " + std::to_string(j + 1) + " (" +
               quoted(effectiveName(spec.sheets[j], j)) + "; letter case does not count)";
    if (static_cast<std::int64_t>(s.headers.size()) > xlsbuilder::kMaxColumns)
      return where + ": " + std::to_string(s.headers.size()) + " headers reach beyond column XFD";
    if (static_cast<std::int64_t>(s.rows.size()) > xlsbuilder::kMaxRows - 1)
      return where + ": " + std::to_string(s.rows.size()) + " rows reach beyond row " +
             std::to_string(xlsbuilder::kMaxRows);
    for (size_t r = 0; r < s.rows.size(); ++r)
      if (static_cast<std::int64_t>(s.rows[r].size()) > xlsbuilder::kMaxColumns)
        return where + ": row " + std::to_string(r + 1) + " reaches beyond column XFD";
    for (const auto& [col, width] : s.colWidths)
      if (!xlsbuilder::columnNumber(col))
        return where + ": colWidths key " + quoted(col) + " is not a column from A to XFD";
    if (!s.freeze.empty() && !xlsbuilder::parseCell(base::trimAscii(s.freeze)))
      return where + ": freeze " + quoted(s.freeze) + " is not a cell from A1 to XFD1048576";
  }
  return std::nullopt;
}

void fillWorkbook(xlsbuilder::Workbook& wb, const XlsSpec& spec) {
  for (size_t i = 0; i < spec.sheets.size(); ++i) {
    const auto& s = spec.sheets[i];
    std::optional<xlsbuilder::Sheet> target;
    if (i == 0) {
      target = wb.ActiveSheet();
      if (!s.name.empty() && s.name != target->Name()) (void)target->SetName(s.name);
    } else {
      auto added = wb.AddSheet(s.name);
      if (!added.ok()) continue;  // refused names were answered with a 400 already
      target = std::move(added).value();
    }
    auto& sheet = *target;
    for (size_t j = 0; j < s.headers.size(); ++j) {
      std::string cell = xlsbuilder::colName(static_cast<std::int64_t>(j)) + "1";
      (void)sheet.SetCell(cell, s.headers[j]);
      (void)sheet.SetCellStyleHeader(cell);
    }
    size_t cells = s.headers.size();
    for (const auto& row : s.rows) cells += row.size();
    sheet.ReserveCells(cells);
    for (size_t r = 0; r < s.rows.size(); ++r)
      for (size_t k = 0; k < s.rows[r].size(); ++k)
        setValue(sheet, static_cast<std::int64_t>(r) + 2, static_cast<std::int64_t>(k) + 1, s.rows[r][k]);
    for (const auto& [col, width] : s.colWidths) (void)sheet.SetColWidth(col, static_cast<double>(width));
    if (!s.freeze.empty()) (void)sheet.FreezePanes(s.freeze);
  }
}

void handleXlsCreate(const Request& req, Response& res) {
  auto spec = decodeBody<XlsSpec>(req, res);
  if (!spec) return;
  if (auto why = xlsSpecProblem(*spec)) return res.error(400, *why);
  auto wb = xlsbuilder::Workbook::New();
  if (!wb.ok()) return res.error(500, wb.error());
  fillWorkbook(*wb, *spec);
  auto bytes = wb->Bytes();
  if (!bytes.ok()) return res.error(500, bytes.error());
  sendFile(res, std::move(bytes).value(), "spreadsheet", ".xlsx", kXlsxType);
}

}  // namespace quillmere::officelib
