#include "parser/xlsx/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/picture_size.h"
#include "core/json.h"
#include "parser/xlsx/book.h"
#include "parser/xlsx/cellformat.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/workbook_json.h"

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
constexpr uint64_t kMaxScanCells = 500'000;    // the used-range scan
constexpr uint32_t kMaxWidthColumns = 256;
// Pieces handed to a sink: large enough to cost little per call, small
// enough to stay in the cache and never to need fresh memory.
constexpr size_t kSinkPiece = 256 * 1024;

void appendBool(std::string& out, std::string_view key, bool v, bool comma = true) {
  if (comma) out += ',';
  out += '"';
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

void appendInt(std::string& out, std::string_view key, long long v, bool comma = true) {
  if (comma) out += ',';
  out += '"';
  out += key;
  out += "\":";
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The JSON of a cell format, split where the merge keys go.
struct Fragments {
  CellFormat format;
  std::string before;  // "bold" .. "borderColor", with a leading comma
  std::string after;   // "valign", "wrap", "fmt"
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

// What merges and lists add to a position.
struct Added {
  enum class Base : uint8_t { Stored, Hidden, NewStyled, NewPlain } base = Base::NewPlain;
  uint32_t style = 0;      // NewStyled
  uint64_t hiddenBy = 0;   // Hidden
  uint32_t rowSpan = 0, colSpan = 0;
  int32_t valid = -1;      // index into the sheet's list texts
};

class SheetWriter {
 public:
  // With a sink, the text is handed to it in pieces and `out` stays small.
  SheetWriter(Workbook& wb, FormatCache& formats, std::string& out, size_t maxJson, const JsonSink* sink)
      : wb_(wb), formats_(formats), out_(out), maxJson_(maxJson), sink_(sink) {}

  // Bytes of JSON made so far, handed on or not.
  size_t total() const { return flushed_ + out_.size(); }
  // Hands what has been made to the sink; false when it refuses more.
  bool flush() {
    if (!sink_ || out_.empty()) return true;
    flushed_ += out_.size();
    const bool ok = (*sink_)(out_);
    out_.clear();
    if (!ok) sinkFailed_ = true;
    return ok;
  }
  bool sinkFailed() const { return sinkFailed_; }

  void writeEmpty(const SheetEntry& e) {
    out_ += "{\"name\":";
    core::AppendJsonString(out_, e.name);
    out_ += ",\"rows\":0,\"cols\":0,\"cells\":{}";
    writeState(e);
    out_ += '}';
  }

  // False when the text has grown, or would grow, past its cap (and the read
  // must stop).
  bool write(size_t index, const SheetEntry& entry, const Sheet& sheet) {
    const SheetIndex idx(sheet);
    const SharedStrings& sst = wb_.sharedStrings();
    const bool date1904 = wb_.date1904();
    uint32_t maxRow = 0, maxCol = 0;
    auto raise = [&](uint32_t r, uint32_t c) {
      maxRow = std::max(maxRow, r);
      maxCol = std::max(maxCol, c);
    };

    // The recorded used range, when it qualifies for the scan of formula cells.
    std::optional<CellRange> scan;
    if (auto colon = sheet.dimension.find(':'); colon != std::string::npos &&
                                                sheet.dimension.find(':', colon + 1) == std::string::npos) {
      auto a = parseCellName(std::string_view(sheet.dimension).substr(0, colon));
      auto b = parseCellName(std::string_view(sheet.dimension).substr(colon + 1));
      if (a && b && b->col >= a->col && b->row >= a->row) {
        CellRange r{*a, *b};
        if (r.cellCount() <= kMaxScanCells) scan = r;
      }
    }

    // Cells with text, and formula cells without one inside the used range.
    // Their texts are made again when written: fresh memory is what a large
    // sheet costs most, so nothing per cell is kept but one bit.
    std::vector<bool> kept(sheet.cells.size());
    size_t keptCount = 0;
    size_t bound = 0;  // an upper bound of the cells' JSON
    size_t least = 0;  // a lower bound: past the cap, the read cannot succeed
    std::string text;
    for (uint32_t ci : idx.order()) {
      const Cell& c = sheet.cells[ci];
      const Fragments& fr = formats_.at(styleOf(idx, c));
      text.clear();
      appendCellText(text, c, sheet, sst, fr.format, date1904, true);
      if (text.empty()) {
        bool inScan = scan && c.hasFormula() && c.row + 1 >= scan->first.row && c.row + 1 <= scan->last.row &&
                      c.col + 1u >= scan->first.col && c.col + 1u <= scan->last.col;
        if (!inScan) continue;
      }
      kept[ci] = true;
      ++keptCount;
      bound += 64 + fr.before.size() + fr.after.size() + 6 * (text.size() + c.formula.len);
      least += fr.before.size() + fr.after.size() + text.size() + c.formula.len;
      raise(c.row, c.col);
    }
    // What a kept cell adds to `least`.
    auto leastOf = [&](const Cell& c) {
      const Fragments& fr = formats_.at(styleOf(idx, c));
      text.clear();
      appendCellText(text, c, sheet, sst, fr.format, date1904, true);
      return fr.before.size() + fr.after.size() + text.size() + c.formula.len;
    };
    auto storedAt = [&](uint64_t key) {
      const Cell* c = idx.cellAt(static_cast<uint32_t>(key >> 16), static_cast<uint32_t>(key & 0xFFFF));
      return c && kept[static_cast<size_t>(c - sheet.cells.data())];
    };

    // Merged areas, in the part's order.
    std::unordered_map<uint64_t, Added> added;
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
          Added& slot = added[keyOf(r, c)];
          if (slot.base != Added::Base::Hidden && storedAt(keyOf(r, c))) least -= leastOf(*idx.cellAt(r, c));
          slot = h;
        }
      raise(r1, c1);
    }
    // Cells covered by merges write none of their text.
    if (total() + least > maxJson_) return overflow();
    const uint32_t rows = maxRow + 3, cols = maxCol + 3;

    // Drop-down lists.
    std::vector<std::string> lists;
    for (const Validation& v : sheet.validations) {
      if (!base::equalsFoldAscii(v.type, "list")) continue;
      auto list = literalList(v.formula1);
      if (!list) continue;
      lists.push_back(std::move(*list));
      const int32_t li = static_cast<int32_t>(lists.size() - 1);
      expandSqref(v.sqref, rows, cols, [&](uint32_t r, uint32_t c) {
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
        return true;
      });
    }

    // The object. Reserved whole, so the text is never copied while it grows
    // (pages of the reserve that are not written are never touched).
    for (const auto& l : lists) bound += l.size() * 6;
    bound += added.size() * (240 + formats_.none().before.size()) + 1024;
    if (!sink_ && out_.capacity() < out_.size() + bound) {
      out_.reserve(std::min(maxJson_ + 1, out_.size() + bound));
      base::adviseHugePages(out_.data() + out_.size(), out_.capacity() - out_.size());
    }
    out_ += "{\"name\":";
    core::AppendJsonString(out_, entry.name);
    appendInt(out_, "rows", rows);
    appendInt(out_, "cols", cols);
    out_ += ",\"cells\":{";
    std::vector<uint64_t> addedKeys;
    addedKeys.reserve(added.size());
    for (const auto& [k, _] : added) addedKeys.push_back(k);
    std::sort(addedKeys.begin(), addedKeys.end());
    bool first = true;
    const auto& order = idx.order();
    size_t si = 0, ai = 0;
    auto nextKept = [&] {
      while (si < order.size() && !kept[order[si]]) ++si;
    };
    nextKept();
    while (si < order.size() || ai < addedKeys.size()) {
      const uint64_t sk = si < order.size() ? sheet.cells[order[si]].key() : UINT64_MAX;
      const uint64_t ak = ai < addedKeys.size() ? addedKeys[ai] : UINT64_MAX;
      const uint64_t key = std::min(sk, ak);
      const Cell* c = nullptr;
      if (sk == key) {
        c = &sheet.cells[order[si++]];
        nextKept();
      }
      const Added* ad = ak == key ? &added.at(addedKeys[ai++]) : nullptr;
      if (!first) out_ += ',';
      first = false;
      writeCell(sheet, idx, key, ad && ad->base != Added::Base::Stored ? nullptr : c, ad, lists, text);
      if (total() > maxJson_) return overflow();
      if (sink_ && out_.size() >= kSinkPiece && !flush()) return false;
    }
    out_ += '}';

    writeExtras(index, sheet, idx, cols);
    writeState(entry);
    writeHidden(sheet);
    out_ += '}';
    return total() <= maxJson_ || overflow();
  }

  bool overflowed() const { return overflowed_; }

 private:
  bool overflow() {
    overflowed_ = true;
    return false;
  }

  static uint32_t styleOf(const SheetIndex& idx, const Cell& c) {
    return c.hasOwnStyle() ? c.style : idx.inheritedStyle(c.row, c.col);
  }

  // `c`: the stored cell at that position, or nullptr; `text`: scratch.
  void writeCell(const Sheet& sheet, const SheetIndex& idx, uint64_t key, const Cell* c, const Added* ad,
                 const std::vector<std::string>& lists, std::string& text) {
    out_ += '"';
    appendCellKey(out_, static_cast<uint32_t>(key >> 16), static_cast<uint32_t>(key & 0xFFFF));
    out_ += "\":{\"value\":";
    const Fragments* fr = &formats_.none();
    if (c) {
      fr = &formats_.at(styleOf(idx, *c));
      text.clear();
      appendCellText(text, *c, sheet, wb_.sharedStrings(), fr->format, wb_.date1904(), true);
      core::AppendJsonString(out_, text);
      if (c->hasFormula()) appendText(out_, "formula", sheet.formulaOf(*c));
    } else {
      out_ += "\"\"";
      if (ad && ad->base == Added::Base::NewStyled) fr = &formats_.at(ad->style);
    }
    out_ += fr->before;
    if (ad && ad->rowSpan > 0) {
      out_ += ",\"mergeRange\":{";
      appendInt(out_, "rowSpan", ad->rowSpan, false);
      appendInt(out_, "colSpan", ad->colSpan);
      out_ += '}';
    }
    if (ad && ad->base == Added::Base::Hidden) {
      out_ += ",\"hiddenBy\":\"";
      appendCellKey(out_, static_cast<uint32_t>(ad->hiddenBy >> 16), static_cast<uint32_t>(ad->hiddenBy & 0xFFFF));
      out_ += '"';
    }
    out_ += fr->after;
    if (ad && ad->valid >= 0) appendText(out_, "valid", lists[static_cast<size_t>(ad->valid)]);
    out_ += '}';
  }

  // A sheet that is not shown, after the keys the page reads.
  void writeState(const SheetEntry& e) {
    if (e.state == "hidden" || e.state == "veryHidden") appendText(out_, "state", e.state);
  }

  // Hidden rows and columns as 0-based [first, last] ranges in order.
  void writeHidden(const Sheet& sheet) {
    std::vector<std::pair<uint32_t, uint32_t>> rows, cols;
    for (const RowInfo& r : sheet.rows)
      if (r.hidden) rows.emplace_back(r.row, r.row);
    for (const ColInfo& c : sheet.cols)
      if (c.hidden && c.min <= kMaxColumns) cols.emplace_back(c.min - 1, std::min(c.max, kMaxColumns) - 1);
    auto write = [&](std::string_view key, std::vector<std::pair<uint32_t, uint32_t>>& r) {
      if (r.empty()) return;
      std::sort(r.begin(), r.end());
      out_ += ",\"";
      out_ += key;
      out_ += "\":[";
      size_t n = 0;
      for (size_t i = 0; i < r.size(); ++i) {
        if (n > 0 && uint64_t(r[n - 1].second) + 1 >= r[i].first) r[n - 1].second = std::max(r[n - 1].second, r[i].second);
        else r[n++] = r[i];
      }
      for (size_t i = 0; i < n; ++i) {
        out_ += i ? ",[" : "[";
        out_ += std::to_string(r[i].first);
        out_ += ',';
        out_ += std::to_string(r[i].second);
        out_ += ']';
      }
      out_ += ']';
    };
    write("hiddenRows", rows);
    write("hiddenCols", cols);
  }

  void writeExtras(size_t index, const Sheet& sheet, const SheetIndex& idx, uint32_t cols) {
    // Column widths against the first column right of the grid.
    double def = idx.columnWidth(cols);
    if (def <= 0) def = 8.43;
    bool any = false;
    for (uint32_t i = 0; i + 2 <= cols && i < kMaxWidthColumns; ++i) {
      double w = idx.columnWidth(i);
      if (w <= 0 || std::fabs(w - def) < 0.01) continue;
      long long px = widthPixels(w);
      if (px < 20 || px > 2000) continue;
      out_ += any ? "," : ",\"colWidths\":{";
      any = true;
      out_ += '"';
      out_ += std::to_string(i);
      out_ += "\":";
      out_ += std::to_string(px);
    }
    if (any) out_ += '}';

    if (sheet.pane)
      if (auto name = freezeName(*sheet.pane)) appendText(out_, "freeze", *name);

    auto pictures = wb_.pictures(index, sheet);
    std::optional<SheetGeometry> geometry;
    if (!pictures.empty()) geometry.emplace(idx);
    bool anyPic = false;
    for (const auto& p : pictures) {
      int64_t row = p.placement.from.row, col = p.placement.from.col;
      if (p.placement.kind == AnchorKind::Absolute) {
        // The cell under the picture's position.
        col = geometry->columnAt(static_cast<double>(p.placement.posX) / kEmuPerPixel);
        row = geometry->rowAt(static_cast<double>(p.placement.posY) / kEmuPerPixel);
      }
      if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxColumns) continue;
      ShownSize size = shownPictureSize(p.placement, *geometry, p.bytes);
      out_ += anyPic ? ",{" : ",\"images\":[{";
      anyPic = true;
      appendInt(out_, "row", row, false);
      appendInt(out_, "col", col);
      out_ += ",\"base64\":\"";
      out_ += base::base64Encode(p.bytes);
      out_ += '"';
      appendText(out_, "ext", p.ext);
      appendInt(out_, "width", size.width);
      appendInt(out_, "height", size.height);
      out_ += '}';
    }
    if (anyPic) out_ += ']';
  }

  Workbook& wb_;
  FormatCache& formats_;
  std::string& out_;
  size_t maxJson_;
  const JsonSink* sink_;
  size_t flushed_ = 0;
  bool overflowed_ = false;
  bool sinkFailed_ = false;
};

}  // namespace

Result<std::string> ReadXLSXBytes(std::string_view bytes, const ReadLimits& limits) {
  auto wb = Workbook::open(bytes, limits.book);
  if (!wb.ok()) return makeError("open xlsx: " + wb.error());
  return workbookJSON(*wb, limits);
}

namespace {

// The workbook JSON into `out`, or through `sink` when there is one.
Status emitWorkbook(Workbook& wb, const ReadLimits& limits, std::string& out, const JsonSink* sink) {
  FormatCache formats(wb.styles(), wb.styleContext());
  out += "{\"sheets\":[";
  SheetWriter writer(wb, formats, out, limits.maxJson, sink);
  size_t cellsSoFar = 0;
  const auto& sheets = wb.sheets();
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (i > 0) out += ',';
    auto sheet = wb.readSheet(i);
    if (!sheet.ok()) {
      base::logWarn("sheet not readable", {{"sheet", sheets[i].name}, {"error", sheet.error()}});
      writer.writeEmpty(sheets[i]);
      continue;
    }
    cellsSoFar += sheet->cells.size();
    if (cellsSoFar > kMaxWorkbookCells) {
      base::logWarn("sheet not read: the workbook holds too many cells",
                    {{"sheet", sheets[i].name}, {"limit", static_cast<long long>(kMaxWorkbookCells)}});
      writer.writeEmpty(sheets[i]);
      continue;
    }
    if (!writer.write(i, sheets[i], *sheet)) break;
  }
  if (writer.sinkFailed()) return makeError("marshal: the JSON could not be handed on");
  if (writer.overflowed() || writer.total() > limits.maxJson)
    return makeError("marshal: workbook JSON larger than " + std::to_string(limits.maxJson) + " bytes");
  out += "]}";
  if (!writer.flush()) return makeError("marshal: the JSON could not be handed on");
  return {};
}

}  // namespace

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
  auto wb = Workbook::open(bytes, limits.book);
  if (!wb.ok()) return makeError("open xlsx: " + wb.error());
  return streamWorkbookJSON(*wb, sink, limits);
}

Result<std::string> ReadXLSX(const std::string& path) {
  auto bytes = base::readFile(path);
  if (!bytes.ok()) return makeError("read file: " + bytes.error());
  return ReadXLSXBytes(*bytes);
}

}  // namespace quillmere::parser::xlsx
