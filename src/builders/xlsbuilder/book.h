// The in-memory .xlsx workbook: sheets by position with look-up by name
// (letter case ignored), cells with numbers, texts and formulas with their
// cached results, styles (refused when the format cannot hold them), merged
// areas that never overlap, list validations, column widths, frozen panes and
// pictures. `bytes()` emits the whole package, every part in schema order;
// nothing touches the disk before `save()`, which replaces the target
// atomically.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace quillmere::builders::xlsbuilder {

struct Panes;

// A style as the cell-format groups of the style sheet. Colours are opaque
// ARGB ("FF112233"); empty means none.
struct BookStyle {
  std::optional<uint32_t> numFmtId;  // a built-in format, or
  std::string numFmtCode;            // a custom code (ids from 164)
  bool hasFont = false;
  bool bold = false, italic = false, underline = false, strike = false;
  std::string fontColor;
  double fontSize = 0;  // 0: the default
  std::string fontFamily;
  bool hasAlignment = false;
  std::string horizontal, vertical;
  bool wrap = false;
  std::string fillColor;     // a solid pattern fill
  std::string borderStyle;   // "thin", "medium", "thick" on all four sides; "" none
  std::string borderColor;
};

// A formula's cached result.
struct CachedValue {
  enum class Kind : uint8_t { None, Number, Text, Error, Bool } kind = Kind::None;
  double number = 0;  // a boolean as 1 or 0
  std::string text;
};

// The error values a cell can hold ("#N/A", "#DIV/0!", ...).
bool isErrorValue(std::string_view text);

// A table over a sheet's range: a header row naming its columns, no totals row.
struct TableSpec {
  std::string name;  // also its display name
  std::string ref;   // "A1:C10", header row included
  std::vector<std::string> columns;
};

class Book {
 public:
  // One sheet, "Sheet1".
  Book();

  std::vector<std::string> sheetNames() const;
  size_t sheetCount() const { return sheets_.size(); }
  std::optional<size_t> findSheet(std::string_view name) const;
  Status renameSheet(size_t sheet, std::string_view name);
  // The position of the sheet of that name (letter case ignored) when there
  // is one, else of a new sheet at the end.
  Result<size_t> addSheet(std::string_view name);
  Status deleteSheet(size_t sheet);

  // Rows and columns 0-based. A later write to a position replaces the value
  // written before; a style stays until another is applied.
  Status setNumber(size_t sheet, uint32_t row, uint32_t col, double v);
  // Kept as a shared string, cut to 32767 characters.
  Status setText(size_t sheet, uint32_t row, uint32_t col, std::string_view text);
  Status setBool(size_t sheet, uint32_t row, uint32_t col, bool v);
  // One of the error values (isErrorValue), else refused.
  Status setError(size_t sheet, uint32_t row, uint32_t col, std::string_view error);
  // The formula without its leading "=".
  Status setFormula(size_t sheet, uint32_t row, uint32_t col, std::string_view formula, const CachedValue& cached);
  Status setStyle(size_t sheet, uint32_t row, uint32_t col, int style);
  // Room for about `cells` cell records in a sheet, asked for once so a large
  // sheet's records are never moved while they grow (room not used is never
  // touched).
  void reserveCells(size_t sheet, size_t cells);

  // Equal styles share one number. Refused: font names of 32 or more
  // characters, sizes above 409 points, custom codes over 255 characters.
  Result<int> addStyle(const BookStyle& style);

  // Refused when it overlaps an area merged before, or is a single cell.
  Status merge(size_t sheet, uint32_t row0, uint32_t col0, uint32_t row1, uint32_t col1);
  // A list validation with blank cells allowed. The items joined by ",";
  // refused at 256 characters or more. A text beginning with "=" is stored
  // as that formula.
  Status addListValidation(size_t sheet, std::string_view sqref, std::string_view joined);
  // A list validation whose items come from a formula (a range, a name, a
  // function) written without "=".
  Status addListSource(size_t sheet, std::string_view sqref, std::string_view formula);
  // Refused when the range does not read or has no row below its header,
  // the columns do not match its width or repeat a name, the name is empty,
  // holds a space or is another table's, or it overlaps a table or a
  // merged area written before.
  Status addTable(size_t sheet, const TableSpec& table);
  // A defined name, scoped to a sheet (its position) or to the workbook;
  // the formula without "=". Refused when empty or when the scope already
  // has the name.
  Status addDefinedName(std::string_view name, std::string_view formula, std::optional<size_t> sheet, bool hidden);
  // The texts written at these positions of a sheet (nothing where a
  // position holds no text), in one pass over the sheet's cells.
  std::vector<std::optional<std::string>> textsAt(size_t sheet,
                                                  const std::vector<std::pair<uint32_t, uint32_t>>& positions) const;
  // In character units; col 0-based.
  Status setColumnWidth(size_t sheet, uint32_t col, double width);
  Status setPanes(size_t sheet, const Panes& panes);
  // "hidden" or "veryHidden"; "" or "visible" shows the sheet. When every
  // sheet is hidden the first one is shown, as a workbook must show one.
  Status setSheetState(size_t sheet, std::string_view state);
  // Rows or columns first..last (0-based, inclusive) hidden.
  Status hideRows(size_t sheet, uint32_t first, uint32_t last);
  Status hideColumns(size_t sheet, uint32_t first, uint32_t last);
  // `ext` without the dot, lower case: png, jpeg, gif, bmp, emf, emz, ico,
  // svg, tif, tiff, wmf, wmz. Shown at widthPx x heightPx (both positive).
  Status addPicture(size_t sheet, uint32_t row, uint32_t col, std::string bytes, std::string_view ext,
                    long long widthPx, long long heightPx);

  // The package, as an .xlsx.
  Result<std::string> bytes() const;
  // The extension (any case) must be .xlsx, .xlsm, .xltx, .xltm or .xlam
  // ("unsupported workbook file format"); a temporary file beside the target
  // is renamed over it.
  Status save(const std::string& path) const;

  struct CellRec {
    uint32_t row = 0;
    uint16_t col = 0;
    uint8_t kind = 0;  // CellKind
    uint8_t flags = 0;
    int32_t style = -1;
    uint32_t seq = 0;
    double number = 0;
    uint32_t text = 0;     // shared string, or formula index
  };
  struct Formula {
    std::string text;
    CachedValue cached;
  };
  struct Picture {
    uint32_t row = 0, col = 0;
    std::string bytes, ext;
    long long width = 0, height = 0;
  };
  struct SheetData {
    std::string name;
    std::vector<CellRec> cells;
    std::vector<Formula> formulas;
    std::vector<std::pair<std::string, std::string>> validations;  // sqref, formula1
    std::vector<std::array<uint32_t, 4>> merges;                    // r0 c0 r1 c1
    std::vector<std::pair<uint32_t, double>> widths;
    std::string state;  // "", "hidden", "veryHidden"
    std::vector<std::pair<uint32_t, uint32_t>> hiddenRows, hiddenCols;  // first, last
    std::optional<std::string> paneXml;
    std::vector<Picture> pictures;
    std::vector<TableSpec> tables;
  };
  struct NameRec {
    std::string name, formula;
    std::optional<size_t> sheet;
    bool hidden = false;
  };

 private:
  Result<SheetData*> sheetAt(size_t sheet);
  Status put(size_t sheet, uint32_t row, uint32_t col, CellRec rec);
  std::string package(std::string_view mainType) const;
  // The sheet shown on opening: the first that is not hidden, else the first.
  size_t firstShownSheet() const;

  std::vector<SheetData> sheets_;
  std::vector<NameRec> names_;
  // Shared strings: their texts end to end in one buffer, where each begins
  // (one entry more than there are strings), each one's hash, and an
  // open-addressing index of ids (id + 1; 0 is a free slot). A text costs
  // no allocation of its own, however many there are.
  uint32_t internString(std::string_view text);
  std::string_view stringAt(size_t id) const {
    return std::string_view(stringPool_).substr(stringStarts_[id], stringStarts_[id + 1] - stringStarts_[id]);
  }
  size_t stringCount() const { return stringStarts_.size() - 1; }
  std::string stringPool_;
  std::vector<size_t> stringStarts_{0};
  std::vector<size_t> stringHashes_;
  std::vector<uint32_t> stringSlots_;
  uint32_t seq_ = 0;

  // Style sheet pieces as XML, each kept once.
  std::vector<std::string> numFmts_, fonts_, fills_, borders_, xfs_;
  std::unordered_map<std::string, int> numFmtIds_, fontIds_, fillIds_, borderIds_, xfIds_;
};

}  // namespace quillmere::builders::xlsbuilder
