// One worksheet part read in a single pass: its cells with their types,
// values, formulas (shared ones expanded) and style indexes, row and column
// records, the recorded dimension, merged areas, data validations, the frozen
// pane and the drawing it links to.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parser/xlsx/strings.h"
#include "parser/xlsx/windows.h"

namespace quillmere::parser::xlsx {

enum class CellType : uint8_t {
  Blank,         // no value (a style or a formula alone)
  Number,        // number
  SharedString,  // sst: index into the shared strings (checked)
  String,        // text: inline string, formula text result, or a number that does not read
  Bool,          // number: 0 or 1
  Error,         // text: "#DIV/0!", ...
  Date,          // text: ISO 8601, as Strict files store dates
};

struct Cell {
  uint32_t row = 0;  // 0-based
  uint16_t col = 0;  // 0-based
  CellType type = CellType::Blank;
  uint8_t flags = 0;
  uint32_t style = 0;  // the "s" attribute (0 when absent)
  // Into Sheet::formulas, 0 when none: most cells have none, and a large
  // sheet's cells are most of what its read costs, so they stay 24 bytes.
  uint32_t formula = 0;
  union {
    double number;
    Span text;
    uint32_t sst;
  };
  Cell() : number(0) {}

  static constexpr uint8_t kOwnStyle = 1;  // "s" given and not 0
  bool hasOwnStyle() const { return flags & kOwnStyle; }
  bool hasFormula() const { return formula != 0; }
  uint64_t key() const { return (uint64_t(row) << 16) | col; }
};
static_assert(sizeof(Cell) == 24);

struct RowInfo {
  uint32_t row = 0;  // 0-based
  uint32_t style = 0;
  bool customFormat = false;
  double height = 0;  // points, 0 when not given
  bool hidden = false;
};

struct ColInfo {
  uint32_t min = 0, max = 0;  // 1-based, inclusive
  double width = 0;           // character units, 0 when not given
  uint32_t style = 0;
  bool customWidth = false;
  bool hidden = false;
};

struct Validation {
  std::string type;  // "list", "whole", ... ("" when not given)
  std::string operatorName;
  std::string formula1, formula2;
  std::string sqref;
  bool allowBlank = false;
};

struct Pane {
  std::string state;  // "frozen", "split", "frozenSplit", ...
  double xSplit = 0, ySplit = 0;
  std::string topLeftCell;
};

// Sheet content workbook JSON has no place for, counted as the part is read
// (alternate content counted once, from its first choice).
struct SheetUnkept {
  size_t conditionalRules = 0;  // cfRule, the extension list's included
  size_t hyperlinks = 0;
  size_t filters = 0;           // autoFilter of the sheet
  size_t protection = 0;        // sheetProtection that locks the sheet
  size_t protectedRanges = 0;
  size_t scenarios = 0;
  size_t customViews = 0;
  size_t pageBreaks = 0;
  size_t backgrounds = 0;       // a picture behind the cells
  size_t embeddedObjects = 0;   // oleObject
  size_t sparklineGroups = 0;
  size_t extValidations = 0;    // validations of the extension list
};

struct Sheet {
  std::vector<Cell> cells;  // in the part's order
  std::string text;         // texts and formulas of the cells
  std::vector<Span> formulas{Span{0, 0}};  // into text; the first stands for none
  std::vector<RowInfo> rows;  // rows that carry attributes, in the part's order
  std::vector<ColInfo> cols;
  std::string dimension;  // the ref of <dimension>, as written
  std::vector<std::string> merges;  // refs as written
  std::vector<Validation> validations;
  std::optional<Pane> pane;  // of the last sheet view
  double defaultColWidth = 0, baseColWidth = 0, defaultRowHeight = 0;
  std::string drawingId;  // relationship id of the sheet's drawing
  std::vector<std::string> tablePartIds;  // relationship ids of its table parts
  SheetUnkept unkept;

  std::string_view textOf(Span s) const { return std::string_view(text).substr(s.off, s.len); }
  std::string_view formulaOf(const Cell& c) const { return textOf(formulas[c.formula]); }
};

struct SheetLimits {
  // <c> elements kept per sheet; more makes the sheet unreadable.
  size_t maxCells = 5'000'000;
  // Bytes of cell texts and formulas (shared formulas expanded) per sheet.
  size_t maxText = 512u << 20;
};

// Reads a worksheet part. Cell references outside A1:XFD1048576 and shared
// string indexes past the table are passed over. Errors: "xml token error:
// ..." for a part that breaks off, "too many cells (more than N)", "sheet text
// too large (more than N bytes)".
Result<Sheet> readSheet(std::string_view xml, const SharedStrings& sst, SheetLimits limits = {});
// The same over a part read a piece at a time (`source` fills up to n bytes
// and gives 0 at the end): the part is read in windows cut after a row's end
// tag, so it is never held whole. `sizeHint` is the part's declared size.
Result<Sheet> readSheet(const PieceSource& source, uint64_t sizeHint, const SharedStrings& sst, SheetLimits limits = {});

// Look-ups by position over a sheet that has been read, each in constant or
// logarithmic time however many cells, rows and column ranges the part holds.
// Build once per sheet; one reader at a time (it remembers its last row).
class SheetIndex {
 public:
  explicit SheetIndex(const Sheet& sheet);
  // Indexes into sheet.cells in row-then-column order; of cells given twice
  // for one position only the last is kept.
  const std::vector<uint32_t>& order() const { return order_; }
  // The cell at that position, or nullptr.
  const Cell* cellAt(uint32_t row0, uint32_t col0) const;
  // The style of a position: the cell's own style, else its row's, else the
  // first column range covering it with a style; 0 when none has one.
  uint32_t styleAt(uint32_t row0, uint32_t col0) const;
  // The same without the cell's own style: its row's, else its column's.
  uint32_t inheritedStyle(uint32_t row0, uint32_t col0) const;
  // The width of a column (0-based) in character units: the last column
  // range covering it with a non-zero width, else the default width when
  // positive, else the base width when non-zero, else 9.140625. Columns past
  // XFD give 0.
  double columnWidth(uint32_t col0) const { return col0 < colWidth_.size() ? colWidth_[col0] : 0; }
  // A row's height in points: its own, else the sheet's default, else 15.
  double rowHeight(uint32_t row0) const;
  // The heights of rows [from0, to0) added up, in points.
  double rowsHeight(uint32_t from0, uint32_t to0) const;
  // The row (0-based) that holds the point `y` points below the sheet's top
  // edge; the last row for points below it.
  uint32_t rowAtPoints(double y) const;

 private:
  double defaultRowHeight() const;
  // Points from the sheet's top edge to the top of a row.
  double rowTop(uint32_t row0) const;

  const Sheet& sheet_;
  std::vector<uint32_t> order_;
  std::vector<const RowInfo*> rows_;  // rows with a height or style, by row, last duplicate kept
  std::vector<double> tops_;          // rowTop of each entry of rows_
  std::vector<double> colWidth_;      // by 0-based column
  std::vector<uint32_t> colStyle_;    // by 0-based column, 0 when none
  mutable uint32_t lastRow_ = UINT32_MAX, lastRowStyle_ = 0;
};

}  // namespace quillmere::parser::xlsx
