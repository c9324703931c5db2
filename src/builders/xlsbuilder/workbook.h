// A thin layer over the workbook library for the generation routes: a
// workbook with sheets addressed by A1 names, text cells, a bold grey header
// style, column widths and frozen panes. The layer holds no workbook of its
// own: everything goes to a `Library`, the narrow interface below, which the
// in-memory .xlsx workbook implements.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::builders::xlsbuilder {

// --- cell names ----------------------------------------------------------------

inline constexpr std::int64_t kMaxColumns = 16384;   // A .. XFD
inline constexpr std::int64_t kMaxRows = 1048576;

// Column letters of a 0-based index: 0 "A", 25 "Z", 26 "AA", 701 "ZZ",
// 702 "AAA", 16383 "XFD". Empty outside 0 .. kMaxColumns - 1.
std::string colName(std::int64_t index);
// 1-based column number of letters (either case), or nothing when they are
// not letters or lie beyond XFD.
std::optional<std::int64_t> columnNumber(std::string_view letters);

struct CellRef {
  std::int64_t col = 0;  // 1-based
  std::int64_t row = 0;  // 1-based
};
// "B2", "b2" → {2, 2}; nothing for anything else or beyond XFD1048576.
std::optional<CellRef> parseCell(std::string_view name);

// Why the workbook refuses a sheet name, or nothing: empty, longer than 31
// characters, holding one of : \ / ? * [ ], or beginning or ending with an
// apostrophe.
std::optional<std::string> sheetNameProblem(std::string_view name);
// True when two names are the same sheet (letter case ignored, as the
// workbook compares them).
bool sameSheetName(std::string_view a, std::string_view b);

// --- what the layer needs of the workbook library --------------------------------

struct CellStyle {
  bool bold = false;
  std::string fillType;   // "pattern"
  int fillPattern = 0;    // 1: solid
  std::string fillColor;  // "#RRGGBB"
};

struct Panes {
  bool frozen = false;
  std::int64_t xSplit = 0;  // frozen columns
  std::int64_t ySplit = 0;  // frozen rows
  std::string topLeftCell;  // first cell of the scrolling pane
  std::string activePane;   // "bottomRight", "topRight", "bottomLeft"
};

// Sheets by position (0-based); rows and columns 1-based.
class Library {
 public:
  virtual ~Library() = default;
  // A new workbook holds one sheet, "Sheet1".
  virtual std::vector<std::string> SheetNames() const = 0;
  virtual Status RenameSheet(std::size_t sheet, std::string_view name) = 0;
  // Appends a sheet; its position.
  virtual Result<std::size_t> AddSheet(std::string_view name) = 0;
  // Stored as text whatever it looks like ("007" stays "007").
  virtual Status SetCellText(std::size_t sheet, std::int64_t row, std::int64_t col, std::string_view value) = 0;
  virtual Status SetCellNumber(std::size_t sheet, std::int64_t row, std::int64_t col, double value) = 0;
  virtual Status SetCellBool(std::size_t sheet, std::int64_t row, std::int64_t col, bool value) = 0;
  // The formula without its "=", computed when the workbook is opened.
  virtual Status SetCellFormula(std::size_t sheet, std::int64_t row, std::int64_t col, std::string_view formula) = 0;
  virtual Result<int> AddStyle(const CellStyle& style) = 0;
  virtual Status SetCellStyle(std::size_t sheet, std::int64_t row, std::int64_t col, int style) = 0;
  virtual Status SetColumnWidth(std::size_t sheet, std::int64_t col, double width) = 0;
  virtual Status SetPanes(std::size_t sheet, const Panes& panes) = 0;
  // Room for about `cells` cells in a sheet, asked for before a large fill.
  virtual void ReserveCells(std::size_t /*sheet*/, std::size_t /*cells*/) {}
  // The whole .xlsx package.
  virtual Result<std::string> WriteToBuffer() = 0;
};

// A fresh workbook of the library, or nullptr while none is available.
std::unique_ptr<Library> NewLibrary();
// Tests put a library of their own behind NewLibrary; an empty function
// restores the real one.
void SetLibraryFactoryForTest(std::function<std::unique_ptr<Library>()> factory);

// --- the layer ---------------------------------------------------------------------

class Workbook;

class Sheet {
 public:
  const std::string& Name() const { return name_; }
  // Gives the sheet another name (the workbook refuses names it cannot hold).
  Status SetName(std::string_view name);
  Status SetCell(std::string_view cell, std::string_view value);
  // The same by position (1-based), for fills that know their positions.
  Status SetCellAt(std::int64_t row, std::int64_t col, std::string_view value);
  Status SetNumberAt(std::int64_t row, std::int64_t col, double value);
  Status SetBoolAt(std::int64_t row, std::int64_t col, bool value);
  // `formula` without its "=".
  Status SetFormulaAt(std::int64_t row, std::int64_t col, std::string_view formula);
  void ReserveCells(std::size_t cells);
  // Width of one column (letters), in the library's character units.
  Status SetColWidth(std::string_view column, double width);
  // Frozen panes with `cell` as the first unfrozen cell: the columns left of
  // it and the rows above it stay in view. "A1" freezes nothing.
  Status FreezePanes(std::string_view cell);
  // Bold on a pattern fill of #EEEEEE.
  Status SetCellStyleHeader(std::string_view cell);

 private:
  friend class Workbook;
  Sheet(Workbook* wb, std::size_t index, std::string name) : wb_(wb), index_(index), name_(std::move(name)) {}
  Workbook* wb_;
  std::size_t index_;
  std::string name_;
};

class Workbook {
 public:
  // Errors when no library is available.
  static Result<Workbook> New();
  static Workbook New(std::unique_ptr<Library> library);

  Workbook(Workbook&&) = default;
  Workbook& operator=(Workbook&&) = default;

  // The sheet at the active index (always 0); "Sheet1" is created first
  // when the workbook has none.
  Sheet ActiveSheet();
  Result<Sheet> AddSheet(std::string_view name);
  const std::vector<std::string>& SheetNames() const { return sheets_; }
  Result<std::string> Bytes();

 private:
  friend class Sheet;
  explicit Workbook(std::unique_ptr<Library> library);
  std::unique_ptr<Library> lib_;
  std::vector<std::string> sheets_;
  std::size_t active_ = 0;
  std::optional<int> headerStyle_;  // created on first use, shared by every header cell
};

}  // namespace quillmere::builders::xlsbuilder
