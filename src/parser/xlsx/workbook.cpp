#include "parser/xlsx/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/cancel.h"
#include "base/files.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/picture_size.h"
#include "core/json.h"
#include "ole/compound.h"
#include "parser/parser.h"
#include "parser/xlsx/book.h"
#include "parser/xlsx/cellformat.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/unkept.h"
#include "parser/xlsx/workbook_json.h"
#include "parser/xlsx/writer.h"

namespace quillmere::parser::xlsx {

// --- the pieces ---------------------------------------------------------------

bool isCellRangeRef(std::string_view t) {
  if (t.find('!') != std::string_view::npos) return true;
  auto cellName = [](std::string_view s) {
    size_t i = 0;
    if (i < s.size() && s[i] == '$') ++i;
    size_t l = i;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) ++i;
    if (i - l < 1 || i - l > 3) return false;
    if (i < s.size() && s[i] == '$') ++i;
    size_t d = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > d && i == s.size();
  };
  auto colon = t.find(':');
  if (colon == std::string_view::npos) return cellName(t);
  return cellName(t.substr(0, colon)) && cellName(t.substr(colon + 1));
}

std::optional<std::string> listSource(std::string_view formula1, const std::vector<DefinedName>& names) {
  std::string_view t = base::trimAscii(formula1);
  if (!t.empty() && t[0] == '=') t = base::trimAscii(t.substr(1));
  if (t.empty() || t[0] == '"') return std::nullopt;
  bool source = isCellRangeRef(t) || t.find('(') != std::string_view::npos;
  for (size_t i = 0; i < names.size() && !source; ++i) source = base::equalsFoldAscii(names[i].name, t);
  if (!source) return std::nullopt;
  return std::string(t);
}

std::optional<std::string> literalList(std::string_view formula1) {
  std::string_view t = base::trimAscii(formula1);
  if (!t.empty() && t[0] == '=') t.remove_prefix(1);
  t = base::trimAscii(t);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
    t = t.substr(1, t.size() - 2);
  } else if (isCellRangeRef(t)) {
    return std::nullopt;
  }
  t = base::trimAscii(t);
  if (t.empty() || t == "\"\"") return std::nullopt;
  return std::string(t);
}

void expandSqref(std::string_view sqref, uint32_t rows, uint32_t cols,
                 const std::function<bool(uint32_t, uint32_t)>& cell) {
  size_t i = 0;
  while (i < sqref.size()) {
    while (i < sqref.size() && (sqref[i] == ' ' || sqref[i] == '\t' || sqref[i] == '\n' || sqref[i] == '\r')) ++i;
    size_t j = i;
    while (j < sqref.size() && !(sqref[j] == ' ' || sqref[j] == '\t' || sqref[j] == '\n' || sqref[j] == '\r')) ++j;
    std::string_view part = sqref.substr(i, j - i);
    i = j;
    if (part.empty()) continue;
    auto range = parseRange(part);
    if (!range || range->first.row - 1 >= rows || range->first.col - 1 >= cols) continue;
    for (uint32_t r = range->first.row - 1; r < range->last.row && r < rows; ++r)
      for (uint32_t c = range->first.col - 1; c < range->last.col && c < cols; ++c)
        if (!cell(r, c)) return;
  }
}

long long widthPixels(double w) { return std::llround(w * 7 + 5); }

std::optional<std::string> freezeName(const Pane& pane) {
  if (pane.state != "frozen") return std::nullopt;
  double x = std::trunc(pane.xSplit), y = std::trunc(pane.ySplit);
  if (!(x > 0 || y > 0) || x < 0 || y < 0 || x >= kMaxColumns || y >= kMaxRows) return std::nullopt;
  return cellName(static_cast<uint32_t>(x) + 1, static_cast<uint32_t>(y) + 1);
}

namespace {

long long emuToPixels(int64_t emu) { return std::llround(static_cast<double>(emu) / kEmuPerPixel); }

constexpr double kPixelsPerPoint = 96.0 / 72.0;

}  // namespace

SheetGeometry::SheetGeometry(const SheetIndex& index) : index_(index), left_(kMaxColumns + 1) {
  for (uint32_t c = 0; c < kMaxColumns; ++c)
    left_[c + 1] = left_[c] + static_cast<double>(widthPixels(index.columnWidth(c)));
}

double SheetGeometry::columnsWidth(int64_t from0, int64_t to0) const {
  auto edge = [&](int64_t c) { return left_[static_cast<size_t>(std::clamp<int64_t>(c, 0, kMaxColumns))]; };
  return to0 > from0 ? edge(to0) - edge(from0) : 0;
}

double SheetGeometry::rowsHeight(int64_t from0, int64_t to0) const {
  auto clamp = [](int64_t r) { return static_cast<uint32_t>(std::clamp<int64_t>(r, 0, kMaxRows)); };
  return index_.rowsHeight(clamp(from0), clamp(to0)) * kPixelsPerPoint;
}

uint32_t SheetGeometry::columnAt(double x) const {
  auto it = std::upper_bound(left_.begin(), left_.end(), x);
  if (it == left_.begin()) return 0;
  return static_cast<uint32_t>(std::min<ptrdiff_t>(it - left_.begin() - 1, kMaxColumns - 1));
}

uint32_t SheetGeometry::rowAt(double y) const { return index_.rowAtPoints(y / kPixelsPerPoint); }

ShownSize shownPictureSize(const DrawingPicture& pic, const SheetGeometry& geometry, std::string_view bytes) {
  ShownSize s;
  if (pic.kind != AnchorKind::TwoCell && pic.extCx > 0 && pic.extCy > 0) {
    s = {emuToPixels(pic.extCx), emuToPixels(pic.extCy)};
  } else if (pic.xfrmCx > 0 && pic.xfrmCy > 0) {
    s = {emuToPixels(pic.xfrmCx), emuToPixels(pic.xfrmCy)};
  } else if (pic.kind == AnchorKind::TwoCell) {
    const auto& f = pic.from;
    const auto& t = pic.to;
    const double w = geometry.columnsWidth(f.col, t.col) + (static_cast<double>(t.colOff) - f.colOff) / kEmuPerPixel;
    const double h = geometry.rowsHeight(f.row, t.row) + (static_cast<double>(t.rowOff) - f.rowOff) / kEmuPerPixel;
    if (w >= 1 && h >= 1 && w < 1e9 && h < 1e9) s = {std::llround(w), std::llround(h)};
  }
  if (s.width <= 0 || s.height <= 0) {
    s = {};
    if (auto own = base::pictureHeaderSize(bytes)) s = {own->width, own->height};
  }
  return s;
}

// --- ReadXLSX -------------------------------------------------------------------

namespace {

// Cells and merge areas past these are left out (and logged): a sheet or a
// workbook this large would not fit the page anyway.
constexpr size_t kMaxWorkbookCells = 10'000'000;
constexpr size_t kMaxAddedCells = 2'000'000;  // per sheet, by merges and lists
// Positions visited for merges and lists per sheet, repeats counted: many
// areas over the same cells add nothing but would cost each time.
constexpr uint64_t kMaxAreaVisits = 8'000'000;
constexpr uint32_t kMaxWidthColumns = 256;
// Sheets read and measured are kept until they are written, up to this many
// cells in all; those past it are read again when their turn comes.
constexpr size_t kMaxHeldCells = 6'000'000;
// Pieces handed to a sink: large enough to cost little per call, small
// enough to stay in the cache and never to need fresh memory.
constexpr size_t kSinkPiece = 256 * 1024;

void appendBool(std::string& out, std::string_view key, bool v) {
  out += ",\"";
  out += key;
  out += "\":";
  out += v ? "true" : "false";
}

void appendText(std::string& out, std::string_view key, std::string_view v) {
  out += ",\"";
  out += key;
  out += "\":";
  core::AppendJsonString(out, v);
}

// Where JSON goes: appended to a text, or only counted, so a sheet's exact
// size is known before any of it is written or handed on.
struct TextOut {
  std::string& s;
  void put(char c) { s += c; }
  void put(std::string_view v) { s.append(v); }
  void str(std::string_view v) { core::AppendJsonString(s, v); }
  void base64(std::string_view b) { base::base64Append(s, b); }
};

struct CountOut {
  size_t n = 0;
  void put(char) { ++n; }
  void put(std::string_view v) { n += v.size(); }
  void str(std::string_view v) { n += core::JsonStringLength(v); }
  void base64(std::string_view b) { n += (b.size() + 2) / 3 * 4; }
};

template <class Out>
void putNumber(Out& o, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  o.put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

template <class Out>
void putKey(Out& o, uint64_t key) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(key >> 16));
  *r.ptr++ = '-';
  r = std::to_chars(r.ptr, buf + sizeof buf, static_cast<uint32_t>(key & 0xFFFF));
  o.put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// The JSON of a cell format, split where the merge keys go.
struct Fragments {
  CellFormat format;
  std::string before;  // "bold" .. "borderColor", with a leading comma
  std::string after;   // "valign", "wrap", "fmt"
  std::string code;    // "fmtCode", after the list and the stored value
};

Fragments makeFragments(CellFormat f) {
  Fragments fr;
  std::string& a = fr.before;
  appendBool(a, "bold", f.bold);
  appendBool(a, "italic", f.italic);
  appendBool(a, "under", f.under);
  appendBool(a, "strike", f.strike);
  appendText(a, "color", f.color);
  appendText(a, "bg", f.bg);
  appendText(a, "align", f.align);
  a += ",\"fontSize\":";
  core::AppendFloat(a, f.fontSize);
  appendText(a, "fontFamily", f.fontFamily);
  appendText(a, "border", f.border);
  appendText(a, "borderColor", f.borderColor);
  if (!f.valign.empty()) appendText(fr.after, "valign", f.valign);
  if (f.wrap) appendBool(fr.after, "wrap", true);
  if (f.fmt && !f.fmt->empty()) appendText(fr.after, "fmt", *f.fmt);
  if (!f.fmtCode.empty()) appendText(fr.code, "fmtCode", f.fmtCode);
  fr.format = std::move(f);
  return fr;
}

// Formats by cell-format index, built on first use; the last entry stands
// for indexes without a record.
class FormatCache {
 public:
  FormatCache(const StyleSheet& styles, const StyleContext& ctx)
      : styles_(styles), ctx_(ctx), cache_(styles.cellXfs.size() + 1) {}
  const Fragments& at(uint32_t xf) {
    size_t i = xf < styles_.cellXfs.size() ? xf : styles_.cellXfs.size();
    auto& slot = cache_[i];
    if (!slot) slot = std::make_unique<Fragments>(makeFragments(resolveCellFormat(styles_, ctx_, static_cast<uint32_t>(i))));
    return *slot;
  }
  const Fragments& none() { return at(static_cast<uint32_t>(styles_.cellXfs.size())); }

 private:
  const StyleSheet& styles_;
  const StyleContext& ctx_;
  std::vector<std::unique_ptr<Fragments>> cache_;
};

uint64_t keyOf(uint32_t row0, uint32_t col0) { return (uint64_t(row0) << 16) | col0; }

// The value a cell stores and its type ('n', 's', 'b', 'e'), handed over
// beside the display text where the text and the token would not give them
// back to the writer (which stores a text that reads as a number as that
// number, and any other text as text): the number behind a formatted text,
// a text that reads as a number, a boolean, an error. A formula's cached
// text, boolean or error always comes so. Type 0: nothing to hand over.
struct Stored {
  std::string_view text;
  char type = 0;
  char number[32];  // the shortest text of a stored number
};

void storedOf(Stored& out, const Cell& c, const Sheet& sheet, const SharedStrings& sst, std::string_view text,
              const CellFormat& format) {
  out.type = 0;
  const std::string_view token = format.fmt ? std::string_view(*format.fmt) : std::string_view();
  switch (c.type) {
    case CellType::Number: {
      auto n = numericValue(text, token);
      if (n && *n == c.number) return;
      const std::string s = shortestNumber(c.number);
      const size_t len = std::min(s.size(), sizeof out.number);
      std::copy_n(s.data(), len, out.number);
      out.text = std::string_view(out.number, len);
      out.type = 'n';
      return;
    }
    case CellType::Bool:
      out.text = c.number != 0 ? "1" : "0";
      out.type = 'b';
      return;
    case CellType::Error:
      out.text = sheet.textOf(c.text);
      out.type = 'e';
      return;
    case CellType::String:
    case CellType::SharedString: {
      const std::string_view raw = c.type == CellType::SharedString ? sst.at(c.sst) : sheet.textOf(c.text);
      if (!c.hasFormula() && raw == text && !numericValue(text, token) && (text.empty() || text[0] != '='))
        return;
      out.text = raw;
      out.type = 's';
      return;
    }
    default:
      return;
  }
}

// What merges and lists add to a position.
struct Added {
  enum class Base : uint8_t { Stored, Hidden, NewStyled, NewPlain } base = Base::NewPlain;
  uint32_t style = 0;      // NewStyled
  uint64_t hiddenBy = 0;   // Hidden
  uint32_t rowSpan = 0, colSpan = 0;
  int32_t valid = -1;      // index into the sheet's list texts
  int32_t source = -1;     // index into the sheet's list sources (a range or formula)
};

// A sheet read and measured: everything its JSON is made of, and the exact
// size of that JSON. Without `sheet` (not readable, past the workbook's cell
// cap) it is written empty; a plan whose sheet was let go (`dropped`) is
// made again, the same, when it is written.
struct SheetPlan {
  std::unique_ptr<Sheet> sheet;
  std::unique_ptr<SheetIndex> idx;
  std::vector<bool> kept;  // by cell: written as a cell of its own
  std::unordered_map<uint64_t, Added> added;
  std::vector<uint64_t> addedKeys;  // in order
  std::vector<std::string> lists;
  std::vector<std::string> sources;
  size_t keptValidations = 0;  // of the sheet's validations, those its cells carry
  std::vector<TableDef> tables;
  uint32_t rows = 0, cols = 0;
  std::vector<SheetPicture> pictures;
  bool picturesRead = false;
  bool dropped = false;
  size_t size = 0;

  void release() {
    idx.reset();
    sheet.reset();
    std::vector<bool>().swap(kept);
    std::unordered_map<uint64_t, Added>().swap(added);
    std::vector<uint64_t>().swap(addedKeys);
    std::vector<std::string>().swap(lists);
    std::vector<std::string>().swap(sources);
    std::vector<TableDef>().swap(tables);
  }
};

class WorkbookWriter {
 public:
  WorkbookWriter(Workbook& wb, FormatCache& formats) : wb_(wb), formats_(formats) {}

  // Plans sheet `index` from what was read of it and measures it
  // (`plan.size`); a sheet that could not be read is planned empty.
  void plan(size_t index, SheetPlan& plan, Result<Sheet> read) {
    const SheetEntry& entry = wb_.sheets()[index];
    if (!read.ok()) {
      plan.size = measure([&](CountOut& o) { writeEmpty(o, entry); });
      return;
    }
    plan.sheet = std::make_unique<Sheet>(std::move(read).value());
    const Sheet& sheet = *plan.sheet;
    plan.idx = std::make_unique<SheetIndex>(sheet);
    const SheetIndex& idx = *plan.idx;
    uint32_t maxRow = 0, maxCol = 0;
    auto raise = [&](uint32_t r, uint32_t c) {
      maxRow = std::max(maxRow, r);
      maxCol = std::max(maxCol, c);
    };

    // Cells with text, and formula cells without one (files from generators
    // carry no cached results, and often no used range), each measured as it is written when nothing is added to it. Their texts
    // are made again when written: fresh memory is what a large sheet costs
    // most, so nothing per cell is kept but one bit.
    auto& kept = plan.kept;
    kept.assign(sheet.cells.size(), false);
    size_t written = 0;
    CountOut cells;
    for (uint32_t ci : idx.order()) {
      const Cell& c = sheet.cells[ci];
      const Fragments& fr = formats_.at(styleOf(idx, c));
      const std::string_view text = cellText(c, sheet, wb_.sharedStrings(), fr.format, wb_.date1904(), true, text_);
      if (text.empty() && !c.hasFormula()) {
        // A value its format hides (";;;") is still the cell's.
        storedOf(stored_, c, sheet, wb_.sharedStrings(), text, fr.format);
        if (stored_.type == 0) continue;
      }
      kept[ci] = true;
      ++written;
      writeCell(cells, plan, c.key(), &c, text, fr, nullptr);
      raise(c.row, c.col);
    }
    auto storedAt = [&](uint64_t key) -> const Cell* {
      const Cell* c = idx.cellAt(static_cast<uint32_t>(key >> 16), static_cast<uint32_t>(key & 0xFFFF));
      return c && kept[static_cast<size_t>(c - sheet.cells.data())] ? c : nullptr;
    };

    // Merged areas, in the part's order.
    auto& added = plan.added;
    uint64_t visits = 0;
    for (const std::string& ref : sheet.merges) {
      auto colon = ref.find(':');
      if (colon == std::string::npos) continue;
      auto a = parseCellName(std::string_view(ref).substr(0, colon));
      auto b = parseCellName(std::string_view(ref).substr(colon + 1));
      if (!a || !b) continue;
      const uint32_t r0 = std::min(a->row, b->row) - 1, c0 = std::min(a->col, b->col) - 1;
      const uint32_t r1 = std::max(a->row, b->row) - 1, c1 = std::max(a->col, b->col) - 1;
      const uint64_t area = uint64_t(r1 - r0 + 1) * (c1 - c0 + 1);
      if (added.size() + area > kMaxAddedCells || visits + area > kMaxAreaVisits) {
        base::logWarn("merged area too large, passed over", {{"sheet", entry.name}, {"ref", ref}});
        continue;
      }
      visits += area;
      const uint64_t anchor = keyOf(r0, c0);
      auto it = added.find(anchor);
      if (it == added.end()) {
        Added ad;
        if (storedAt(anchor)) {
          ad.base = Added::Base::Stored;
        } else {
          ad.base = Added::Base::NewStyled;
          ad.style = idx.styleAt(r0, c0);
        }
        it = added.emplace(anchor, ad).first;
      }
      it->second.rowSpan = r1 - r0 + 1;
      it->second.colSpan = c1 - c0 + 1;
      for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t c = c0; c <= c1; ++c) {
          if (r == r0 && c == c0) continue;
          Added h;
          h.base = Added::Base::Hidden;
          h.hiddenBy = anchor;
          added[keyOf(r, c)] = h;
        }
      raise(r1, c1);
    }
    plan.rows = maxRow + 3;
    plan.cols = maxCol + 3;

    // Drop-down lists: their items, or the range or formula that gives them.
    plan.keptValidations = 0;
    for (const Validation& v : sheet.validations) {
      if (!base::equalsFoldAscii(v.type, "list")) continue;
      int32_t li = -1, si = -1;
      if (auto source = listSource(v.formula1, wb_.names())) {
        plan.sources.push_back(std::move(*source));
        si = static_cast<int32_t>(plan.sources.size() - 1);
      } else if (auto list = literalList(v.formula1)) {
        plan.lists.push_back(std::move(*list));
        li = static_cast<int32_t>(plan.lists.size() - 1);
      } else {
        continue;
      }
      ++plan.keptValidations;
      expandSqref(v.sqref, plan.rows, plan.cols, [&](uint32_t r, uint32_t c) {
        if (++visits > kMaxAreaVisits) {
          base::logWarn("validation areas too large, cut short", {{"sheet", entry.name}, {"sqref", v.sqref}});
          return false;
        }
        const uint64_t key = keyOf(r, c);
        auto it = added.find(key);
        if (it == added.end()) {
          if (added.size() >= kMaxAddedCells) {
            base::logWarn("validation area too large, cut short", {{"sheet", entry.name}, {"sqref", v.sqref}});
            return false;
          }
          Added ad;
          ad.base = storedAt(key) ? Added::Base::Stored : Added::Base::NewPlain;
          it = added.emplace(key, ad).first;
        }
        it->second.valid = li;
        it->second.source = si;
        return true;
      });
    }

    // What merges and lists change: a stored cell they reach is written as
    // they leave it (covered text is dropped), a position without one is new.
    plan.addedKeys.reserve(added.size());
    for (const auto& [k, _] : added) plan.addedKeys.push_back(k);
    std::sort(plan.addedKeys.begin(), plan.addedKeys.end());
    CountOut less;
    for (uint64_t k : plan.addedKeys) {
      const Added& ad = added.at(k);
      const Cell* c = storedAt(k);
      if (c) {
        const Fragments& fr = formats_.at(styleOf(idx, *c));
        writeCell(less, plan, k, c, cellText(*c, sheet, wb_.sharedStrings(), fr.format, wb_.date1904(), true, text_),
                  fr, nullptr);
      } else {
        ++written;
      }
      writeAt(cells, plan, k, ad.base == Added::Base::Stored ? c : nullptr, &ad);
    }

    if (!plan.picturesRead) {
      plan.pictures = wb_.pictures(index, sheet);
      plan.picturesRead = true;
    }
    plan.tables = wb_.tables(index, sheet);
    plan.size = cells.n - less.n + (written > 0 ? written - 1 : 0) +
                measure([&](CountOut& o) {
                  writeHead(o, entry, plan);
                  writeTail(o, entry, plan);
                });
  }

  // Writes a sheet as it was planned, handing `out` to `flush` whenever a
  // piece is full; false when the flush refuses more.
  template <class Flush>
  bool write(size_t index, const SheetPlan& plan, std::string& out, const Flush& flush) {
    const SheetEntry& entry = wb_.sheets()[index];
    TextOut o{out};
    if (!plan.sheet) {
      writeEmpty(o, entry);
      return true;
    }
    const Sheet& sheet = *plan.sheet;
    writeHead(o, entry, plan);
    const auto& order = plan.idx->order();
    const auto& keys = plan.addedKeys;
    bool first = true;
    size_t si = 0, ai = 0;
    auto nextKept = [&] {
      while (si < order.size() && !plan.kept[order[si]]) ++si;
    };
    nextKept();
    while (si < order.size() || ai < keys.size()) {
      const uint64_t sk = si < order.size() ? sheet.cells[order[si]].key() : UINT64_MAX;
      const uint64_t ak = ai < keys.size() ? keys[ai] : UINT64_MAX;
      const uint64_t key = std::min(sk, ak);
      const Cell* c = nullptr;
      if (sk == key) {
        c = &sheet.cells[order[si++]];
        nextKept();
      }
      const Added* ad = ak == key ? &plan.added.at(keys[ai++]) : nullptr;
      if (!first) o.put(',');
      first = false;
      writeAt(o, plan, key, ad && ad->base != Added::Base::Stored ? nullptr : c, ad);
      if (out.size() >= kSinkPiece && !flush()) return false;
    }
    writeTail(o, entry, plan);
    return true;
  }

 private:
  template <class F>
  static size_t measure(const F& f) {
    CountOut o;
    f(o);
    return o.n;
  }

  static uint32_t styleOf(const SheetIndex& idx, const Cell& c) {
    return c.hasOwnStyle() ? c.style : idx.inheritedStyle(c.row, c.col);
  }

  // A cell as written at `key`: `c` the stored cell there (or nullptr), `ad`
  // what merges and lists add (or nullptr).
  template <class Out>
  void writeAt(Out& o, const SheetPlan& plan, uint64_t key, const Cell* c, const Added* ad) {
    const Fragments* fr = &formats_.none();
    std::string_view text;
    if (c) {
      fr = &formats_.at(styleOf(*plan.idx, *c));
      text = cellText(*c, *plan.sheet, wb_.sharedStrings(), fr->format, wb_.date1904(), true, text_);
    } else if (ad && ad->base == Added::Base::NewStyled) {
      fr = &formats_.at(ad->style);
    }
    writeCell(o, plan, key, c, text, *fr, ad);
  }

  template <class Out>
  void writeCell(Out& o, const SheetPlan& plan, uint64_t key, const Cell* c, std::string_view text,
                 const Fragments& fr, const Added* ad) {
    const Sheet& sheet = *plan.sheet;
    o.put('"');
    putKey(o, key);
    o.put("\":{\"value\":");
    if (c) {
      o.str(text);
      if (c->hasFormula()) {
        o.put(",\"formula\":");
        o.str(sheet.formulaOf(*c));
      }
    } else {
      o.put("\"\"");
    }
    o.put(fr.before);
    if (ad && ad->rowSpan > 0) {
      o.put(",\"mergeRange\":{\"rowSpan\":");
      putNumber(o, ad->rowSpan);
      o.put(",\"colSpan\":");
      putNumber(o, ad->colSpan);
      o.put('}');
    }
    if (ad && ad->base == Added::Base::Hidden) {
      o.put(",\"hiddenBy\":\"");
      putKey(o, ad->hiddenBy);
      o.put('"');
    }
    o.put(fr.after);
    if (ad && ad->valid >= 0) {
      o.put(",\"valid\":");
      o.str(plan.lists[static_cast<size_t>(ad->valid)]);
    }
    if (c) {
      storedOf(stored_, *c, sheet, wb_.sharedStrings(), text, fr.format);
      if (stored_.type) {
        o.put(",\"stored\":");
        o.str(stored_.text);
        o.put(",\"storedType\":\"");
        o.put(stored_.type);
        o.put('"');
      }
    }
    o.put(fr.code);
    if (ad && ad->source >= 0) {
      o.put(",\"validSource\":");
      o.str(plan.sources[static_cast<size_t>(ad->source)]);
    }
    o.put('}');
  }

  template <class Out>
  static void writeEmpty(Out& o, const SheetEntry& e) {
    o.put("{\"name\":");
    o.str(e.name);
    o.put(",\"rows\":0,\"cols\":0,\"cells\":{}");
    writeState(o, e);
    o.put('}');
  }

  template <class Out>
  static void writeHead(Out& o, const SheetEntry& e, const SheetPlan& plan) {
    o.put("{\"name\":");
    o.str(e.name);
    o.put(",\"rows\":");
    putNumber(o, plan.rows);
    o.put(",\"cols\":");
    putNumber(o, plan.cols);
    o.put(",\"cells\":{");
  }

  // What follows the cells.
  template <class Out>
  static void writeTail(Out& o, const SheetEntry& e, const SheetPlan& plan) {
    o.put('}');
    writeExtras(o, plan);
    writeState(o, e);
    writeHidden(o, *plan.sheet);
    writeTables(o, plan.tables);
    o.put('}');
  }

  // The plain tables, which a save writes back.
  template <class Out>
  static void writeTables(Out& o, const std::vector<TableDef>& tables) {
    bool any = false;
    for (const TableDef& t : tables) {
      if (!t.keepable) continue;
      o.put(any ? ",{\"name\":" : ",\"tables\":[{\"name\":");
      any = true;
      o.str(t.name);
      o.put(",\"ref\":");
      o.str(t.ref);
      o.put(",\"columns\":[");
      for (size_t i = 0; i < t.columns.size(); ++i) {
        if (i) o.put(',');
        o.str(t.columns[i]);
      }
      o.put("]}");
    }
    if (any) o.put(']');
  }

  // A sheet that is not shown, after the keys the page reads.
  template <class Out>
  static void writeState(Out& o, const SheetEntry& e) {
    if (e.state == "hidden" || e.state == "veryHidden") {
      o.put(",\"state\":");
      o.str(e.state);
    }
  }

  // Hidden rows and columns as 0-based [first, last] ranges in order.
  template <class Out>
  static void writeHidden(Out& o, const Sheet& sheet) {
    std::vector<std::pair<uint32_t, uint32_t>> rows, cols;
    for (const RowInfo& r : sheet.rows)
      if (r.hidden) rows.emplace_back(r.row, r.row);
    for (const ColInfo& c : sheet.cols)
      if (c.hidden && c.min <= kMaxColumns) cols.emplace_back(c.min - 1, std::min(c.max, kMaxColumns) - 1);
    auto write = [&](std::string_view key, std::vector<std::pair<uint32_t, uint32_t>>& r) {
      if (r.empty()) return;
      std::sort(r.begin(), r.end());
      o.put(",\"");
      o.put(key);
      o.put("\":[");
      size_t n = 0;
      for (size_t i = 0; i < r.size(); ++i) {
        if (n > 0 && uint64_t(r[n - 1].second) + 1 >= r[i].first) r[n - 1].second = std::max(r[n - 1].second, r[i].second);
        else r[n++] = r[i];
      }
      for (size_t i = 0; i < n; ++i) {
        o.put(i ? ",[" : "[");
        putNumber(o, r[i].first);
        o.put(',');
        putNumber(o, r[i].second);
        o.put(']');
      }
      o.put(']');
    };
    write("hiddenRows", rows);
    write("hiddenCols", cols);
  }

  template <class Out>
  static void writeExtras(Out& o, const SheetPlan& plan) {
    const Sheet& sheet = *plan.sheet;
    const SheetIndex& idx = *plan.idx;
    const uint32_t cols = plan.cols;
    // Column widths against the first column right of the grid.
    double def = idx.columnWidth(cols);
    if (def <= 0) def = 8.43;
    bool any = false;
    for (uint32_t i = 0; i + 2 <= cols && i < kMaxWidthColumns; ++i) {
      double w = idx.columnWidth(i);
      if (w <= 0 || std::fabs(w - def) < 0.01) continue;
      long long px = widthPixels(w);
      if (px < 20 || px > 2000) continue;
      o.put(any ? "," : ",\"colWidths\":{");
      any = true;
      o.put('"');
      putNumber(o, i);
      o.put("\":");
      putNumber(o, px);
    }
    if (any) o.put('}');

    if (sheet.pane)
      if (auto name = freezeName(*sheet.pane)) {
        o.put(",\"freeze\":");
        o.str(*name);
      }

    std::optional<SheetGeometry> geometry;
    if (!plan.pictures.empty()) geometry.emplace(idx);
    bool anyPic = false;
    for (const auto& p : plan.pictures) {
      int64_t row = p.placement.from.row, col = p.placement.from.col;
      if (p.placement.kind == AnchorKind::Absolute) {
        // The cell under the picture's position.
        col = geometry->columnAt(static_cast<double>(p.placement.posX) / kEmuPerPixel);
        row = geometry->rowAt(static_cast<double>(p.placement.posY) / kEmuPerPixel);
      }
      if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxColumns) continue;
      ShownSize size = shownPictureSize(p.placement, *geometry, p.bytes);
      o.put(anyPic ? ",{\"row\":" : ",\"images\":[{\"row\":");
      anyPic = true;
      putNumber(o, row);
      o.put(",\"col\":");
      putNumber(o, col);
      o.put(",\"base64\":\"");
      o.base64(p.bytes);
      o.put("\",\"ext\":");
      o.str(p.ext);
      o.put(",\"width\":");
      putNumber(o, size.width);
      o.put(",\"height\":");
      putNumber(o, size.height);
      o.put('}');
    }
    if (anyPic) o.put(']');
  }

  Workbook& wb_;
  FormatCache& formats_;
  std::string text_;  // scratch for cell texts
  Stored stored_;
};

// What follows the sheets: the defined names and the texts of what a save
// cannot keep, each when there is any, and the root's end.
std::string workbookTail(const Workbook& wb, const std::vector<std::string>& unkept) {
  std::string out = "]";
  if (!wb.names().empty()) {
    out += ",\"names\":[";
    bool first = true;
    for (const DefinedName& n : wb.names()) {
      out += first ? "{\"name\":" : ",{\"name\":";
      first = false;
      core::AppendJsonString(out, n.name);
      out += ",\"formula\":";
      core::AppendJsonString(out, n.formula);
      if (!n.sheet.empty()) appendText(out, "sheet", n.sheet);
      if (n.hidden) appendBool(out, "hidden", true);
      out += '}';
    }
    out += ']';
  }
  if (!unkept.empty()) {
    out += ",\"unkept\":[";
    for (size_t i = 0; i < unkept.size(); ++i) {
      if (i) out += ',';
      core::AppendJsonString(out, unkept[i]);
    }
    out += ']';
  }
  out += '}';
  return out;
}

std::string tooLarge(size_t maxJson) {
  return "marshal: workbook JSON larger than " + std::to_string(maxJson) + " bytes";
}

// The workbook JSON into `out`, or through `sink` when there is one. Every
// sheet is read and measured before the first byte, so the cap refuses a
// workbook before any of it is handed on, and the text is reserved once.
Status emitWorkbook(Workbook& wb, const ReadLimits& limits, std::string& out, const JsonSink* sink) {
  FormatCache formats(wb.styles(), wb.styleContext());
  WorkbookWriter writer(wb, formats);
  const auto& sheets = wb.sheets();
  std::vector<SheetPlan> plans(sheets.size());
  constexpr std::string_view kOpen = "{\"sheets\":[";
  size_t total = kOpen.size() + (sheets.empty() ? 0 : sheets.size() - 1);
  UnkeptTally unkept;
  size_t cellsSoFar = 0, held = 0;
  auto readSheet = [&](size_t i) -> Result<Sheet> {
    auto sheet = wb.readSheet(i);
    if (!sheet.ok() && sheet.error() != base::kGivenUp)
      base::logWarn("sheet not readable", {{"sheet", sheets[i].name}, {"error", sheet.error()}});
    return sheet;
  };
  for (size_t i = 0; i < sheets.size(); ++i) {
    auto sheet = readSheet(i);
    if (!sheet.ok() && sheet.error() == base::kGivenUp) return sheet.takeError();
    if (sheet.ok()) {
      cellsSoFar += sheet->cells.size();
      if (cellsSoFar > kMaxWorkbookCells) {
        base::logWarn("sheet not read: the workbook holds too many cells",
                      {{"sheet", sheets[i].name}, {"limit", static_cast<long long>(kMaxWorkbookCells)}});
        sheet = makeError("too many cells");
      }
    }
    const size_t cells = sheet.ok() ? sheet->cells.size() : 0;
    SheetPlan& plan = plans[i];
    writer.plan(i, plan, std::move(sheet));
    if (plan.sheet) unkept.addSheet(*plan.sheet, plan.keptValidations, plan.tables);
    total += plan.size;
    if (total > limits.maxJson) return makeError(tooLarge(limits.maxJson));
    if (plan.sheet && i + 1 < sheets.size() && held + cells > kMaxHeldCells) {
      plan.release();
      plan.dropped = true;
    } else {
      held += cells;
    }
  }
  unkept.addPackage(wb);
  const std::string close = workbookTail(wb, unkept.texts());
  total += close.size();
  if (total > limits.maxJson) return makeError(tooLarge(limits.maxJson));

  std::optional<base::Prefault> prefault;
  if (!sink) {
    out.reserve(out.size() + total);
    base::adviseHugePages(out.data() + out.size(), out.capacity() - out.size());
    prefault.emplace(out.data() + out.size(), out.capacity() - out.size());
  }
  size_t flushed = 0;
  auto flush = [&] {
    if (!sink || out.empty()) return true;
    flushed += out.size();
    const bool ok = (*sink)(out);
    out.clear();
    return ok;
  };
  const std::string handOnFailed = "marshal: the JSON could not be handed on";
  out += kOpen;
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (i > 0) out += ',';
    SheetPlan& plan = plans[i];
    if (plan.dropped) {
      // Made again as it was measured; a sheet that cannot be read twice is
      // written empty, which is smaller.
      const size_t size = plan.size;
      auto sheet = readSheet(i);
      if (!sheet.ok() && sheet.error() == base::kGivenUp) return sheet.takeError();
      plan.dropped = false;
      writer.plan(i, plan, std::move(sheet));
      if (plan.size > size) {
        base::logError("sheet read again differs, written empty", {{"sheet", sheets[i].name}});
        plan.release();
      }
    }
    if (!writer.write(i, plan, out, flush)) return makeError(handOnFailed);
    plan.release();
    plan.pictures.clear();
  }
  out += close;
  if (!flush()) return makeError(handOnFailed);
  if (flushed + out.size() != total)
    base::logError("workbook JSON differs from its measure", {{"measured", static_cast<long long>(total)},
                                                              {"written", static_cast<long long>(flushed + out.size())}});
  return {};
}

}  // namespace

Result<std::string> ReadXLSXBytes(std::string_view bytes, const ReadLimits& limits) {
  if (ole::isEncryptedPackage(bytes)) return makeError(std::string(kEncryptedError));
  auto wb = Workbook::open(bytes, limits.book);
  if (!wb.ok()) return makeError("open xlsx: " + wb.error());
  return workbookJSON(*wb, limits);
}

Result<std::string> workbookJSON(Workbook& wb, const ReadLimits& limits) {
  std::string out;
  if (Status st = emitWorkbook(wb, limits, out, nullptr); !st.ok()) return makeError(st.error());
  return out;
}

Status streamWorkbookJSON(Workbook& wb, const JsonSink& sink, const ReadLimits& limits) {
  std::string out;
  out.reserve(2 * kSinkPiece);
  return emitWorkbook(wb, limits, out, &sink);
}

Status StreamXLSXBytes(std::string_view bytes, const JsonSink& sink, const ReadLimits& limits) {
  if (ole::isEncryptedPackage(bytes)) return makeError(std::string(kEncryptedError));
  auto wb = Workbook::open(bytes, limits.book);
  if (!wb.ok()) return makeError("open xlsx: " + wb.error());
  return streamWorkbookJSON(*wb, sink, limits);
}

namespace {

std::string changedWhileRead(const std::string& path) {
  return "read file: " + path + ": the file changed while it was read";
}

}  // namespace

// The file is mapped, not read: its bytes are the page cache's own, so a large
// package costs no fresh memory and no copy.
Result<std::string> ReadXLSX(const std::string& path) {
  auto file = base::FileBytes::Open(path);
  if (!file.ok()) return makeError("read file: " + file.error());
  auto json = ReadXLSXBytes(file->bytes());
  if (file->changed()) return makeError(changedWhileRead(path));
  return json;
}

Status StreamXLSX(const std::string& path, const JsonSink& sink, const ReadLimits& limits) {
  auto file = base::FileBytes::Open(path);
  if (!file.ok()) return makeError("read file: " + file.error());
  // What was read from a file cut short under the read is not handed on.
  Status st = StreamXLSXBytes(
      file->bytes(), [&](std::string_view piece) { return !file->changed() && sink(piece); }, limits);
  if (file->changed()) return makeError(changedWhileRead(path));
  return st;
}

}  // namespace quillmere::parser::xlsx
