#include "parser/xls/workbook.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "base/codepage.h"
#include "core/json.h"
#include "ole/compound.h"
#include "parser/xls/biff.h"
#include "parser/xls/formula.h"
#include "parser/xlsx/numfmt.h"
#include "parser/xlsx/palette.h"
#include "parser/xlsx/writer.h"

namespace quillmere::parser::xls {

namespace {

constexpr const char* kTruncated = "工作簿记录长度越界，已截断解析";
constexpr const char* kNoSheets = "未能从 .xls 提取到工作表（可能是加密或不支持的变体）";
constexpr size_t kMaxText = 256u << 20;  // bytes of cell texts and formulas per workbook

enum : uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kExternSheet = 0x0017,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kFont = 0x0031,
  kContinue = 0x003C,
  kCodepage = 0x0042,
  kBoundSheet = 0x0085,
  kPalette = 0x0092,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kMergedCells = 0x00E5,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kSupBook = 0x01AE,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kStyle = 0x0293,
  kFormat = 0x041E,
  kShrFmla = 0x04BC,
  kBof = 0x0809,
};

struct FontStyle {
  bool bold = false, italic = false, under = false, strike = false;
  std::string color;
  double size = 0;
};

struct XfStyle {
  uint16_t fontIdx = 0, parent = 0, numFmt = 0;
  std::string align;
  uint8_t pattern = 0, fore = 0;  // fill pattern and its foreground colour index
  int styleNumber = -1;           // built-in style marked on this format
};

// The look a cell takes from its format (or from several, when records repeat
// a position), with the format's number-format token and code.
struct CellStyle {
  bool bold = false, italic = false, under = false, strike = false;
  std::string color, bg, align;
  double size = 0;
  std::string fmt, fmtCode;
  auto tie() const { return std::tie(bold, italic, under, strike, color, bg, align, size, fmt, fmtCode); }
  bool operator<(const CellStyle& o) const { return tie() < o.tie(); }
};

// What a format gives a cell, worked out once the workbook's globals are read.
struct ResolvedXf {
  uint32_t style = 0;  // into the read's styles
  bool date = false, timeOnly = false;
};

constexpr uint32_t kNoStyle = UINT32_MAX;

// A growing array of plain records. Past a megabyte it lives in pages of its
// own that grow by remapping rather than copying: a sheet of a million cells
// is written once, not once per doubling.
template <class T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodArray() = default;
  PodArray(PodArray&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_), mapped_(o.mapped_) {
    o.p_ = nullptr, o.n_ = o.cap_ = 0, o.mapped_ = false;
  }
  PodArray& operator=(PodArray&& o) noexcept {
    std::swap(p_, o.p_), std::swap(n_, o.n_), std::swap(cap_, o.cap_), std::swap(mapped_, o.mapped_);
    return *this;
  }
  PodArray(const PodArray&) = delete;
  PodArray& operator=(const PodArray&) = delete;
  ~PodArray() { release(); }

  void push_back(const T& v) {
    if (n_ == cap_) grow(n_ + 1);
    p_[n_++] = v;
  }
  // Room for k more, at the end; returns where they go.
  T* extend(size_t k) {
    if (cap_ - n_ < k) grow(n_ + k);
    n_ += k;
    return p_ + n_ - k;
  }
  void append(const T* v, size_t k) {
    if (cap_ - n_ < k) grow(n_ + k);
    if (k) std::memcpy(p_ + n_, v, k * sizeof(T));
    n_ += k;
  }
  T* begin() { return p_; }
  T* end() { return p_ + n_; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }
  T& back() { return p_[n_ - 1]; }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  void clear() { n_ = 0; }
  void release() {
    if (mapped_) ::munmap(p_, cap_ * sizeof(T));
    else std::free(p_);
    p_ = nullptr, n_ = cap_ = 0;
    mapped_ = false;
  }

 private:
  static constexpr size_t kMapped = 1u << 20;  // bytes
  // Apart, so that the appends stay small enough to be inlined.
  [[gnu::noinline]] void grow(size_t need) {
    size_t cap = std::max<size_t>({need, cap_ * 2, 4096 / sizeof(T)});
    void* q = nullptr;
#ifdef __linux__
    if (cap * sizeof(T) >= kMapped) {
      cap = (cap * sizeof(T) + 4095) / 4096 * 4096 / sizeof(T);
      if (mapped_) {
        q = ::mremap(p_, cap_ * sizeof(T), cap * sizeof(T), MREMAP_MAYMOVE);
      } else {
        q = ::mmap(nullptr, cap * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (q != MAP_FAILED && n_) std::memcpy(q, p_, n_ * sizeof(T));
        if (q != MAP_FAILED) std::free(p_);
      }
      if (q == MAP_FAILED) throw std::bad_alloc();
      mapped_ = true;
    }
#endif
    if (!q) {
      q = std::realloc(p_, cap * sizeof(T));
      if (!q) throw std::bad_alloc();
    }
    p_ = static_cast<T*>(q);
    cap_ = cap;
  }
  T* p_ = nullptr;
  size_t n_ = 0, cap_ = 0;
  bool mapped_ = false;
};

// Texts one after another, each behind its length (7 bits a byte, low bits
// first). Offset 0 is no text.
class TextStore {
 public:
  TextStore() { bytes_.push_back('\0'); }
  // Forgets the texts, keeping the storage.
  void clear() {
    bytes_.clear();
    bytes_.push_back('\0');
  }
  uint32_t add(std::string_view t) {
    if (t.empty()) return 0;
    uint32_t at = static_cast<uint32_t>(bytes_.size());
    if (t.size() <= 0x7F) {  // nearly every text: a length of one byte
      char* p = bytes_.extend(1 + t.size());
      *p = static_cast<char>(t.size());
      std::memcpy(p + 1, t.data(), t.size());
      return at;
    }
    char len[10];
    size_t n = 0;
    for (size_t v = t.size();; v >>= 7) {
      len[n++] = static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
      if (v <= 0x7F) break;
    }
    bytes_.append(len, n);
    bytes_.append(t.data(), t.size());
    return at;
  }
  std::string_view get(uint32_t at) const {
    if (at == 0) return {};
    size_t len = 0;
    for (int shift = 0;; shift += 7) {
      unsigned char b = static_cast<unsigned char>(bytes_[at++]);
      len |= static_cast<size_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return std::string_view(bytes_.begin() + at, len);
  }

 private:
  PodArray<char> bytes_;
};

// What a cell's text is.
enum class Kind : uint8_t {
  Text,    // a text (or nothing)
  Number,  // a number's text
  Date,    // a number's text, shown as date text
  Time,    // the same, shown as a time of day
  Bool,    // "TRUE" or "FALSE"
  Error,   // "#N/A", "#REF!" ...
};

// One position of a sheet as its records left it, 20 bytes: its texts live
// in the read's text store (or are shared strings), so a sheet is one array
// of these in (row, column) order.
struct Cell {
  uint16_t row = 0, col = 0;
  uint32_t style = kNoStyle;
  uint32_t val = 0;      // text store offset, or with kSstBit a shared-string index
  uint32_t formula = 0;  // text store offset
  Kind kind = Kind::Text;
};
constexpr uint32_t kSstBit = 0x80000000u;

struct Merge {
  uint16_t r1, r2, c1, c2;
};

uint64_t key(uint32_t row, uint32_t col) { return (static_cast<uint64_t>(row) << 32) | col; }
uint64_t key(const Cell& c) { return key(c.row, c.col); }

struct SheetData {
  std::string name;
  // Records arrive in row order in every file seen: they are appended here,
  // sorted. A record that comes out of order (damaged files) and finds no
  // cell here waits in `late` and joins the array when the table is built.
  PodArray<Cell> cells;
  std::unordered_map<uint64_t, Cell> late;
  // The position of the last cell record, while planning a read.
  bool anyCell = false;
  uint64_t lastKey = 0;
  std::vector<Merge> merges;  // in record order; a later one at the same top-left wins

  Cell* find(uint32_t row, uint32_t col) {
    const uint64_t k = key(row, col);
    if (!cells.empty() && key(cells.back()) == k) return &cells.back();
    auto it = std::lower_bound(cells.begin(), cells.end(), k, [](const Cell& c, uint64_t v) { return key(c) < v; });
    if (it != cells.end() && key(*it) == k) return &*it;
    auto l = late.find(k);
    return l == late.end() ? nullptr : &l->second;
  }
};

struct SharedFormula {
  uint16_t r1, r2, c1, c2;
  std::string tokens;
};

struct PendingShared {
  size_t sheet;
  uint16_t row, col, masterRow, masterCol;
};

std::string hexColor(uint8_t r, uint8_t g, uint8_t b) {
  static const char* hex = "0123456789ABCDEF";
  std::string s = "#";
  for (uint8_t v : {r, g, b}) s += hex[v >> 4], s += hex[v & 15];
  return s;
}

// The text of an error code of a cell or a formula's result; empty for a
// code the format does not define.
std::string_view errorText(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return {};
  }
}

// A text key of a cell's JSON, when the text is not empty.
void appendTextKey(std::string& out, std::string_view key, std::string_view v) {
  if (v.empty()) return;
  out += key;
  core::AppendJsonString(out, v);
}

std::string defaultColor(uint32_t index) {
  if (index < 8 || index > 63) return {};
  return "#" + std::string(xlsx::indexedColor(index));
}

// What the tables are handed to: a whole model table at a time, or its rows
// one by one (for the JSON written as the rows are made).
struct TableSink {
  virtual ~TableSink() = default;
  virtual void begin(const std::string& name) = 0;
  // The row's cells may be taken; the reader gives fresh ones for the next.
  virtual void row(core::List<core::TableCell>& cells) = 0;
  virtual void end() = 0;
  // A sink that takes each row's JSON text instead of its model cells:
  // opens the row and gives the text to append its cells to.
  virtual std::string* openRow() { return nullptr; }
  virtual void closeRow() {}
};

// Per column, the number of merged areas open on the current row that hold
// it: ranges added and taken away, counts read per column.
class OpenColumns {
 public:
  void reset(size_t lastCol) {
    t_.assign(lastCol + 3, 0);
    open_ = 0;
  }
  void add(size_t c1, size_t c2, int32_t d) {
    bump(c1, d);
    bump(c2 + 1, -d);
    open_ += d;
  }
  bool any() const { return open_ > 0; }
  int32_t at(size_t c) const {
    int32_t n = 0;
    for (size_t i = std::min(c + 1, t_.size() - 1); i > 0; i -= i & (~i + 1)) n += t_[i];
    return n;
  }

 private:
  void bump(size_t c, int32_t d) {
    for (size_t i = c + 1; i < t_.size(); i += i & (~i + 1)) t_[i] += d;
  }
  std::vector<int32_t> t_{0};
  int64_t open_ = 0;
};

// How a sheet's rows are written: its merged areas, gone through row by row
// (a position is covered when more areas hold it than have it as their
// top-left), and where the writing stands.
struct Layout {
  struct Anchor {
    uint16_t row, col;
    uint32_t rows, cols;  // of the last area recorded there
    int32_t count;        // areas with this top-left
  };
  std::vector<Anchor> anchors;         // in (row, column) order
  std::vector<Merge> byFirst, byLast;  // by first row, by last row
  size_t nextAnchor = 0, nextFirst = 0, nextLast = 0;
  OpenColumns open;
  size_t nextRow = 0;    // the first row not yet gone through
  size_t emptyRows = 0;  // rows gone through with nothing, not written until a row follows
  size_t written = 0;    // rows written
  bool cut = false;      // the read's budget ran out at row `nextRow`

  // Opens the areas that start by row r and closes those that ended before it.
  void sweepTo(size_t r) {
    for (; nextFirst < byFirst.size() && byFirst[nextFirst].r1 <= r; ++nextFirst)
      open.add(byFirst[nextFirst].c1, byFirst[nextFirst].c2, 1);
    for (; nextLast < byLast.size() && byLast[nextLast].r2 < r; ++nextLast)
      open.add(byLast[nextLast].c1, byLast[nextLast].c2, -1);
  }
  // The next row from `from` on holding a top-left, or none.
  size_t nextAnchorRow(size_t from) {
    while (nextAnchor < anchors.size() && anchors[nextAnchor].row < from) ++nextAnchor;
    return nextAnchor < anchors.size() ? anchors[nextAnchor].row : SIZE_MAX;
  }
};

class Reader {
 public:
  explicit Reader(XlsLimits limits) : limits_(limits) {}
  // The records, then each sheet's table through `sink`; the warnings.
  std::vector<core::Warning> read(RecordWalk& walk, TableSink& sink);
  // Two walks instead: the first (plan) reads the globals and each sheet's
  // merges and shared formulas without keeping cells; the second (stream,
  // over a fresh walk) writes each row as its records arrive. plan is false
  // for a stream whose records need read's handling (out of order or
  // repeated cells, globals after cells, encryption, truncation, texts near
  // the limit, the BIFF5 layout): read it with a fresh Reader then. Same
  // tables and warnings as read.
  bool plan(RecordWalk& walk);
  std::vector<core::Warning> stream(RecordWalk& walk, TableSink& sink);
  bool anySheet() const { return !sheets_.empty(); }

 private:
  void record(RecordWalk& walk, const Record& r);
  bool planRecord(RecordWalk& walk, const Record& r);
  bool planCell(SheetData& sh, uint16_t row, uint16_t col, size_t textBound);
  size_t formulaBound(size_t tokenBytes) const;
  void streamTo(long sheet);
  void flushRow();
  void endStreamSheet();
  Layout layoutOf(const SheetData& sh) const;
  // Row r from its cells [first, last), in column order, after the rows
  // before it that hold only merged areas' top-lefts. Rows are gone through
  // in order.
  void emitRow(TableSink& sink, Layout& l, size_t r, const Cell* first, const Cell* last,
               core::List<core::TableCell>& row);
  void rowsBefore(TableSink& sink, Layout& l, size_t r, core::List<core::TableCell>& row);
  void endTable(TableSink& sink, Layout& l, const std::string& name, core::List<core::TableCell>& row);
  void readSst(RecordWalk& walk, std::string_view first);
  void readExternSheet(std::string_view b);
  void resolveFormats();
  void ensureResolved();
  // A cell of the current sheet with its format applied. A shared string is
  // referred to by its index rather than copied.
  void setCell(uint16_t row, uint16_t col, uint16_t xf, std::string_view val, Kind kind = Kind::Text,
               std::string_view formula = {}, long sstIndex = -1);
  void store(SheetData& sh, const Cell& c);
  void mergeInto(Cell& s, const Cell& c);
  uint32_t combinedStyle(uint32_t a, uint32_t b);
  std::string_view valOf(const Cell& c) const {
    if (c.val & kSstBit) return sst(c.val & ~kSstBit);
    return text_.get(c.val);
  }
  std::string_view formulaOf(const Cell& c) const { return text_.get(c.formula); }
  std::string_view sst(size_t i) const {
    if (i >= sstAt_.size()) return {};
    const uint32_t at = sstAt_[i];
    if (at & kSstBit) return sstText_.get(at & ~kSstBit);
    // The string's header, then its characters.
    const char* h = sstBase_ + at;
    const uint8_t flags = static_cast<uint8_t>(h[2]);
    return {h + 3 + (flags & 0x08 ? 2 : 0) + (flags & 0x04 ? 4 : 0), le16({h, 2}, 0)};
  }
  size_t sstCount() const { return sstAt_.size(); }
  // How a number under the format is kept.
  Kind numberKind(uint16_t xf);
  // A BIFF8 string at `at` of a record (count, flags, characters), or a
  // BIFF5 one (count, 8-bit characters in the workbook's code page).
  std::string cellString(std::string_view body, size_t at);
  // 8-bit characters of a BIFF5 text as UTF-8.
  std::string narrow(std::string_view bytes);
  // What a cell shows and, where that text does not imply it, its stored
  // value and type (a date's content written into `buf`, kNumberTextChars
  // bytes).
  struct Shown {
    std::string_view content, stored, storedType;
  };
  Shown shown(const Cell& c, char* buf) const;
  // The code a look's numbers are shown with where no token the page draws
  // carries it (as the .xlsx reader renders them), else none.
  const xlsx::NumberFormat* shownFormat(uint32_t style) const;
  mutable std::vector<std::unique_ptr<xlsx::NumberFormat>> shownFormats_;
  mutable std::vector<bool> shownKnown_;
  void resolveShared();
  void buildTables(TableSink& sink);
  void fillCell(core::TableCell& cell, const Cell& c, bool header, int64_t rowSpan, int64_t colSpan) const;
  // The JSON core::EncodeCell writes for fillCell's cell with those spans.
  // After a comma when `comma`.
  void appendCellJson(std::string& out, const Cell& c, bool header, int64_t rowSpan, int64_t colSpan, bool comma);
  const std::string& styleJson(uint32_t style);
  std::vector<std::string> styleJson_;  // per look: the run's keys after its content
  // Per look: the content's closing quote, the run's keys, the end of the
  // inline list.
  const std::string& cellTail(uint32_t style);
  std::vector<std::string> cellTail_;
  // Per look: its cell keys after the formula (the number format's).
  const std::string& fmtJson(uint32_t style);
  std::vector<std::optional<std::string>> fmtJson_;
  SheetData* current() { return current_ < 0 ? nullptr : &sheets_[static_cast<size_t>(current_)]; }

  XlsLimits limits_;
  std::vector<FontStyle> fonts_;
  std::vector<XfStyle> xfs_;
  std::map<uint16_t, std::string> formats_;
  std::map<uint32_t, std::string> palette_;
  // The shared strings, read where they lie: nearly all are one-byte ASCII
  // within one record, whose body stays valid for the whole read (in the
  // file's bytes), and are kept as the offset of their header from
  // sstBase_. The others (and those of bodies the walk copied) are kept
  // with kSstBit as their UTF-8's offset in a store of their own.
  const char* sstBase_ = nullptr;
  std::vector<uint32_t> sstAt_;
  TextStore sstText_;
  SheetNames names_;
  std::vector<bool> supBookSelf_;
  bool date1904_ = false;
  // The version, from the first BOF: BIFF5 (Excel 5/95) lays strings,
  // formats' fills and formula operands out apart from BIFF8, and its texts
  // are 8-bit in the CODEPAGE record's code page.
  bool sawBof_ = false, biff5_ = false;
  int codepage_ = 1252;
  std::optional<base::CodepageDecoder> decoder_;
  std::vector<ResolvedXf> resolved_;
  // Every look a cell has taken, each once.
  std::vector<CellStyle> styles_;
  std::map<CellStyle, uint32_t> styleIndex_;
  TextStore text_;  // the cells' texts and formulas
  bool dirty_ = true;
  size_t resolveWork_ = 0, records_ = 0;

  std::vector<SheetData> sheets_;
  std::vector<long> bofStack_;  // per open substream: its sheet, or -1
  long current_ = -1;
  size_t worksheetCount_ = 0;
  struct {
    bool set = false;
    size_t sheet = 0;
    uint16_t row = 0, col = 0;
  } lastFormula_;
  std::map<std::tuple<size_t, uint16_t, uint16_t>, SharedFormula> shared_;
  std::vector<PendingShared> pending_;
  // What the tables may still hold over the workbook: cells written (an
  // empty top-left of a merged area counts, empty positions do not), and
  // positions, empty ones included, which bound the tables' size.
  size_t cellBudget_ = 0, positionBudget_ = 0;
  struct Entry {
    uint32_t col;
    const Cell* cell;  // none for the empty top-left of a merged area
    int64_t rowSpan, colSpan;
  };
  std::vector<Entry> entries_;  // of the row being written
  size_t textBytes_ = 0;
  bool stop_ = false;
  std::vector<core::Warning> warnings_;

  // Planning: whether a cell record was seen, the sheet and row of the last
  // one, whether the last formula cell had a value, and a bound on the
  // texts the cells make (formula tokens counted apart).
  bool cellsSeen_ = false;
  long lastCellSheet_ = -1;
  uint32_t lastCellRow_ = 0;
  bool lastFormulaHasValue_ = false;
  uint64_t textBound_ = 0, formulaTokens_ = 0, formulas_ = 0;
  std::map<std::tuple<size_t, uint16_t, uint16_t>, uint64_t> sharedUses_;
  // Streaming: the sheet whose table is open, its layout, the next row to
  // write, and the cells of the row being gathered (texts in text_).
  bool streaming_ = false;
  TableSink* sink_ = nullptr;
  long streamSheet_ = -1;
  Layout layout_;
  uint32_t rowOf_ = 0;
  PodArray<Cell> rowCells_;
  core::List<core::TableCell> modelRow_;
};

std::vector<core::Warning> Reader::read(RecordWalk& walk, TableSink& sink) {
  Record r;
  while (!stop_ && walk.next(r)) {
    ++records_;
    record(walk, r);
  }
  if (walk.truncated()) warnings_.push_back(core::makeWarning("warn", "parse", kTruncated));
  resolveShared();
  buildTables(sink);
  if (sheets_.empty()) warnings_.push_back(core::makeWarning("warn", "parse", kNoSheets));
  return std::move(warnings_);
}

bool Reader::plan(RecordWalk& walk) {
  Record r;
  while (walk.next(r)) {
    ++records_;
    if (!planRecord(walk, r)) return false;
  }
  if (walk.truncated()) return false;
  for (const auto& [k, uses] : sharedUses_)
    if (auto it = shared_.find(k); it != shared_.end()) {
      formulaTokens_ += uses * it->second.tokens.size();
      formulas_ += uses;
    }
  // Below the limit, no cell is ever cut off, which read's order of
  // counting would otherwise decide.
  return textBound_ + formulaBound(formulaTokens_) + 16 * formulas_ <= kMaxText;
}

// A formula's text is at most this long: no token adds more than 64 bytes
// per byte of its own, besides the name of the sheet it refers to.
size_t Reader::formulaBound(size_t tokenBytes) const {
  size_t name = 16;
  for (const auto& n : names_.bound) name = std::max(name, 2 * n.size() + 2);
  for (const auto& n : names_.extern_)
    if (n) name = std::max(name, n->size());
  return tokenBytes * (64 + name);
}

bool Reader::planCell(SheetData& sh, uint16_t row, uint16_t col, size_t textBound) {
  const uint64_t k = key(row, col);
  // Each sheet's cells in order, the sheets one after another: what the rows
  // can be written from as they come.
  if (current_ < lastCellSheet_ || (sh.anyCell && k <= sh.lastKey)) return false;
  sh.anyCell = true;
  sh.lastKey = k;
  lastCellSheet_ = current_;
  lastCellRow_ = row;
  cellsSeen_ = true;
  textBound_ += textBound;
  return true;
}

bool Reader::planRecord(RecordWalk& walk, const Record& r) {
  std::string_view b = r.body;
  switch (r.type) {
    case kFilePass:
      return false;
    case kBoundSheet: case kFont: case kXf: case kStyle: case kPalette: case kFormat: case kDateMode:
    case kSst: case kSupBook: case kExternSheet: case kCodepage:
      // Cells before them took the formats, strings and names known then.
      if (cellsSeen_) return false;
      [[fallthrough]];
    case kBof: case kEof: case kMergedCells: case kShrFmla:
      record(walk, r);
      return !biff5_;
    default:
      break;
  }
  SheetData* sh = current();
  if (!sh) return true;
  switch (r.type) {
    case kFormula: {
      if (b.size() < 16) return true;
      uint16_t row = le16(b, 0), col = le16(b, 2);
      bool value = false;
      if (!(static_cast<uint8_t>(b[12]) == 0xFF && static_cast<uint8_t>(b[13]) == 0xFF)) {
        double v;
        uint64_t bits = le64(b, 6);
        std::memcpy(&v, &bits, sizeof v);
        value = !std::isnan(v);
      } else {
        value = b[6] == 1 || b[6] == 2;  // a boolean or an error
      }
      if (b.size() >= 22) {
        size_t cce = le16(b, 20);
        if (b.size() - 22 >= cce) {
          std::string_view tokens = b.substr(22, cce);
          if (cce == 5 && tokens[0] == 0x01) {
            ++sharedUses_[{static_cast<size_t>(current_), le16(tokens, 1), le16(tokens, 3)}];
          } else {
            formulaTokens_ += cce;
            ++formulas_;
          }
        }
      }
      if (!planCell(*sh, row, col, value ? kNumberTextChars : 0)) return false;
      lastFormula_ = {true, static_cast<size_t>(current_), row, col};
      lastFormulaHasValue_ = value;
      return true;
    }
    case kString:
      if (lastFormula_.set && lastFormula_.sheet == static_cast<size_t>(current_)) {
        // Its cell must still be in the row being gathered.
        if (lastCellSheet_ != current_ || lastCellRow_ != lastFormula_.row) return false;
        if (!lastFormulaHasValue_) textBound_ += 2 * b.size();
      }
      lastFormula_.set = false;
      return true;
    case kRk:
      if (b.size() < 10) return true;
      return planCell(*sh, le16(b, 0), le16(b, 2), kNumberTextChars);
    case kMulRk: {
      if (b.size() < 6) return true;
      uint16_t row = le16(b, 0);
      uint32_t col = le16(b, 2);
      for (size_t at = 4; at + 6 <= b.size(); at += 6, ++col)
        if (!planCell(*sh, row, static_cast<uint16_t>(col), kNumberTextChars)) return false;
      return true;
    }
    case kNumber:
      if (b.size() < 14) return true;
      return planCell(*sh, le16(b, 0), le16(b, 2), kNumberTextChars);
    case kLabel: case kRString:
      if (b.size() < 6) return true;
      // One byte of a character makes two of UTF-8 at most, two bytes three.
      return planCell(*sh, le16(b, 0), le16(b, 2), 2 * b.size());
    case kLabelSst: {
      if (b.size() < 10) return true;
      uint32_t index = le32(b, 6);
      std::string_view v = index < sstCount() ? sst(index) : std::string_view();
      return planCell(*sh, le16(b, 0), le16(b, 2), v.size());
    }
    case kBoolErr:
      if (b.size() < 8) return true;
      return planCell(*sh, le16(b, 0), le16(b, 2), kNumberTextChars);
    case kBlank:
      if (b.size() < 6) return true;
      return planCell(*sh, le16(b, 0), le16(b, 2), 0);
    case kMulBlank: {
      if (b.size() < 4) return true;
      uint16_t row = le16(b, 0);
      uint32_t col = le16(b, 2);
      for (size_t at = 4; at + 2 + 2 <= b.size(); at += 2, ++col)
        if (!planCell(*sh, row, static_cast<uint16_t>(col), 0)) return false;
      return true;
    }
    default:
      return true;
  }
}

std::vector<core::Warning> Reader::stream(RecordWalk& walk, TableSink& sink) {
  // The walk starts again, with the globals, merges and shared formulas of
  // the first.
  streaming_ = true;
  sink_ = &sink;
  bofStack_.clear();
  current_ = -1;
  worksheetCount_ = 0;
  lastFormula_ = {};
  cellBudget_ = limits_.maxGridCells;
  positionBudget_ = limits_.maxGridPositions;
  if (dirty_) resolveFormats();
  Record r;
  while (walk.next(r)) {
    ++records_;
    record(walk, r);
  }
  streamTo(static_cast<long>(sheets_.size()));
  if (sheets_.empty()) warnings_.push_back(core::makeWarning("warn", "parse", kNoSheets));
  return std::move(warnings_);
}

// Closes the open table and opens the tables up to `sheet` (those between
// with no cells are written whole).
void Reader::streamTo(long sheet) {
  while (streamSheet_ < sheet) {
    if (streamSheet_ >= 0) endStreamSheet();
    if (++streamSheet_ >= static_cast<long>(sheets_.size())) return;
    SheetData& sh = sheets_[static_cast<size_t>(streamSheet_)];
    layout_ = layoutOf(sh);
    sink_->begin(sh.name);
    rowCells_.clear();
    text_.clear();
  }
}

// The row gathered, after the rows before it.
void Reader::flushRow() {
  if (rowCells_.empty()) return;
  emitRow(*sink_, layout_, rowOf_, rowCells_.begin(), rowCells_.end(), modelRow_);
  rowCells_.clear();
  text_.clear();
}

void Reader::endStreamSheet() {
  flushRow();
  endTable(*sink_, layout_, sheets_[static_cast<size_t>(streamSheet_)].name, modelRow_);
}

void Reader::record(RecordWalk& walk, const Record& r) {
  std::string_view b = r.body;
  // The second walk of a planned read: the globals were read by the first.
  if (streaming_) switch (r.type) {
      case kBoundSheet: case kFont: case kXf: case kStyle: case kPalette: case kFormat: case kDateMode:
      case kSst: case kSupBook: case kExternSheet: case kCodepage: case kMergedCells: case kShrFmla:
        return;
      default:
        break;
    }
  switch (r.type) {
    case kBof: {
      if (b.size() < 4) return;
      if (!sawBof_) {
        sawBof_ = true;
        if (le16(b, 0) == 0x0500) {
          biff5_ = true;
          names_.biff5 = true;
          names_.narrow = [this](std::string_view bytes) { return narrow(bytes); };
        }
      }
      if (le16(b, 2) != 0x0010) {
        bofStack_.push_back(-1);
      } else {
        if (worksheetCount_ >= sheets_.size()) {
          sheets_.emplace_back();
          sheets_.back().name = "Sheet" + std::to_string(sheets_.size());
        }
        bofStack_.push_back(static_cast<long>(worksheetCount_++));
      }
      current_ = bofStack_.back();
      return;
    }
    case kEof:
      if (!bofStack_.empty()) bofStack_.pop_back();
      // A worksheet whose EOF is missing keeps taking its cells.
      if (!bofStack_.empty()) current_ = bofStack_.back();
      return;
    case kFilePass:
      // The rest is encrypted: nothing of it is read as cells.
      sheets_.clear();
      stop_ = true;
      return;
    case kBoundSheet: {
      if (b.size() < 6) return;
      std::string name;
      if (biff5_ && b.size() >= 7) {
        size_t count = static_cast<uint8_t>(b[6]);
        if (count > 0 && b.size() - 7 >= count) name = narrow(b.substr(7, count));
      } else if (b.size() >= 8) {
        size_t count = static_cast<uint8_t>(b[6]);
        bool wide = b[7] & 1;
        if (count > 0 && b.size() - 8 >= count * (wide ? 2 : 1)) name = biffChars(b.substr(8, count * (wide ? 2 : 1)), wide);
      }
      names_.bound.push_back(name);
      // Chart, macro and module sheets keep their place in the names only.
      if (static_cast<uint8_t>(b[5]) == 0 && !name.empty()) {
        sheets_.emplace_back();
        sheets_.back().name = std::move(name);
      }
      return;
    }
    case kFont: {
      FontStyle f;
      if (b.size() >= 14) {
        f.size = le16(b, 0) / 20.0;
        uint16_t flags = le16(b, 2);
        f.italic = flags & 0x02;
        f.strike = flags & 0x08;
        f.bold = le16(b, 6) >= 700;
        f.under = b[10] != 0;
        uint16_t icv = le16(b, 4);
        if (icv != 0 && icv != 0x7FFF) f.color = defaultColor(icv);
      }
      fonts_.push_back(std::move(f));
      dirty_ = true;
      return;
    }
    case kXf: {
      XfStyle x;
      if (b.size() >= 14) {
        x.fontIdx = le16(b, 0);
        x.numFmt = le16(b, 2);
        x.parent = le16(b, 4) >> 4;
        switch (b[6] & 7) {
          case 1: x.align = "left"; break;
          case 2: x.align = "center"; break;
          case 3: x.align = "right"; break;
          default: break;
        }
      }
      if (biff5_ && b.size() >= 16) {
        x.pattern = static_cast<uint8_t>((le32(b, 8) >> 16) & 0x3F);
        x.fore = le16(b, 8) & 0x7F;
      } else if (!biff5_ && b.size() >= 20) {
        x.pattern = static_cast<uint8_t>(le32(b, 14) >> 26);
        x.fore = le16(b, 18) & 0x7F;
      }
      xfs_.push_back(std::move(x));
      dirty_ = true;
      return;
    }
    case kStyle: {
      if (b.size() < 2) return;
      uint16_t v = le16(b, 0);
      if (!(v & 0x8000)) return;
      size_t xf = v & 0x7FFF;
      if (xf < xfs_.size()) xfs_[xf].styleNumber = b.size() >= 4 ? static_cast<uint8_t>(b[2]) : 0;
      dirty_ = true;
      return;
    }
    case kPalette: {
      if (b.size() < 2) return;
      size_t count = le16(b, 0);
      for (size_t j = 0; j < count && 2 + 4 * j + 4 <= b.size(); ++j) {
        size_t at = 2 + 4 * j;
        palette_[static_cast<uint32_t>(8 + j)] =
            hexColor(static_cast<uint8_t>(b[at]), static_cast<uint8_t>(b[at + 1]), static_cast<uint8_t>(b[at + 2]));
      }
      dirty_ = true;
      return;
    }
    case kFormat:
      if (biff5_ && b.size() >= 3) {
        size_t count = std::min<size_t>(static_cast<uint8_t>(b[2]), b.size() - 3);
        formats_[le16(b, 0)] = narrow(b.substr(3, count)), dirty_ = true;
      } else if (!biff5_ && b.size() >= 5) {
        formats_[le16(b, 0)] = biffString(b, 2), dirty_ = true;
      }
      return;
    case kCodepage:
      if (b.size() >= 2) codepage_ = le16(b, 0), decoder_.reset();
      return;
    case kDateMode:
      if (b.size() >= 2) date1904_ = le16(b, 0) == 1, dirty_ = true;
      return;
    case kSst:
      readSst(walk, b);
      return;
    case kSupBook:
      supBookSelf_.push_back(b.size() >= 4 && le16(b, 2) == 0x0401);
      return;
    case kExternSheet:
      // BIFF5's entries are sheet names of their own; its 3-D references
      // name sheets by position.
      if (b.size() >= 2 && !biff5_) readExternSheet(b);
      return;
    default:
      break;
  }

  // Cell records, and those that only mean something inside a worksheet.
  SheetData* sh = current();
  if (!sh) return;
  switch (r.type) {
    case kMergedCells: {
      if (b.size() < 2) return;
      size_t count = le16(b, 0);
      for (size_t j = 0; j < count && 2 + 8 * j + 8 <= b.size(); ++j) {
        size_t at = 2 + 8 * j;
        Merge m{le16(b, at), le16(b, at + 2), le16(b, at + 4), le16(b, at + 6)};
        if (m.r2 >= m.r1 && m.c2 >= m.c1) sh->merges.push_back(m);
      }
      return;
    }
    case kFormula: {
      if (b.size() < 16) return;
      uint16_t row = le16(b, 0), col = le16(b, 2), xf = le16(b, 4);
      char buf[kNumberTextChars];
      std::string_view val;
      Kind kind = Kind::Text;
      if (!(static_cast<uint8_t>(b[12]) == 0xFF && static_cast<uint8_t>(b[13]) == 0xFF)) {
        double v;
        uint64_t bits = le64(b, 6);
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isnan(v)) val = {buf, formatNumberTo(buf, v)}, kind = numberKind(xf);
      } else if (b[6] == 1) {  // a boolean result
        val = b[8] ? "TRUE" : "FALSE", kind = Kind::Bool;
      } else if (b[6] == 2) {  // an error
        val = errorText(static_cast<uint8_t>(b[8]));
        if (!val.empty()) kind = Kind::Error;
      }  // else a text result, in the STRING record after it (or an empty one)
      std::string formula;
      if (b.size() >= 22) {
        size_t cce = le16(b, 20);
        if (b.size() - 22 >= cce) {
          std::string_view tokens = b.substr(22, cce);
          if (cce == 5 && tokens[0] == 0x01 && streaming_) {
            // Planned: the shared formulas are known already.
            auto it = shared_.find({static_cast<size_t>(current_), le16(tokens, 1), le16(tokens, 3)});
            if (it != shared_.end()) {
              const SharedFormula& f = it->second;
              if (row >= f.r1 && row <= f.r2 && col >= f.c1 && col <= f.c2)
                formula = DecodeFormulaPtg(f.tokens, names_, BaseCell{row, col});
            }
          } else if (cce == 5 && tokens[0] == 0x01) {
            // A cell of a shared formula: its tokens come with the master cell.
            pending_.push_back({static_cast<size_t>(current_), row, col, le16(tokens, 1), le16(tokens, 3)});
          } else {
            formula = DecodeFormulaPtg(tokens, names_);
          }
        }
      }
      setCell(row, col, xf, val, kind, formula);
      lastFormula_ = {true, static_cast<size_t>(current_), row, col};
      return;
    }
    case kShrFmla: {
      if (b.size() < 10) return;
      size_t cce = le16(b, 8);
      if (b.size() - 10 < cce) return;
      SharedFormula f{le16(b, 0), le16(b, 2), static_cast<uint8_t>(b[4]), static_cast<uint8_t>(b[5]),
                      std::string(b.substr(10, cce))};
      // It follows the FORMULA record of the range's master cell.
      auto k = lastFormula_.set ? std::make_tuple(lastFormula_.sheet, lastFormula_.row, lastFormula_.col)
                                : std::make_tuple(static_cast<size_t>(current_), f.r1, f.c1);
      shared_[k] = std::move(f);
      return;
    }
    case kString: {
      if (lastFormula_.set && lastFormula_.sheet == static_cast<size_t>(current_)) {
        Cell* c = nullptr;
        if (!streaming_) {
          c = sh->find(lastFormula_.row, lastFormula_.col);
        } else if (rowOf_ == lastFormula_.row && !rowCells_.empty()) {
          // Planned: the formula's cell is in the row being gathered.
          for (Cell* k = rowCells_.end(); k != rowCells_.begin() && !c;)
            if ((--k)->col == lastFormula_.col) c = k;
        }
        if (c && valOf(*c).empty()) {
          std::string val = cellString(b, 0);
          textBytes_ += val.size();
          c->val = text_.add(val);
          c->kind = Kind::Text;
        }
      }
      lastFormula_.set = false;
      return;
    }
    case kRk: {
      if (b.size() < 10) return;
      char buf[kNumberTextChars];
      const uint16_t xf = le16(b, 4);
      setCell(le16(b, 0), le16(b, 2), xf, {buf, formatNumberTo(buf, rkValue(le32(b, 6)))}, numberKind(xf));
      return;
    }
    case kMulRk: {
      if (b.size() < 6) return;
      uint16_t row = le16(b, 0);
      uint32_t col = le16(b, 2);
      char buf[kNumberTextChars];
      for (size_t at = 4; at + 6 <= b.size() && !stop_; at += 6, ++col) {
        uint16_t xf = le16(b, at);
        setCell(row, static_cast<uint16_t>(col), xf, {buf, formatNumberTo(buf, rkValue(le32(b, at + 2)))},
                numberKind(xf));
      }
      return;
    }
    case kNumber: {
      if (b.size() < 14) return;
      double v;
      uint64_t bits = le64(b, 6);
      std::memcpy(&v, &bits, sizeof v);
      char buf[kNumberTextChars];
      const uint16_t xf = le16(b, 4);
      setCell(le16(b, 0), le16(b, 2), xf, {buf, formatNumberTo(buf, v)}, numberKind(xf));
      return;
    }
    case kLabel: case kRString:  // a text with runs of fonts, which are not kept
      if (b.size() < 6) return;
      setCell(le16(b, 0), le16(b, 2), le16(b, 4), cellString(b, 6));
      return;
    case kLabelSst: {
      if (b.size() < 10) return;
      uint32_t index = le32(b, 6);
      if (index < sstCount()) setCell(le16(b, 0), le16(b, 2), le16(b, 4), sst(index), Kind::Text, {}, index);
      else setCell(le16(b, 0), le16(b, 2), le16(b, 4), {});
      return;
    }
    case kBoolErr: {
      if (b.size() < 8) return;
      const uint8_t v = static_cast<uint8_t>(b[6]);
      if (b[7] == 0) {
        setCell(le16(b, 0), le16(b, 2), le16(b, 4), v ? "TRUE" : "FALSE", Kind::Bool);
      } else {
        std::string_view e = errorText(v);
        setCell(le16(b, 0), le16(b, 2), le16(b, 4), e, e.empty() ? Kind::Text : Kind::Error);
      }
      return;
    }
    case kBlank:
      if (b.size() < 6) return;
      setCell(le16(b, 0), le16(b, 2), le16(b, 4), {});
      return;
    case kMulBlank: {
      if (b.size() < 4) return;
      uint16_t row = le16(b, 0);
      uint32_t col = le16(b, 2);
      for (size_t at = 4; at + 2 + 2 <= b.size() && !stop_; at += 2, ++col)
        setCell(row, static_cast<uint16_t>(col), le16(b, at), {});
      return;
    }
    default:
      return;
  }
}

// The strings of the SST and of the CONTINUE records that carry it on. A
// string's characters may cross into the next record, which then starts with
// a flags byte of its own: the rest may be stored one- or two-byte.
void Reader::readSst(RecordWalk& walk, std::string_view first) {
  // The bodies the walk may reuse are copied out, each once (one growing
  // text would copy the table again at every doubling); the others are read
  // in place.
  std::vector<std::string> copies;
  std::vector<std::string_view> seg;
  std::vector<bool> inPlace;
  auto hold = [&](std::string_view body) {
    bool lasting = walk.lasting(body) && static_cast<size_t>(body.data() - walk.lastingBase()) < kSstBit &&
                   kSstBit - static_cast<size_t>(body.data() - walk.lastingBase()) > body.size();
    inPlace.push_back(lasting);
    if (lasting) {
      seg.push_back(body);
    } else {
      copies.emplace_back(body);
      seg.push_back({});
    }
  };
  hold(first);
  Record next;
  while (walk.peek(next) && next.type == kContinue) {
    walk.next(next);
    hold(next.body);
  }
  // The copies' texts stay put once all are made.
  for (size_t i = 0, c = 0; i < seg.size(); ++i)
    if (!inPlace[i]) seg[i] = copies[c++];
  first = seg[0];
  if (first.size() < 8) return;
  sstBase_ = walk.lastingBase();
  const uint32_t count = le32(first, 4);
  size_t si = 0, pos = 8;
  // Moves to the next segment when this one is used up; false past the last.
  auto avail = [&]() {
    while (si < seg.size() && pos >= seg[si].size()) {
      ++si;
      pos = 0;
    }
    return si < seg.size();
  };
  // Plain bytes (headers, runs) across segment ends.
  auto bytes = [&](size_t n, std::string& out) {
    out.clear();
    while (out.size() < n) {
      if (!avail()) return false;
      size_t take = std::min(n - out.size(), seg[si].size() - pos);
      out.append(seg[si].substr(pos, take));
      pos += take;
    }
    return true;
  };
  auto skip = [&](uint64_t n) {
    while (n > 0) {
      if (!avail()) return false;
      size_t take = static_cast<size_t>(std::min<uint64_t>(n, seg[si].size() - pos));
      pos += take;
      n -= take;
    }
    return true;
  };
  std::string head, text;
  auto keep = [&](const std::string& t) {
    uint32_t at = t.empty() ? 0 : sstText_.add(t);
    sstAt_.push_back(at < kSstBit ? kSstBit | at : kSstBit);
  };
  // Never more strings than the bytes could hold (three each at least).
  size_t bytesLeft = 0;
  for (auto sv : seg) bytesLeft += sv.size();
  sstAt_.reserve(sstAt_.size() + std::min<size_t>(count, bytesLeft / 3));
  for (uint32_t i = 0; i < count; ++i) {
    if (!avail()) return;
    // Nearly every string: one-byte ASCII, header and characters in one
    // lasting body.
    if (inPlace[si] && seg[si].size() - pos >= 3) {
      std::string_view b = seg[si].substr(pos);
      uint8_t flags = static_cast<uint8_t>(b[2]);
      size_t chars = le16(b, 0);
      size_t hlen = 3 + (flags & 0x08 ? 2 : 0) + (flags & 0x04 ? 4 : 0);
      if (!(flags & 1) && b.size() >= hlen && b.size() - hlen >= chars && plainAscii(b.substr(hlen, chars))) {
        sstAt_.push_back(static_cast<uint32_t>(b.data() - sstBase_));
        uint64_t after = 4ull * (flags & 0x08 ? le16(b, 3) : 0) + (flags & 0x04 ? le32(b, hlen - 4) : 0);
        pos += hlen + chars;
        if (!skip(after)) return;
        continue;
      }
    }
    if (!bytes(3, head)) return;
    size_t chars = le16(head, 0);
    uint8_t flags = static_cast<uint8_t>(head[2]);
    bool wide = flags & 1;
    size_t runs = 0;
    uint64_t phonetic = 0;
    if (flags & 0x08) {
      if (!bytes(2, head)) return;
      runs = le16(head, 0);
    }
    if (flags & 0x04) {
      if (!bytes(4, head)) return;
      phonetic = le32(head, 0);
    }
    text.clear();
    size_t got = 0;
    while (got < chars) {
      if (pos >= seg[si].size()) {
        // Characters go on in the next record, after its own flags byte.
        if (si + 1 >= seg.size() || seg[si + 1].empty()) {
          keep(text);
          return;
        }
        ++si;
        wide = seg[si][0] & 1;
        pos = 1;
        continue;
      }
      size_t unit = wide ? 2 : 1;
      size_t take = std::min(chars - got, (seg[si].size() - pos) / unit);
      if (take == 0) {  // half a UTF-16 unit before the record's end
        pos = seg[si].size();
        continue;
      }
      appendBiffChars(text, seg[si].substr(pos, take * unit), wide);
      pos += take * unit;
      got += take;
    }
    keep(text);
    if (!skip(4ull * runs + phonetic)) return;
  }
}

void Reader::readExternSheet(std::string_view b) {
  names_.haveExternSheet = true;
  size_t count = le16(b, 0);
  for (size_t j = 0; j < count && 2 + 6 * j + 6 <= b.size(); ++j) {
    size_t at = 2 + 6 * j;
    uint16_t book = le16(b, at), first = le16(b, at + 2), last = le16(b, at + 4);
    std::optional<std::string> name;
    const auto& bound = names_.bound;
    if (book < supBookSelf_.size() && supBookSelf_[book] && first < bound.size() && last < bound.size() &&
        !bound[first].empty() && !bound[last].empty())
      name = sheetSpanName(bound[first], bound[last]);
    names_.extern_.push_back(std::move(name));
  }
}

void Reader::resolveFormats() {
  dirty_ = false;
  resolveWork_ += xfs_.size() + 1;
  resolved_.assign(xfs_.size(), {});
  auto boldStyle = [](int n) { return (n >= 3 && n <= 13) || (n >= 15 && n <= 20); };
  // Whether the format or one of its parents carries a bold built-in style:
  // each chain is walked once, until a known format, a loop or an index
  // outside the list (0 unknown, 1 on the walk, 2 bold, 3 not).
  std::vector<uint8_t> styleBold(xfs_.size(), 0);
  std::vector<size_t> path;
  for (size_t i = 0; i < xfs_.size(); ++i) {
    path.clear();
    size_t k = i;
    uint8_t result = 3;
    while (k < xfs_.size()) {
      if (styleBold[k] >= 2) {
        result = styleBold[k];
        break;
      }
      if (styleBold[k] == 1) break;  // a loop
      styleBold[k] = 1;
      path.push_back(k);
      if (boldStyle(xfs_[k].styleNumber)) {
        result = 2;
        break;
      }
      k = xfs_[k].parent;
    }
    for (size_t p : path) styleBold[p] = result;
  }
  for (size_t i = 0; i < xfs_.size(); ++i) {
    const XfStyle& x = xfs_[i];
    ResolvedXf& r = resolved_[i];
    CellStyle st;
    // Font index 4 is never stored: the list skips it.
    size_t pos = x.fontIdx < 4 ? x.fontIdx : static_cast<size_t>(x.fontIdx) - 1;
    if (x.fontIdx == 4 || pos >= fonts_.size()) pos = 0;
    if (pos < fonts_.size()) {
      const FontStyle& f = fonts_[pos];
      st.bold = f.bold, st.italic = f.italic, st.under = f.under, st.strike = f.strike;
      st.color = f.color;
      st.size = f.size;
    }
    st.bold |= styleBold[i] == 2;
    st.align = x.align;
    if (x.pattern != 0) {
      auto it = palette_.find(x.fore);
      st.bg = it != palette_.end() ? it->second : defaultColor(x.fore);
    }
    // The number format as the .xlsx reader takes it: the workbook's own
    // code for the id, else the built-in one; custom codes past those.
    auto f = formats_.find(x.numFmt);
    std::string_view code = f != formats_.end() ? std::string_view(f->second) : xlsx::builtinFormatCode(x.numFmt);
    xlsx::NumFmtKeys keys =
        xlsx::numFmtKeys(x.numFmt, code, x.numFmt >= xlsx::kFirstCustomNumFmt ? code : std::string_view());
    r.date = keys.date, r.timeOnly = keys.timeOnly;
    st.fmt = keys.fmt.value_or(""), st.fmtCode = std::move(keys.fmtCode);
    auto [known, fresh] = styleIndex_.try_emplace(std::move(st), static_cast<uint32_t>(styles_.size()));
    if (fresh) styles_.push_back(known->first);
    r.style = known->second;
  }
}

void Reader::ensureResolved() {
  // Formats read after cells (damaged files only) are taken in again only
  // while that stays linear in the records read.
  if (dirty_ && resolveWork_ <= 8 * records_ + 4096) resolveFormats();
}

Kind Reader::numberKind(uint16_t xf) {
  ensureResolved();
  if (xf < resolved_.size() && resolved_[xf].date) return resolved_[xf].timeOnly ? Kind::Time : Kind::Date;
  return Kind::Number;
}

std::string Reader::narrow(std::string_view bytes) {
  if (plainAscii(bytes)) return std::string(bytes);
  if (!decoder_) {
    // Excel's own numbers for the Macintosh and the old Windows page.
    int cp = codepage_ == 32768 ? 10000 : codepage_;
    auto d = base::CodepageDecoder::ForCodepage(cp);
    if (!d.ok() || cp == 1200 || cp == 1201 || cp == 65001) d = base::CodepageDecoder::ForCodepage(1252);
    if (!d.ok()) return biffChars(bytes, false);
    decoder_.emplace(std::move(*d));
  }
  std::string in;
  in.reserve(bytes.size());
  for (char c : bytes)
    if (c) in += c;
  return decoder_->decode(in);
}

std::string Reader::cellString(std::string_view body, size_t at) {
  if (!biff5_) return biffString(body, at);
  if (at > body.size() || body.size() - at < 2) return {};
  return narrow(body.substr(at + 2, le16(body, at)));
}

Reader::Shown Reader::shown(const Cell& c, char* buf) const {
  static_assert(kNumberTextChars >= xlsx::kDateTextChars);
  // The stored value goes beside the text where a save would not take it
  // back from the text and the token as the .xlsx writer does.
  Shown out;
  out.content = valOf(c);
  const std::string_view fmt = c.style != kNoStyle ? std::string_view(styles_[c.style].fmt) : std::string_view();
  switch (c.kind) {
    case Kind::Number: {
      // Its shortest text reads back as the number, but for the text format.
      if (fmt == "@") {
        out.stored = out.content, out.storedType = "n";
        break;
      }
      // Under a code of its own it shows as that code renders it ("$980.00",
      // "(42.25)"), the number beside; a text past the room planned for a
      // number stays the number.
      const xlsx::NumberFormat* code = shownFormat(c.style);
      double v = 0;
      std::string_view t = out.content;
      if (!code || std::from_chars(t.data(), t.data() + t.size(), v).ec != std::errc()) break;
      const std::string text = code->format(v);
      if (text == t || text.size() > kNumberTextChars) break;
      std::memcpy(buf, text.data(), text.size());
      out.content = {buf, text.size()};
      out.stored = t, out.storedType = "n";
      break;
    }
    case Kind::Date: case Kind::Time: {
      double v = 0;
      std::string_view t = out.content;
      if (std::from_chars(t.data(), t.data() + t.size(), v).ec != std::errc()) break;
      if (size_t n = xlsx::serialToDateChars(v, date1904_, c.kind == Kind::Time, buf)) {
        out.content = {buf, n};
        // A time of day in whole seconds reads back; finer ones do not.
        if (auto back = xlsx::numericValue(out.content, fmt); !back || *back != v) out.stored = t, out.storedType = "n";
      }
      break;
    }
    case Kind::Bool:
      out.stored = out.content == "TRUE" ? "1" : "0", out.storedType = "b";
      break;
    case Kind::Error:
      out.stored = out.content, out.storedType = "e";
      break;
    case Kind::Text:
      // A formula's text result, a text that would be taken for a number or
      // a formula.
      if (!out.content.empty() &&
          (c.formula != 0 || out.content[0] == '=' || xlsx::numericValue(out.content, fmt)))
        out.stored = out.content, out.storedType = "s";
      break;
  }
  return out;
}

const xlsx::NumberFormat* Reader::shownFormat(uint32_t style) const {
  if (style == kNoStyle || style >= styles_.size()) return nullptr;
  if (shownKnown_.size() < styles_.size()) shownKnown_.resize(styles_.size()), shownFormats_.resize(styles_.size());
  if (!shownKnown_[style]) {
    shownKnown_[style] = true;
    const CellStyle& st = styles_[style];
    const std::string& code = st.fmtCode.empty() ? st.fmt : st.fmtCode;
    if (st.fmt != "@" && !(!st.fmt.empty() && xlsx::pageFormatsToken(st.fmt)) && !code.empty() &&
        !xlsx::isDateFormatCode(code)) {
      auto f = std::make_unique<xlsx::NumberFormat>(code);
      if (!f->isGeneral()) shownFormats_[style] = std::move(f);
    }
  }
  return shownFormats_[style].get();
}

void Reader::setCell(uint16_t row, uint16_t col, uint16_t xf, std::string_view val, Kind kind,
                     std::string_view formula, long sstIndex) {
  textBytes_ += val.size() + formula.size();
  if (textBytes_ > kMaxText) {
    warnings_.push_back(core::makeWarning("warn", "parse", "工作簿文本过多，已截断解析"));
    stop_ = true;
    return;
  }
  ensureResolved();
  if (streaming_) {
    // The row before is written (and its texts dropped) first.
    if (current_ != streamSheet_) streamTo(current_);
    if (!rowCells_.empty() && row != rowOf_) flushRow();
  }
  Cell c;
  c.row = row, c.col = col;
  if (xf < resolved_.size()) c.style = resolved_[xf].style;
  c.val = sstIndex >= 0 ? kSstBit | static_cast<uint32_t>(sstIndex) : text_.add(val);
  c.formula = text_.add(formula);
  c.kind = kind;
  if (streaming_) {
    rowOf_ = row;
    rowCells_.push_back(c);
  } else {
    store(*current(), c);
  }
}

void Reader::store(SheetData& sh, const Cell& c) {
  if (sh.cells.empty() || key(sh.cells.back()) < key(c)) {
    sh.cells.push_back(c);
    return;
  }
  if (Cell* s = sh.find(c.row, c.col)) {
    mergeInto(*s, c);
    return;
  }
  sh.late.emplace(key(c), c);
}

// A later record at a taken position: its text, formula and look win where
// it has them; the flags add up.
void Reader::mergeInto(Cell& s, const Cell& c) {
  if (!valOf(c).empty()) s.val = c.val, s.kind = c.kind;
  if (c.formula) s.formula = c.formula;
  if (c.style == kNoStyle || c.style == s.style) return;
  s.style = s.style == kNoStyle ? c.style : combinedStyle(s.style, c.style);
}

uint32_t Reader::combinedStyle(uint32_t a, uint32_t b) {
  CellStyle st = styles_[a];
  const CellStyle& n = styles_[b];
  st.bold |= n.bold, st.italic |= n.italic, st.under |= n.under, st.strike |= n.strike;
  if (!n.color.empty()) st.color = n.color;
  if (!n.bg.empty()) st.bg = n.bg;
  if (!n.align.empty()) st.align = n.align;
  if (n.size != 0) st.size = n.size;
  if (!n.fmt.empty() || !n.fmtCode.empty()) st.fmt = n.fmt, st.fmtCode = n.fmtCode;
  auto [known, fresh] = styleIndex_.try_emplace(std::move(st), static_cast<uint32_t>(styles_.size()));
  if (fresh) styles_.push_back(known->first);
  return known->second;
}

void Reader::resolveShared() {
  for (const auto& p : pending_) {
    if (p.sheet >= sheets_.size()) continue;
    auto it = shared_.find({p.sheet, p.masterRow, p.masterCol});
    if (it == shared_.end()) continue;
    const SharedFormula& f = it->second;
    if (p.row < f.r1 || p.row > f.r2 || p.col < f.c1 || p.col > f.c2) continue;
    Cell* cell = sheets_[p.sheet].find(p.row, p.col);
    if (!cell) continue;
    std::string formula = DecodeFormulaPtg(f.tokens, names_, BaseCell{p.row, p.col});
    textBytes_ += formula.size();
    if (textBytes_ > kMaxText) {
      cell->formula = 0;
      warnings_.push_back(core::makeWarning("warn", "parse", "工作簿文本过多，已截断解析"));
      return;
    }
    cell->formula = text_.add(formula);
  }
}

void Reader::fillCell(core::TableCell& cell, const Cell& d, bool header, int64_t rowSpan, int64_t colSpan) const {
  char buf[kNumberTextChars];
  const Shown v = shown(d, buf);
  core::Text text;
  text.content = v.content;
  if (d.style != kNoStyle) {
    const CellStyle& st = styles_[d.style];
    text.bold = st.bold, text.italic = st.italic, text.under = st.under, text.strike = st.strike;
    text.color = st.color;
    text.align = st.align;
    text.bg = st.bg;
    text.fontSize = st.size;
    cell.fmt = st.fmt;
    cell.fmtCode = st.fmtCode;
  }
  cell.inlines.emplace_back(std::move(text));
  if (rowSpan > 1) cell.rowSpan = rowSpan;
  if (colSpan > 1) cell.colSpan = colSpan;
  cell.isHeader = header;
  cell.formula = formulaOf(d);
  cell.stored = v.stored;
  cell.storedType = v.storedType;
}

const std::string& Reader::styleJson(uint32_t style) {
  static const std::string none;
  if (style == kNoStyle || style >= styles_.size()) return none;
  if (styleJson_.size() < styles_.size()) styleJson_.resize(styles_.size());
  std::string& out = styleJson_[style];
  if (!out.empty()) return out;
  // In core::EncodeInline's order for a Text run, which fillCell makes.
  const CellStyle& st = styles_[style];
  if (st.bold) out += ",\"bold\":true";
  if (st.italic) out += ",\"italic\":true";
  if (st.under) out += ",\"under\":true";
  if (st.strike) out += ",\"strike\":true";
  auto text = [&](const char* key, const std::string& v) {
    if (v.empty()) return;
    out += key;
    core::AppendJsonString(out, v);
  };
  text(",\"color\":", st.color);
  text(",\"align\":", st.align);
  text(",\"bg\":", st.bg);
  if (st.size != 0) {
    out += ",\"fontSize\":";
    core::AppendFloat(out, st.size);
  }
  out += '}';  // never empty once made
  return out;
}

const std::string& Reader::cellTail(uint32_t style) {
  static const std::string none = "\"}]";
  if (style == kNoStyle || style >= styles_.size()) return none;
  if (cellTail_.size() < styles_.size()) cellTail_.resize(styles_.size());
  std::string& out = cellTail_[style];
  if (out.empty()) out = "\"" + styleJson(style) + "]";
  return out;
}

const std::string& Reader::fmtJson(uint32_t style) {
  static const std::string none;
  if (style == kNoStyle || style >= styles_.size()) return none;
  if (fmtJson_.size() < styles_.size()) fmtJson_.resize(styles_.size());
  std::optional<std::string>& made = fmtJson_[style];
  if (!made) {
    std::string& out = made.emplace();
    appendTextKey(out, ",\"fmt\":", styles_[style].fmt);
    appendTextKey(out, ",\"fmtCode\":", styles_[style].fmtCode);
  }
  return *made;
}

void Reader::appendCellJson(std::string& out, const Cell& d, bool header, int64_t rowSpan, int64_t colSpan,
                            bool comma) {
  constexpr std::string_view kOpen = ",{\"inline\":[{\"content\":\"";
  const std::string_view open = comma ? kOpen : kOpen.substr(1);
  char date[kNumberTextChars];
  const Shown v = shown(d, date);
  const std::string& tail = cellTail(d.style);
  const std::string& fmt = fmtJson(d.style);
  // Most cells: a plain text with a look and nothing else, written with one
  // append.
  char buf[256];
  if (rowSpan <= 1 && colSpan <= 1 && !header && d.formula == 0 && v.storedType.empty() &&
      open.size() + v.content.size() + tail.size() + fmt.size() + 1 <= sizeof buf &&
      core::JsonTextIsPlain(v.content)) {
    char* p = buf;
    std::memcpy(p, open.data(), open.size());
    p += open.size();
    if (!v.content.empty()) std::memcpy(p, v.content.data(), v.content.size());  // an empty view may have no data
    p += v.content.size();
    std::memcpy(p, tail.data(), tail.size());
    p += tail.size();
    if (!fmt.empty()) std::memcpy(p, fmt.data(), fmt.size());
    p += fmt.size();
    *p++ = '}';
    out.append(buf, static_cast<size_t>(p - buf));
    return;
  }
  out.append(open.substr(0, open.size() - 1));
  core::AppendJsonString(out, v.content);
  out.append(std::string_view(tail).substr(1));
  if (rowSpan > 1) {
    out += ",\"rowSpan\":";
    out += std::to_string(rowSpan);
  }
  if (colSpan > 1) {
    out += ",\"colSpan\":";
    out += std::to_string(colSpan);
  }
  if (header) out += ",\"isHeader\":true";
  if (std::string_view f = formulaOf(d); !f.empty()) {
    out += ",\"formula\":";
    core::AppendJsonString(out, f);
  }
  out += fmt;
  appendTextKey(out, ",\"stored\":", v.stored);
  appendTextKey(out, ",\"storedType\":", v.storedType);
  out += '}';
}

Layout Reader::layoutOf(const SheetData& sh) const {
  Layout l;
  // An area of one cell covers and spans nothing.
  for (const Merge& m : sh.merges)
    if (m.r2 > m.r1 || m.c2 > m.c1) l.byFirst.push_back(m);
  if (l.byFirst.empty()) return l;
  std::vector<Merge> byAnchor = l.byFirst;  // record order kept among equal top-lefts
  std::stable_sort(byAnchor.begin(), byAnchor.end(),
                   [](const Merge& a, const Merge& b) { return key(a.r1, a.c1) < key(b.r1, b.c1); });
  for (const Merge& m : byAnchor) {
    if (!l.anchors.empty() && l.anchors.back().row == m.r1 && l.anchors.back().col == m.c1) {
      Layout::Anchor& a = l.anchors.back();
      a.rows = m.r2 - m.r1 + 1u, a.cols = m.c2 - m.c1 + 1u;  // the later area's spans
      ++a.count;
      continue;
    }
    l.anchors.push_back({m.r1, m.c1, m.r2 - m.r1 + 1u, m.c2 - m.c1 + 1u, 1});
  }
  l.byLast = l.byFirst;
  std::stable_sort(l.byFirst.begin(), l.byFirst.end(), [](const Merge& a, const Merge& b) { return a.r1 < b.r1; });
  std::stable_sort(l.byLast.begin(), l.byLast.end(), [](const Merge& a, const Merge& b) { return a.r2 < b.r2; });
  uint16_t lastCol = 0;
  for (const Merge& m : l.byFirst) lastCol = std::max(lastCol, m.c2);
  l.open.reset(lastCol);
  return l;
}

void Reader::rowsBefore(TableSink& sink, Layout& l, size_t r, core::List<core::TableCell>& row) {
  while (!l.cut && l.nextRow < r) {
    const size_t next = l.nextAnchorRow(l.nextRow);
    if (next >= r) {
      l.emptyRows += r - l.nextRow;
      l.nextRow = r;
      return;
    }
    l.emptyRows += next - l.nextRow;
    l.nextRow = next;
    emitRow(sink, l, next, nullptr, nullptr, row);
  }
}

void Reader::emitRow(TableSink& sink, Layout& l, size_t r, const Cell* first, const Cell* last,
                     core::List<core::TableCell>& row) {
  rowsBefore(sink, l, r, row);
  if (l.cut) return;
  l.nextRow = r + 1;
  l.sweepTo(r);
  // The row's records and top-lefts in column order: what is covered is
  // left out, and the row ends at its last cell with a text or a formula,
  // or a top-left.
  size_t a = l.nextAnchorRow(r) == r ? l.nextAnchor : l.anchors.size();
  const bool anyOpen = l.open.any();
  entries_.clear();
  size_t len = 0;
  for (const Cell* next = first; next != last || (a < l.anchors.size() && l.anchors[a].row == r);) {
    const uint32_t cc = next != last ? next->col : UINT32_MAX;
    const uint32_t ac = a < l.anchors.size() && l.anchors[a].row == r ? l.anchors[a].col : UINT32_MAX;
    const Cell* cell = cc <= ac ? next++ : nullptr;
    const Layout::Anchor* anchor = ac <= cc ? &l.anchors[a++] : nullptr;
    const uint32_t col = cell ? cc : ac;
    if (anyOpen && l.open.at(col) - (anchor ? anchor->count : 0) > 0) continue;
    if (anchor || !valOf(*cell).empty() || cell->formula != 0) len = col + 1;
    entries_.push_back({col, cell, anchor ? anchor->rows : 0, anchor ? anchor->cols : 0});
  }
  while (!entries_.empty() && entries_.back().col >= len) entries_.pop_back();
  if (len == 0) {
    ++l.emptyRows;
    return;
  }
  if (entries_.size() > cellBudget_ || len > positionBudget_) {
    l.cut = true;
    l.nextRow = r;
    return;
  }
  cellBudget_ -= entries_.size();
  positionBudget_ -= len;
  static const Cell kEmptyAnchor;
  for (; l.emptyRows > 0; --l.emptyRows) {
    if (sink.openRow()) {
      sink.closeRow();
    } else {
      row.clear();
      row.markFilled();
      sink.row(row);
    }
  }
  ++l.written;
  if (std::string* out = sink.openRow()) {
    // Straight to the row's text, each position once: the record there or
    // an empty cell.
    size_t at = 0;
    for (const Entry& e : entries_) {
      for (; at < e.col; ++at) out->append(at ? std::string_view(",{}") : std::string_view("{}"));
      appendCellJson(*out, e.cell ? *e.cell : kEmptyAnchor, r == 0, e.rowSpan, e.colSpan, at != 0);
      ++at;
    }
    sink.closeRow();
    return;
  }
  row.resize(len);
  for (const Entry& e : entries_) fillCell(row[e.col], e.cell ? *e.cell : kEmptyAnchor, r == 0, e.rowSpan, e.colSpan);
  sink.row(row);
}

void Reader::endTable(TableSink& sink, Layout& l, const std::string& name, core::List<core::TableCell>& row) {
  // The rows left that hold only top-lefts of merged areas.
  rowsBefore(sink, l, l.anchors.empty() ? 0 : static_cast<size_t>(l.anchors.back().row) + 1, row);
  if (l.written == 0) {
    row.resize(1);
    sink.row(row);
  }
  if (l.cut)
    warnings_.push_back(core::makeWarning(
        "warn", "parse", "工作表 " + name + " 过大，只读取了前 " + std::to_string(l.nextRow) + " 行"));
  sink.end();
}

void Reader::buildTables(TableSink& sink) {
  cellBudget_ = limits_.maxGridCells;
  positionBudget_ = limits_.maxGridPositions;
  core::List<core::TableCell> row;
  for (SheetData& sh : sheets_) {
    if (!sh.late.empty()) {
      for (const auto& [k, c] : sh.late) sh.cells.push_back(c);
      sh.late.clear();
      std::sort(sh.cells.begin(), sh.cells.end(), [](const Cell& a, const Cell& b) { return key(a) < key(b); });
    }
    Layout l = layoutOf(sh);
    sink.begin(sh.name);
    const Cell* next = sh.cells.begin();
    const Cell* last = sh.cells.end();
    while (next != last && !l.cut) {
      const Cell* first = next;
      while (next != last && next->row == first->row) ++next;
      emitRow(sink, l, first->row, first, next, row);
    }
    endTable(sink, l, sh.name, row);
    sh.cells.release();
  }
}

// The tables as model blocks.
class ModelSink : public TableSink {
 public:
  explicit ModelSink(core::Document& doc) : doc_(doc) {}
  void begin(const std::string& name) override {
    table_ = core::Table{};
    table_.style = name;
  }
  void row(core::List<core::TableCell>& cells) override {
    table_.rows.push_back(std::move(cells));
    cells = {};
  }
  void end() override { doc_.blocks.push_back(core::Block(std::move(table_))); }

 private:
  core::Document& doc_;
  core::Table table_;
};

// The tables written as document JSON row by row, as core::EncodeDocument
// writes a document of those tables (and nothing else: the reader sets no
// other field), handed out in pieces of about Parser::kJsonPiece (a small
// buffer, written again and again, faults in few fresh pages). The row's
// cells are kept for the next row, so their storage is reused.
class JsonSink : public TableSink {
 public:
  explicit JsonSink(const std::function<void(std::string_view)>& write) : write_(write) {
    out_.reserve(kPiece + (kPiece >> 2));
    out_ += "{\"meta\":{\"title\":\"\"},\"blocks\":";
  }
  void begin(const std::string& name) override {
    out_ += tables_++ ? ",{\"rows\":[" : "[{\"rows\":[";
    name_ = name;
    rows_ = 0;
  }
  std::string* openRow() override {
    if (rows_++) out_ += ',';
    out_ += '[';
    return &out_;
  }
  void closeRow() override {
    out_ += ']';
    if (out_.size() >= kPiece) flush();
  }
  void row(core::List<core::TableCell>& cells) override {
    if (rows_++) out_ += ',';
    out_ += '[';
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out_ += ',';
      core::TableCell& c = cells[i];
      out_ += core::EncodeCell(c);
      if (!c.inlines.empty() || c.rowSpan || c.colSpan || c.isHeader || !c.formula.empty()) {
        std::vector<core::Inline> keep = std::move(c.inlines);
        keep.clear();
        c = core::TableCell{};
        c.inlines = std::move(keep);
      }
    }
    out_ += ']';
    if (out_.size() >= kPiece) flush();
  }
  void end() override {
    out_ += ']';
    if (!name_.empty()) {
      out_ += ",\"style\":";
      core::AppendJsonString(out_, name_);
    }
    out_ += '}';
  }
  void finish() {
    out_ += tables_ ? "]}" : "[]}";
    flush();
  }

 private:
  static constexpr size_t kPiece = Parser::kJsonPiece;
  void flush() {
    if (!out_.empty()) write_(out_);
    out_.clear();
  }
  const std::function<void(std::string_view)>& write_;
  std::string out_, name_;
  size_t tables_ = 0, rows_ = 0;
};

// The workbook stream of an .xls file, read in windows, or the error.
Result<ole::StreamRanges> workbookStream(const ole::CompoundFile& cf) {
  // The root storage's own stream: an embedded object's workbook sits in a
  // storage below it and is never taken.
  for (const char* name : {"Workbook", "Book"}) {
    const ole::Entry* e = cf.Find(name);
    if (!e || e->isStorage) continue;
    // Sizes past the file's and broken block chains are refused here.
    auto stream = cf.OpenRanges(e->name);
    if (!stream.ok()) return makeError("open ole container: " + stream.error());
    if (stream->size() > 0) return std::move(*stream);
  }
  if (cf.Find("EncryptedPackage")) return makeError(std::string(kEncryptedError));
  return makeError("missing Workbook stream");
}

// Whether the globals hold a FILEPASS record (it comes right after their
// BOF): the rest of the stream is then encrypted.
bool declaresEncryption(RecordWalk walk) {
  Record r;
  for (int i = 0; i < 16 && walk.next(r); ++i) {
    if (r.type == kFilePass) return true;
    if (r.type == kEof) break;
  }
  return false;
}

}  // namespace

ParseResult readWorkbookStream(std::string_view stream, XlsLimits limits) {
  ParseResult out;
  out.document.blocks.markFilled();
  ModelSink sink(out.document);
  RecordWalk walk(stream);
  out.warnings = Reader(limits).read(walk, sink);
  return out;
}

Result<ParseResult> readXls(std::string_view bytes, XlsLimits limits) {
  auto cf = ole::CompoundFile::Open(bytes);
  if (!cf.ok()) return makeError("open ole container: " + cf.error());
  auto stream = workbookStream(*cf);
  if (!stream.ok()) return stream.takeError();
  if (declaresEncryption(RecordWalk(*stream, bytes))) return makeError(std::string(kEncryptedError));
  ParseResult out;
  out.document.blocks.markFilled();
  ModelSink sink(out.document);
  RecordWalk walk(*stream, bytes);
  out.warnings = Reader(limits).read(walk, sink);
  return out;
}

Result<std::vector<core::Warning>> writeXlsJson(std::string_view bytes,
                                                const std::function<void(std::string_view)>& write,
                                                XlsLimits limits) {
  auto cf = ole::CompoundFile::Open(bytes);
  if (!cf.ok()) return makeError("open ole container: " + cf.error());
  auto stream = workbookStream(*cf);
  if (!stream.ok()) return stream.takeError();
  if (declaresEncryption(RecordWalk(*stream, bytes))) return makeError(std::string(kEncryptedError));
  JsonSink sink(write);
  std::vector<core::Warning> warnings;
  Reader planned(limits);
  RecordWalk first(*stream, bytes);
  if (planned.plan(first)) {
    RecordWalk second(*stream, bytes);
    warnings = planned.stream(second, sink);
  } else {
    RecordWalk walk(*stream, bytes);
    warnings = Reader(limits).read(walk, sink);
  }
  sink.finish();
  return warnings;
}

}  // namespace quillmere::parser::xls
