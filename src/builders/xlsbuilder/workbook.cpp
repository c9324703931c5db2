/*
 * Turns A1 names into checked positions and passes sheet and cell edits on to a spreadsheet
 * library object, by default one that keeps the workbook in memory. A Workbook owns that object
 * and a cached list of sheet names; a Sheet is a light handle holding a pointer to its Workbook, a
 * 0-based index and its own copy of the name. Calls on a Sheet resolve the cell or column name if
 * there is one, then go through the Workbook to the library, where positions are range-checked and
 * made 0-based. Because of the raw pointer, a Workbook must outlive its Sheets and stay at the
 * same address while they are in use.
 */
#include "builders/xlsbuilder/workbook.h"

#include <unicode/unistr.h>

#include <mutex>

#include "base/ascii.h"
#include "base/utf8.h"
#include "builders/xlsbuilder/book.h"

namespace quillmere::builders::xlsbuilder {

// --- cell names ----------------------------------------------------------------

std::string colName(std::int64_t index) {
  if (index < 0 || index >= kMaxColumns) return {};
  std::string out;
  // There is no zero digit in column letters, so each step takes 1 off before dividing. Index 27
  // starts as n = 28: 27 % 26 gives "B", n becomes 1, which puts "A" in front, for "AB".
  for (std::int64_t n = index + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

std::optional<std::int64_t> columnNumber(std::string_view letters) {
  // Three letters reach at most 18278 ("ZZZ"), so the sum cannot overflow and the limit check
  // after the loop settles the rest.
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  std::int64_t n = 0;
  for (char c : letters) {
    int u = base::asciiUpper(static_cast<unsigned char>(c));
    if (u < 'A' || u > 'Z') return std::nullopt;
    // "XFD" builds up as 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384, the last column
    // allowed.
    n = n * 26 + (u - 'A' + 1);
  }
  if (n > kMaxColumns) return std::nullopt;
  return n;
}

std::optional<CellRef> parseCell(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && base::asciiUpper(static_cast<unsigned char>(name[i])) >= 'A' &&
         base::asciiUpper(static_cast<unsigned char>(name[i])) <= 'Z')
    ++i;
  auto col = columnNumber(name.substr(0, i));
  std::string_view digits = name.substr(i);
  // Seven digits are enough for 1048576 and keep the row sum small. Refusing a leading zero rules
  // out row 0 as well as second spellings such as "A01".
  if (!col || digits.empty() || digits.size() > 7 || digits[0] == '0') return std::nullopt;
  std::int64_t row = 0;
  for (char c : digits) {
    // Anything after the row number ends up here too, so a range such as "A1:B2" is refused at the
    // colon.
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + (c - '0');
  }
  if (row > kMaxRows) return std::nullopt;
  return CellRef{*col, row};
}

std::optional<std::string> sheetNameProblem(std::string_view name) {
  if (name.empty()) return std::string("a sheet name cannot be empty");
  // The length is counted in UTF-16 units, not bytes: an accented letter counts once, a character
  // outside the basic plane twice.
  if (base::utf8ToUtf16(name).size() > 31) return std::string("a sheet name has at most 31 characters");
  // Going byte by byte works on UTF-8, since the bytes of a multi-byte character are never ASCII
  // values.
  for (char c : name)
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos)
      return std::string("a sheet name cannot hold ") + "\"" + c + "\"";
  if (name.front() == '\'' || name.back() == '\'')
    return std::string("a sheet name cannot begin or end with an apostrophe");
  return std::nullopt;
}

bool sameSheetName(std::string_view a, std::string_view b) {
  // Names that differ only in ASCII case are settled here, without converting to UTF-16.
  if (base::equalsFoldAscii(a, b)) return true;
  auto fold = [](std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // Full Unicode folding does not depend on the locale and may change the length: "Straße" and
    // "STRASSE" compare equal.
    return u.foldCase();
  };
  return fold(a) == fold(b);
}

// --- the library behind the layer ------------------------------------------------

namespace {
// Guards g_factory, which is read and replaced only while this is held.
std::mutex g_factoryMu;
std::function<std::unique_ptr<Library>()> g_factory;

// The layer's library over the in-memory workbook (rows and columns 1-based
// here, 0-based there).
class BookLibrary final : public Library {
 public:
  std::vector<std::string> SheetNames() const override { return book_.sheetNames(); }
  Status RenameSheet(std::size_t sheet, std::string_view name) override { return book_.renameSheet(sheet, name); }
  Result<std::size_t> AddSheet(std::string_view name) override {
    if (book_.findSheet(name)) return makeError("a sheet named \"" + std::string(name) + "\" already exists");
    return book_.addSheet(name);
  }
  Status SetCellText(std::size_t sheet, std::int64_t row, std::int64_t col, std::string_view value) override {
    // The check must come before the casts: row 0 would otherwise wrap to 4294967295 as an
    // unsigned value.
    if (!inSheet(row, col)) return makeError("cell outside the sheet");
    return book_.setText(sheet, static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1), value);
  }
  Status SetCellNumber(std::size_t sheet, std::int64_t row, std::int64_t col, double value) override {
    if (!inSheet(row, col)) return makeError("cell outside the sheet");
    return book_.setNumber(sheet, static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1), value);
  }
  Status SetCellBool(std::size_t sheet, std::int64_t row, std::int64_t col, bool value) override {
    if (!inSheet(row, col)) return makeError("cell outside the sheet");
    return book_.setBool(sheet, static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1), value);
  }
  Status SetCellFormula(std::size_t sheet, std::int64_t row, std::int64_t col, std::string_view formula) override {
    if (!inSheet(row, col)) return makeError("cell outside the sheet");
    return book_.setFormula(sheet, static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1), formula, {});
  }
  Result<int> AddStyle(const CellStyle& style) override {
    BookStyle st;
    st.hasFont = style.bold;
    st.bold = style.bold;
    // Only a solid pattern with a colour becomes a fill; other combinations give a style without
    // one and no error.
    if (style.fillType == "pattern" && style.fillPattern == 1 && !style.fillColor.empty()) {
      std::string_view c = style.fillColor;
      if (c.front() == '#') c.remove_prefix(1);
      if (c.size() != 6) return makeError("not a colour: " + style.fillColor);
      // The book takes the colour with a leading alpha byte, so "#EEEEEE" is passed as "FFEEEEEE".
      st.fillColor = "FF" + base::toUpperAscii(c);
    }
    return book_.addStyle(st);
  }
  Status SetCellStyle(std::size_t sheet, std::int64_t row, std::int64_t col, int style) override {
    if (!inSheet(row, col)) return makeError("cell outside the sheet");
    return book_.setStyle(sheet, static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1), style);
  }
  Status SetColumnWidth(std::size_t sheet, std::int64_t col, double width) override {
    if (col < 1 || col > kMaxColumns) return makeError("column outside the sheet");
    return book_.setColumnWidth(sheet, static_cast<uint32_t>(col - 1), width);
  }
  Status SetPanes(std::size_t sheet, const Panes& panes) override { return book_.setPanes(sheet, panes); }
  void ReserveCells(std::size_t sheet, std::size_t cells) override { book_.reserveCells(sheet, cells); }
  Result<std::string> WriteToBuffer() override { return book_.bytes(); }

 private:
  static bool inSheet(std::int64_t row, std::int64_t col) {
    return row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxColumns;
  }
  Book book_;
};
}  // namespace

std::unique_ptr<Library> NewLibrary() {
  std::function<std::unique_ptr<Library>()> f;
  {
    // The factory is copied under the lock and called after its release, so a factory that itself
    // calls NewLibrary or replaces the factory does not deadlock.
    std::lock_guard<std::mutex> lk(g_factoryMu);
    f = g_factory;
  }
  if (f) return f();
  return std::make_unique<BookLibrary>();
}

void SetLibraryFactoryForTest(std::function<std::unique_ptr<Library>()> factory) {
  std::lock_guard<std::mutex> lk(g_factoryMu);
  g_factory = std::move(factory);
}

// --- the layer ---------------------------------------------------------------------

Workbook::Workbook(std::unique_ptr<Library> library) : lib_(std::move(library)), sheets_(lib_->SheetNames()) {}

Result<Workbook> Workbook::New() {
  auto lib = NewLibrary();
  // This has to precede construction, because the constructor asks the library for its sheet names
  // at once.
  if (!lib) return makeError("no workbook library available");
  return Workbook(std::move(lib));
}

// The library must not be null here; unlike the overload without arguments, this one does not test
// it.
Workbook Workbook::New(std::unique_ptr<Library> library) { return Workbook(std::move(library)); }

Sheet Workbook::ActiveSheet() {
  if (sheets_.empty()) {
    if (lib_->AddSheet("Sheet1").ok()) sheets_ = lib_->SheetNames();
    // Keeps the index below valid even when the library could not add a sheet.
    if (sheets_.empty()) sheets_.push_back("Sheet1");
  }
  return Sheet(this, active_, sheets_[active_]);
}

Result<Sheet> Workbook::AddSheet(std::string_view name) {
  auto at = lib_->AddSheet(name);
  if (!at.ok()) return makeError(at.error());
  // The names are read again from the library, so the cache follows its order.
  sheets_ = lib_->SheetNames();
  return Sheet(this, *at, std::string(name));
}

Result<std::string> Workbook::Bytes() { return lib_->WriteToBuffer(); }

namespace {
Result<CellRef> cellOf(std::string_view cell) {
  auto ref = parseCell(cell);
  if (!ref) return makeError("not a cell name: " + std::string(cell));
  return *ref;
}
}  // namespace

Status Sheet::SetName(std::string_view name) {
  Status st = wb_->lib_->RenameSheet(index_, name);
  if (!st.ok()) return st;
  // The handle's name and the Workbook's cache change only after the library accepts the rename.
  // Other Sheet handles to the same sheet keep the name they copied earlier.
  name_ = std::string(name);
  wb_->sheets_ = wb_->lib_->SheetNames();
  return {};
}

Status Sheet::SetCell(std::string_view cell, std::string_view value) {
  auto ref = cellOf(cell);
  if (!ref.ok()) return ref.takeError();
  return wb_->lib_->SetCellText(index_, ref->row, ref->col, value);
}

Status Sheet::SetCellAt(std::int64_t row, std::int64_t col, std::string_view value) {
  // The position goes on unchecked; the library reports one that lies outside the sheet.
  return wb_->lib_->SetCellText(index_, row, col, value);
}

Status Sheet::SetNumberAt(std::int64_t row, std::int64_t col, double value) {
  return wb_->lib_->SetCellNumber(index_, row, col, value);
}

Status Sheet::SetBoolAt(std::int64_t row, std::int64_t col, bool value) {
  return wb_->lib_->SetCellBool(index_, row, col, value);
}

Status Sheet::SetFormulaAt(std::int64_t row, std::int64_t col, std::string_view formula) {
  return wb_->lib_->SetCellFormula(index_, row, col, formula);
}

void Sheet::ReserveCells(std::size_t cells) { wb_->lib_->ReserveCells(index_, cells); }

Status Sheet::SetColWidth(std::string_view column, double width) {
  auto col = columnNumber(column);
  if (!col) return makeError("not a column name: " + std::string(column));
  return wb_->lib_->SetColumnWidth(index_, *col, width);
}

Status Sheet::FreezePanes(std::string_view cell) {
  // Trimmed and upper-cased first because the name itself is stored as topLeftCell: " b2" becomes
  // "B2".
  std::string name = base::toUpperAscii(base::trimAscii(cell));
  auto ref = cellOf(name);
  if (!ref.ok()) return ref.takeError();
  Panes p;
  p.xSplit = ref->col - 1;
  p.ySplit = ref->row - 1;
  // For "A1" the library is not called, so panes set earlier stay as they are.
  if (p.xSplit == 0 && p.ySplit == 0) return {};
  p.frozen = true;
  p.topLeftCell = name;
  // The active pane is the one that scrolls: "B2" freezes one column and one row and gives
  // "bottomRight", "C1" two columns and "topRight", "A2" one row and "bottomLeft".
  p.activePane = p.xSplit > 0 && p.ySplit > 0 ? "bottomRight" : p.xSplit > 0 ? "topRight" : "bottomLeft";
  return wb_->lib_->SetPanes(index_, p);
}

Status Sheet::SetCellStyleHeader(std::string_view cell) {
  auto ref = cellOf(cell);
  if (!ref.ok()) return ref.takeError();
  // The style id is kept on the Workbook, so header cells on all its sheets share one style. A
  // failed AddStyle stores nothing, and the next call tries again.
  if (!wb_->headerStyle_) {
    auto style = wb_->lib_->AddStyle(CellStyle{.bold = true, .fillType = "pattern", .fillPattern = 1,
                                               .fillColor = "#EEEEEE"});
    if (!style.ok()) return style.takeError();
    wb_->headerStyle_ = *style;
  }
  return wb_->lib_->SetCellStyle(index_, ref->row, ref->col, *wb_->headerStyle_);
}

}  // namespace quillmere::builders::xlsbuilder
