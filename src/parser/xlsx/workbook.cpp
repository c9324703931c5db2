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
  // Its number in a compact read's style list; -1 until first written there.
  mutable int32_t compactId = -1;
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

// A cell format as the compact form shares it: the cell keys it sets, those
// left empty, false or 0 left out.
void appendCompactStyle(std::string& out, const CellFormat& f) {
  out += '{';
  bool first = true;
  auto key = [&](std::string_view k) {
    out += first ? "\"" : ",\"";
    first = false;
    out += k;
    out += "\":";
  };
  auto flag = [&](std::string_view k, bool v) {
    if (!v) return;
    key(k);
    out += "true";
  };
  auto text = [&](std::string_view k, std::string_view v) {
    if (v.empty()) return;
    key(k);
    core::AppendJsonString(out, v);
  };
  flag("bold", f.bold);
  flag("italic", f.italic);
  flag("under", f.under);
  flag("strike", f.strike);
  text("color", f.color);
  text("bg", f.bg);
  text("align", f.align);
  if (f.fontSize != 0) {
    key("fontSize");
    core::AppendFloat(out, f.fontSize);
  }
  text("fontFamily", f.fontFamily);
  text("border", f.border);
  text("borderColor", f.borderColor);
  text("valign", f.valign);
  flag("wrap", f.wrap);
  if (f.fmt) text("fmt", *f.fmt);
  text("fmtCode", f.fmtCode);
  out += '}';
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

// Where a compact read stands in a sheet's cells: the next stored cell (by
// the sheet's order) and the next position merges or lists add to.
struct CompactCursor {
  size_t si = 0, ai = 0;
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

  // --- the compact form ---------------------------------------------------------

  // A sheet's object without its cells: the other keys in the same order.
  void compactHead(std::string& out, size_t index, const SheetPlan& plan) {
    const SheetEntry& entry = wb_.sheets()[index];
    TextOut o{out};
    o.put("{\"name\":");
    o.str(entry.name);
    if (!plan.sheet) {
      o.put(",\"rows\":0,\"cols\":0");
      writeState(o, entry);
      o.put('}');
      return;
    }
    o.put(",\"rows\":");
    putNumber(o, plan.rows);
    o.put(",\"cols\":");
    putNumber(o, plan.cols);
    writeExtras(o, plan);
    writeState(o, entry);
    writeHidden(o, *plan.sheet);
    writeTables(o, plan.tables);
    o.put('}');
  }

  // The cells of sheet number `sheetNo` from `cur` on, a list per row
  // ([sheet, row, col, style, value, col, style, value ...], a comma before
  // it when `rows` holds some already), until `rows` reaches `limit` at the
  // end of a row. Styles used for the first time go to `styles`. True once
  // the sheet's cells are all written.
  bool compactCells(uint32_t sheetNo, const SheetPlan& plan, CompactCursor& cur, std::string& rows, size_t limit,
                    std::string& styles) {
    if (!plan.sheet) return true;
    const Sheet& sheet = *plan.sheet;
    const auto& order = plan.idx->order();
    const auto& keys = plan.addedKeys;
    auto nextKept = [&] {
      while (cur.si < order.size() && !plan.kept[order[cur.si]]) ++cur.si;
    };
    nextKept();
    TextOut o{rows};
    uint32_t row = UINT32_MAX;
    while (cur.si < order.size() || cur.ai < keys.size()) {
      const uint64_t sk = cur.si < order.size() ? sheet.cells[order[cur.si]].key() : UINT64_MAX;
      const uint64_t ak = cur.ai < keys.size() ? keys[cur.ai] : UINT64_MAX;
      const uint64_t key = std::min(sk, ak);
      const auto r = static_cast<uint32_t>(key >> 16);
      if (r != row) {
        if (row != UINT32_MAX) {
          o.put(']');
          if (rows.size() >= limit) return false;
        }
        if (!rows.empty()) o.put(',');
        o.put('[');
        putNumber(o, sheetNo);
        o.put(',');
        putNumber(o, r);
        row = r;
      }
      const Cell* c = nullptr;
      if (sk == key) {
        c = &sheet.cells[order[cur.si++]];
        nextKept();
      }
      const Added* ad = ak == key ? &plan.added.at(keys[cur.ai++]) : nullptr;
      if (ad && ad->base != Added::Base::Stored) c = nullptr;
      o.put(',');
      putNumber(o, static_cast<long long>(key & 0xFFFF));
      o.put(',');
      compactCell(o, plan, c, ad, styles);
    }
    if (row != UINT32_MAX) o.put(']');
    return true;
  }

 private:
  // A cell of the compact form: its style's number, then its value as text,
  // or an object of the value and the keys its style does not hold.
  void compactCell(TextOut& o, const SheetPlan& plan, const Cell* c, const Added* ad, std::string& styles) {
    std::string_view text;
    const Fragments* fr = &formatOf(plan, c, ad, text);
    if (fr->compactId < 0) {
      fr->compactId = static_cast<int32_t>(compactStyles_++);
      if (!styles.empty()) styles += ',';
      appendCompactStyle(styles, fr->format);
    }
    putNumber(o, fr->compactId);
    o.put(',');
    stored_.type = 0;
    if (c) storedOf(stored_, *c, *plan.sheet, wb_.sharedStrings(), text, fr->format);
    const bool more = (c && c->hasFormula()) || stored_.type != 0 ||
                      (ad && (ad->rowSpan > 0 || ad->base == Added::Base::Hidden || ad->valid >= 0 || ad->source >= 0));
    if (!more) {
      o.str(c ? text : std::string_view());
      return;
    }
    o.put("{\"value\":");
    o.str(c ? text : std::string_view());
    putFormula(o, *plan.sheet, c);
    putMerge(o, ad);
    putList(o, ",\"valid\":", plan.lists, ad ? ad->valid : -1);
    putStored(o);
    putList(o, ",\"validSource\":", plan.sources, ad ? ad->source : -1);
    o.put('}');
  }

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
    std::string_view text;
    const Fragments& fr = formatOf(plan, c, ad, text);
    writeCell(o, plan, key, c, text, fr, ad);
  }

  // The format of a cell as written (`c` the stored cell or nullptr, `ad`
  // what merges and lists add), and its text into `text`.
  const Fragments& formatOf(const SheetPlan& plan, const Cell* c, const Added* ad, std::string_view& text) {
    text = {};
    if (c) {
      const Fragments& fr = formats_.at(styleOf(*plan.idx, *c));
      text = cellText(*c, *plan.sheet, wb_.sharedStrings(), fr.format, wb_.date1904(), true, text_);
      return fr;
    }
    if (ad && ad->base == Added::Base::NewStyled) return formats_.at(ad->style);
    return formats_.none();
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
      putFormula(o, sheet, c);
    } else {
      o.put("\"\"");
    }
    o.put(fr.before);
    putMerge(o, ad);
    o.put(fr.after);
    putList(o, ",\"valid\":", plan.lists, ad ? ad->valid : -1);
    if (c) {
      storedOf(stored_, *c, sheet, wb_.sharedStrings(), text, fr.format);
      putStored(o);
    }
    o.put(fr.code);
    putList(o, ",\"validSource\":", plan.sources, ad ? ad->source : -1);
    o.put('}');
  }

  // The keys a cell has beyond its text and format, each where it has it.
  template <class Out>
  static void putFormula(Out& o, const Sheet& sheet, const Cell* c) {
    if (!c || !c->hasFormula()) return;
    o.put(",\"formula\":");
    o.str(sheet.formulaOf(*c));
  }
  template <class Out>
  static void putMerge(Out& o, const Added* ad) {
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
  }
  // A list's items ("valid") or its source ("validSource"), by index into the sheet's texts.
  template <class Out>
  static void putList(Out& o, std::string_view key, const std::vector<std::string>& texts, int32_t i) {
    if (i < 0) return;
    o.put(key);
    o.str(texts[static_cast<size_t>(i)]);
  }
  // The stored value worked out last (`stored_`).
  template <class Out>
  void putStored(Out& o) {
    if (!stored_.type) return;
    o.put(",\"stored\":");
    o.str(stored_.text);
    o.put(",\"storedType\":\"");
    o.put(stored_.type);
    o.put('"');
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
  uint32_t compactStyles_ = 0;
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

Result<Sheet> readSheetLogged(Workbook& wb, size_t i) {
  auto sheet = wb.readSheet(i);
  if (!sheet.ok() && sheet.error() != base::kGivenUp)
    base::logWarn("sheet not readable", {{"sheet", wb.sheets()[i].name}, {"error", sheet.error()}});
  return sheet;
}

// Reads and plans every sheet in order, handing each plan to `planned` while
// its sheet is still held; sheets past the held budget are let go after that
// and planned again when their turn comes (`replan`). Stops at a read given
// up and at an error of `planned`.
template <class Planned>
Status planSheets(Workbook& wb, WorkbookWriter& writer, std::vector<SheetPlan>& plans, UnkeptTally& unkept,
                  const Planned& planned) {
  const auto& sheets = wb.sheets();
  size_t cellsSoFar = 0, held = 0;
  for (size_t i = 0; i < sheets.size(); ++i) {
    auto sheet = readSheetLogged(wb, i);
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
    if (Status st = planned(i, plan); !st.ok()) return st;
    if (plan.sheet && i + 1 < sheets.size() && held + cells > kMaxHeldCells) {
      plan.release();
      plan.dropped = true;
    } else {
      held += cells;
    }
  }
  unkept.addPackage(wb);
  return {};
}

// A plan that was let go, made again as it was measured; a sheet that cannot
// be read twice the same is written empty, which is smaller.
Status replan(Workbook& wb, WorkbookWriter& writer, size_t i, SheetPlan& plan) {
  if (!plan.dropped) return {};
  const size_t size = plan.size;
  auto sheet = readSheetLogged(wb, i);
  if (!sheet.ok() && sheet.error() == base::kGivenUp) return sheet.takeError();
  plan.dropped = false;
  writer.plan(i, plan, std::move(sheet));
  if (plan.size > size) {
    base::logError("sheet read again differs, written empty", {{"sheet", wb.sheets()[i].name}});
    plan.release();
  }
  return {};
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
  Status planned = planSheets(wb, writer, plans, unkept, [&](size_t, const SheetPlan& plan) -> Status {
    total += plan.size;
    if (total > limits.maxJson) return makeError(tooLarge(limits.maxJson));
    return {};
  });
  if (!planned.ok()) return planned;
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
    if (Status st = replan(wb, writer, i, plan); !st.ok()) return st;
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

// --- the compact form ------------------------------------------------------------

struct CompactRead::State {
  std::optional<base::FileBytes> file;
  std::string path;
  std::unique_ptr<Workbook> wb;
  std::unique_ptr<FormatCache> formats;
  std::unique_ptr<WorkbookWriter> writer;
  std::vector<SheetPlan> plans;
  std::string head;  // the first piece's keys before "styles"
  Options opts;
  size_t sheet = 0;  // the sheet whose cells come next
  CompactCursor cursor;
  bool started = false, finished = false;
};

CompactRead::CompactRead(std::unique_ptr<State> s) : s_(std::move(s)) {}
CompactRead::~CompactRead() = default;

bool CompactRead::done() const { return s_->finished; }

Result<std::unique_ptr<CompactRead>> CompactRead::OpenBytes(std::string_view bytes, const Options& opts) {
  auto wb = Workbook::open(bytes, opts.limits.book);
  if (!wb.ok()) return makeError("open xlsx: " + wb.error());
  auto s = std::make_unique<State>();
  s->opts = opts;
  s->wb = std::make_unique<Workbook>(std::move(wb).value());
  s->formats = std::make_unique<FormatCache>(s->wb->styles(), s->wb->styleContext());
  s->writer = std::make_unique<WorkbookWriter>(*s->wb, *s->formats);
  s->plans.resize(s->wb->sheets().size());
  // Every sheet is planned before the first piece: it carries all their
  // heads, so the page knows the whole workbook but for the cells at once.
  std::string heads;
  UnkeptTally unkept;
  Status st = planSheets(*s->wb, *s->writer, s->plans, unkept, [&](size_t i, const SheetPlan& plan) -> Status {
    if (i > 0) heads += ',';
    s->writer->compactHead(heads, i, plan);
    return {};
  });
  if (!st.ok()) return makeError(st.error());
  for (SheetPlan& plan : s->plans) plan.pictures.clear();
  std::string tail = workbookTail(*s->wb, unkept.texts());
  tail.pop_back();  // the root's end: the cells follow
  s->head = "{\"compact\":1,\"sheets\":[" + heads + tail;
  return std::unique_ptr<CompactRead>(new CompactRead(std::move(s)));
}

Result<std::unique_ptr<CompactRead>> CompactRead::Open(const std::string& path, const Options& opts) {
  auto file = base::FileBytes::Open(path);
  if (!file.ok()) return makeError("read file: " + file.error());
  std::string_view bytes = file->bytes();
  auto read = OpenBytes(bytes, opts);
  if (file->changed()) return makeError(changedWhileRead(path));
  if (!read.ok()) return read.takeError();
  // The workbook reads the mapped bytes in place: they live with it.
  read.value()->s_->file.emplace(std::move(file).value());
  read.value()->s_->path = path;
  return read;
}

Result<std::string> CompactRead::next() {
  State& s = *s_;
  std::string out = s.started ? std::string("{") : std::move(s.head) + ",";
  const size_t limit = s.started ? s.opts.piece : s.opts.firstPiece;
  s.started = true;
  std::string styles, rows;
  rows.reserve(limit + limit / 4);
  const auto& sheets = s.wb->sheets();
  while (s.sheet < sheets.size()) {
    SheetPlan& plan = s.plans[s.sheet];
    if (Status st = replan(*s.wb, *s.writer, s.sheet, plan); !st.ok()) return makeError(st.error());
    if (!s.writer->compactCells(static_cast<uint32_t>(s.sheet), plan, s.cursor, rows, limit, styles)) break;
    plan.release();
    ++s.sheet;
    s.cursor = {};
    if (rows.size() >= limit) break;
  }
  if (s.sheet >= sheets.size()) s.finished = true;
  if (s.file && s.file->changed()) return makeError(changedWhileRead(s.path));
  out += "\"styles\":[";
  out += styles;
  out += "],\"cells\":[";
  out += rows;
  out += "]}";
  return out;
}

}  // namespace quillmere::parser::xlsx
