/*
 * Turns the XML of one worksheet part into a Sheet, then answers questions about it by position.
 * Both readSheet overloads hand windows of XML to readSheetWindows, a single pass whose state
 * outlives each window, so a sheet cut between rows reads as one. A cell is gathered from its
 * child elements and stored at its end tag; cell texts and formulas go into one shared string and
 * are held as offsets. SheetIndex is built afterwards from the finished Sheet, which it refers to
 * and does not copy, so the Sheet must outlive it and stay unchanged.
 */
#include "parser/xlsx/sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/cancel.h"
#include "base/memory.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/formula.h"
#include "parser/xlsx/values.h"
#include "parser/xlsx/windows.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {

namespace {

// Spans hold offsets and not pointers, so they survive the arena's reallocation as it grows. The
// offset is taken before the append; 32 bits suffice while the text cap stays below 4 GiB.
Span append(std::string& arena, std::string_view s) {
  Span sp{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(s.size())};
  arena.append(s);
  return sp;
}

// A cell's formula: its text in the arena and its entry in the list, or 0
// when it is empty.
uint32_t addFormula(Sheet& sh, std::string_view f) {
  if (f.empty()) return 0;
  sh.formulas.push_back(append(sh.text, f));
  return static_cast<uint32_t>(sh.formulas.size() - 1);
}

// The first-hand text of a shared formula and the cell it was written for; followers are shifted
// by their distance from that cell.
struct SharedMaster {
  Span text;
  uint32_t row, col;
};

// A follower met before its master. The cell is kept as an index because the cell list may still
// grow.
struct PendingShared {
  size_t cell;
  uint32_t si;
};

// Sheet elements a save does not keep, counted by name.
constexpr std::pair<std::string_view, size_t SheetUnkept::*> kUnkeptElements[] = {
    {"cfRule", &SheetUnkept::conditionalRules}, {"hyperlink", &SheetUnkept::hyperlinks},
    {"autoFilter", &SheetUnkept::filters},      {"protectedRange", &SheetUnkept::protectedRanges},
    {"scenario", &SheetUnkept::scenarios},      {"customSheetView", &SheetUnkept::customViews},
    {"brk", &SheetUnkept::pageBreaks},          {"picture", &SheetUnkept::backgrounds},
    {"oleObject", &SheetUnkept::embeddedObjects},
};

}  // namespace

// The windows of a part, in order: each call sets the next one and tells
// whether it is the last.
using NextWindow = std::function<Status(std::string_view& window, bool& last)>;

// Everything declared before the window loop carries over from one window to the next: the row
// counters, the shared formulas and an open sheet view among them. Only the tokenizer is made anew
// for each window.
Result<Sheet> readSheetWindows(const NextWindow& nextWindow, uint64_t sizeHint, const SharedStrings& sst,
                               SheetLimits limits) {
  Sheet sh;
  xml::Token tok;

  // The row being read (0-based; -1 before the first or after an unreadable one).
  long long curRow = -1, prevRow = -1, lastCol = -1;
  bool rowValid = false;
  // The cell being read.
  bool inCell = false, cellValid = false, inV = false, inF = false;
  Cell cell;
  // The cell's "t": n(umber, the default), s(hared), i(nline), S(tr), b, e, d, or ? (unknown).
  char cellType = 'n';
  std::string vText, fText, fType, fSi;
  std::string isText;
  // Kept apart from the texts, so that an empty value element differs from a missing one: with
  // t="str" the first gives an empty string, the second a blank cell.
  bool hasV = false, hasF = false, hasIs = false;
  // Validations and sheet views.
  Validation* val = nullptr;
  std::string* valText = nullptr;
  bool inView = false;
  std::unordered_map<uint32_t, SharedMaster> masters;
  std::vector<PendingShared> pending;
  // A cell takes 20 bytes of XML or more: reserved so, the list never moves
  // (what is reserved and not used is never touched).
  if (sizeHint > 1024) {
    // The hint is only a declared size, so the cell cap bounds what is reserved: a part of
    // 2,000,000 bytes reserves 100,000 cells, and a huge claim reserves no more than maxCells.
    sh.cells.reserve(static_cast<size_t>(std::min<uint64_t>(sizeHint / 20, limits.maxCells)));
    base::adviseHugePages(sh.cells.data(), sh.cells.capacity() * sizeof(Cell));
  }

  std::string limitError;
  // Stores the gathered cell; false means a cap was passed, with the message left in limitError. A
  // cell without a usable position is dropped whole: it does not count towards the cap, and a
  // shared formula it defines is not recorded.
  auto finishCell = [&]() -> bool {
    if (!cellValid) return true;
    if (sh.cells.size() >= limits.maxCells) {
      limitError = "too many cells (more than " + std::to_string(limits.maxCells) + ")";
      return false;
    }
    std::string_view v = vText;
    // Inline text also counts when the type is absent or "n", since the presence of the inline
    // element says enough.
    if (cellType == 'i' || (hasIs && cellType == 'n')) {
      cell.type = CellType::String;
      cell.text = append(sh.text, isText);
    } else if (!hasV) {
      cell.type = CellType::Blank;
    } else if (cellType == 's') {
      auto idx = xmlNumber<uint32_t>(v);
      if (idx && *idx < sst.size()) {
        cell.type = CellType::SharedString;
        cell.sst = *idx;
      } else {
        cell.type = CellType::Blank;  // an index past the table is passed over
      }
    } else if (cellType == 'S') {
      cell.type = CellType::String;
      cell.text = append(sh.text, v);
    } else if (cellType == 'b') {
      cell.type = CellType::Bool;
      // A value that does not read as a boolean counts as false.
      cell.number = xmlBool(v, false) ? 1 : 0;
    } else if (cellType == 'e') {
      cell.type = CellType::Error;
      cell.text = append(sh.text, base::trimAscii(v));
    } else if (cellType == 'd') {
      cell.type = CellType::Date;
      cell.text = append(sh.text, base::trimAscii(v));
    } else if (base::trimAscii(v).empty()) {
      // Reached by plain numbers and by unknown types alike. White space alone gives a blank cell,
      // where t="str" would have kept it as text.
      cell.type = CellType::Blank;
    } else if (auto d = xmlNumber<double>(v)) {
      cell.type = CellType::Number;
      cell.number = *d;
    } else {
      // A value such as "12abc" is kept as text, untrimmed, so that it is not lost.
      cell.type = CellType::String;
      cell.text = append(sh.text, v);
    }
    if (hasF) {
      if (fType == "shared") {
        auto si = xmlNumber<uint32_t>(fSi);
        // Text together with an index makes this cell the master; an index alone makes it a
        // follower. A later master with the same index replaces the earlier one for the cells
        // after it.
        if (si && !fText.empty()) {
          cell.formula = addFormula(sh, fText);
          masters[*si] = {sh.formulas[cell.formula], cell.row, cell.col};
        } else if (si) {
          auto m = masters.find(*si);
          if (m != masters.end()) {
            // With the master in C2 and the follower in C5 the shift is 3 rows and 0 columns. The
            // casts to a signed type let a follower above or left of its master give a negative
            // shift. The result is a string of its own, as adding it may move the arena the
            // master's text lies in.
            std::string moved = shiftFormula(sh.textOf(m->second.text), static_cast<long long>(cell.row) - m->second.row,
                                             static_cast<long long>(cell.col) - m->second.col);
            cell.formula = addFormula(sh, moved);
          } else {
            // The cell is pushed below, so the present size of the list is the index it will have.
            pending.push_back({sh.cells.size(), *si});
          }
        } else if (!fText.empty()) {
          cell.formula = addFormula(sh, fText);
        }
      } else if (fType != "dataTable") {
        cell.formula = addFormula(sh, fText);
      }
    }
    // Expanding shared formulas can make the text far larger than the part itself. The test comes
    // after the cell's value and formula are added, so the arena may pass the cap by one cell's
    // worth before the read fails.
    if (sh.text.size() > limits.maxText) {
      limitError = "sheet text too large (more than " + std::to_string(limits.maxText) + " bytes)";
      return false;
    }
    sh.cells.push_back(cell);
    return true;
  };

  std::string_view window;
  bool last = false;
  for (;;) {
  if (Status st = nextWindow(window, last); !st.ok()) return makeError(st.error());
  xml::Tokenizer tz(window);
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::CharData) {
      if (inV) {
        // The usual value comes as one piece, so its buffer is swapped in without a copy; further
        // pieces are appended.
        if (vText.empty())
          vText.swap(tok.text);
        else
          vText += tok.text;
      }
      else if (inF) fText += tok.text;
      else if (valText) *valText += tok.text;
      continue;
    }
    const std::string_view n = tok.local;
    if (tok.kind == xml::TokenKind::EndElement) {
      // Inside a cell only its own end tags matter, so this comes before the names used elsewhere
      // in the sheet.
      if (inCell) {
        if (n == "v") inV = false;
        else if (n == "f") inF = false;
        else if (n == "c") {
          inCell = false;
          if (!finishCell()) return makeError(limitError);
        }
        continue;
      }
      if (n == "formula1" || n == "formula2") valText = nullptr;
      else if (n == "dataValidation") val = nullptr, valText = nullptr;
      else if (n == "sheetView") inView = false;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;

    if (inCell) {
      if (n == "v") {
        inV = !tok.selfClosing;
        hasV = true;
      } else if (n == "f") {
        hasF = true;
        inF = !tok.selfClosing;
        // Copied because the token is overwritten before the cell's end tag, where these are used.
        fType = std::string(tok.attr("t"));
        fSi = std::string(tok.attr("si"));
      } else if (n == "is") {
        hasIs = true;
        // Reads on with the same tokenizer and token, so tok no longer describes this start tag
        // afterwards.
        readStringItem(tz, tok, isText);
      }
      continue;
    }
    if (n == "c") {
      inCell = true;
      // The buffers below are cleared and not made anew, so their capacity serves the next cell.
      cell = Cell{};
      hasV = hasF = hasIs = false;
      vText.clear();
      fText.clear();
      fType.clear();
      fSi.clear();
      isText.clear();
      const std::string_view t = tok.attr("t");
      cellType = t.empty() || t == "n" ? 'n' : t == "s" ? 's' : t == "inlineStr" ? 'i' : t == "str" ? 'S'
                 : t == "b" ? 'b' : t == "e" ? 'e' : t == "d" ? 'd' : '?';
      cellValid = false;
      if (const auto* r = tok.findAttr("r")) {
        // A reference outside the sheet is passed over, and so is what follows it without one.
        if (auto p = parseCellName(r->value)) {
          // The cell's own reference gives the row too, whatever the enclosing row says. After C5
          // lastCol is 2, so a following cell without a reference lands in column index 3, D.
          cell.row = p->row - 1;
          cell.col = static_cast<uint16_t>(p->col - 1);
          cellValid = true;
          lastCol = cell.col;
        } else {
          // Makes the test below fail for cells without a reference, until a readable reference or
          // a new row sets lastCol again.
          lastCol = kMaxColumns;
        }
      } else if (rowValid && lastCol + 1 < static_cast<long long>(kMaxColumns)) {
        cell.row = static_cast<uint32_t>(curRow);
        cell.col = static_cast<uint16_t>(++lastCol);
        cellValid = true;
      }
      // A style of 0 leaves the flag unset, so SheetIndex::styleAt goes on to the row's or
      // column's style for this cell.
      if (auto s = xmlNumber<uint32_t>(tok.attr("s")); s && *s != 0) {
        cell.style = *s;
        cell.flags |= Cell::kOwnStyle;
      }
      continue;
    }
    if (n == "row") {
      // Asked once per row: often enough to stop a long read soon, without the cost of asking at
      // each cell.
      if (base::cancelled()) return makeError(base::kGivenUp);
      lastCol = -1;
      if (const auto* r = tok.findAttr("r")) {
        auto v = xmlNumber<uint64_t>(r->value);
        rowValid = v && *v >= 1 && *v <= kMaxRows;
        curRow = rowValid ? static_cast<long long>(*v - 1) : -1;
      } else {
        // Counts from the last readable row. After r="5" prevRow is 4, so a row without a number
        // becomes index 5, and an unreadable one between them changes nothing.
        curRow = prevRow + 1;
        rowValid = curRow >= 0 && curRow < static_cast<long long>(kMaxRows);
      }
      if (rowValid) {
        prevRow = curRow;
        RowInfo ri;
        ri.row = static_cast<uint32_t>(curRow);
        ri.style = xmlNumber<uint32_t>(tok.attr("s")).value_or(0);
        ri.customFormat = xmlBool(tok.attr("customFormat"), false);
        ri.height = xmlNumber<double>(tok.attr("ht")).value_or(0);
        ri.hidden = xmlBool(tok.attr("hidden"), false);
        // Rows that say nothing of style, height or visibility are left out; look-ups then give
        // them the sheet's defaults.
        if (ri.style != 0 || ri.height > 0 || ri.hidden) sh.rows.push_back(ri);
      }
      continue;
    }
    if (n == "extLst") {
      // Extensions (x14 validations and the like) are not read, only
      // counted where they hold what a save would lose.
      const size_t inside = tz.depth();
      while (tz.next(tok)) {
        // The end tags of nested elements leave the depth at `inside` or deeper; only the list's
        // own end tag takes it below.
        if (tok.kind == xml::TokenKind::EndElement && tz.depth() < inside) break;
        if (tok.kind != xml::TokenKind::StartElement) continue;
        if (tok.local == "Fallback") tz.skipElement(tok);
        else if (tok.local == "cfRule") ++sh.unkept.conditionalRules;
        else if (tok.local == "dataValidation") ++sh.unkept.extValidations;
        else if (tok.local == "sparklineGroup") ++sh.unkept.sparklineGroups;
      }
      continue;
    }
    if (n == "Fallback") {
      // Alternate content (embedded objects, controls): its first choice counts.
      tz.skipElement(tok);
      continue;
    }
    // Until the validation's end tag nothing else is read, so no other validation is added and
    // `val` cannot be left pointing into a moved vector.
    if (val) {
      if (n == "formula1") valText = &val->formula1;
      else if (n == "formula2") valText = &val->formula2;
      continue;
    }
    if (n == "dimension") {
      sh.dimension = std::string(tok.attr("ref"));
    } else if (n == "sheetView") {
      inView = true;
      // A later view replaces the earlier one's pane, even when it has none itself.
      sh.pane.reset();
    } else if (n == "pane" && inView) {
      Pane p;
      p.state = std::string(tok.attr("state"));
      p.xSplit = xmlNumber<double>(tok.attr("xSplit")).value_or(0);
      p.ySplit = xmlNumber<double>(tok.attr("ySplit")).value_or(0);
      p.topLeftCell = std::string(tok.attr("topLeftCell"));
      sh.pane = std::move(p);
    } else if (n == "sheetFormatPr") {
      sh.defaultColWidth = xmlNumber<double>(tok.attr("defaultColWidth")).value_or(0);
      sh.baseColWidth = xmlNumber<double>(tok.attr("baseColWidth")).value_or(0);
      sh.defaultRowHeight = xmlNumber<double>(tok.attr("defaultRowHeight")).value_or(0);
    } else if (n == "col") {
      ColInfo c;
      c.min = xmlNumber<uint32_t>(tok.attr("min")).value_or(0);
      // A range without a maximum covers its first column alone. Without a minimum it starts at 0
      // and is dropped by the test below.
      c.max = xmlNumber<uint32_t>(tok.attr("max")).value_or(c.min);
      c.width = xmlNumber<double>(tok.attr("width")).value_or(0);
      c.style = xmlNumber<uint32_t>(tok.attr("style")).value_or(0);
      c.customWidth = xmlBool(tok.attr("customWidth"), false);
      c.hidden = xmlBool(tok.attr("hidden"), false);
      if (c.min >= 1 && c.max >= c.min) sh.cols.push_back(c);
    } else if (n == "mergeCell") {
      sh.merges.emplace_back(tok.attr("ref"));
    } else if (n == "dataValidation") {
      Validation v;
      v.type = std::string(tok.attr("type"));
      v.operatorName = std::string(tok.attr("operator"));
      v.sqref = std::string(tok.attr("sqref"));
      v.allowBlank = xmlBool(tok.attr("allowBlank"), false);
      sh.validations.push_back(std::move(v));
      if (!tok.selfClosing) val = &sh.validations.back();
    } else if (n == "drawing") {
      sh.drawingId = std::string(tok.attr("id"));
    } else if (n == "tablePart") {
      sh.tablePartIds.emplace_back(tok.attr("id"));
    } else if (n == "sheetProtection") {
      if (xmlBool(tok.attr("sheet"), false)) ++sh.unkept.protection;
    } else {
      for (const auto& [name, count] : kUnkeptElements)
        if (n == name) {
          ++(sh.unkept.*count);
          break;
        }
    }
  }
  if (tok.kind == xml::TokenKind::Error) {
    // A window before the last ends after a row with the sheet's outer
    // elements still open; the next one goes on from there.
    if (!last && base::endsWith(tz.error(), "unexpected end of input")) continue;
    return makeError("xml token error: " + tz.error());
  }
  if (last) break;
  }

  // Shared formulas whose master came later in the part.
  for (const auto& p : pending) {
    auto m = masters.find(p.si);
    // With no master anywhere in the part the cell keeps its value and has no formula.
    if (m == masters.end()) continue;
    Cell& c = sh.cells[p.cell];
    std::string moved = shiftFormula(sh.textOf(m->second.text), static_cast<long long>(c.row) - m->second.row,
                                     static_cast<long long>(c.col) - m->second.col);
    c.formula = addFormula(sh, moved);
    if (sh.text.size() > limits.maxText)
      return makeError("sheet text too large (more than " + std::to_string(limits.maxText) + " bytes)");
  }
  return sh;
}

// The whole part is one window marked last, so XML that ends early is an error here and not a
// reason to ask for more.
Result<Sheet> readSheet(std::string_view xml, const SharedStrings& sst, SheetLimits limits) {
  return readSheetWindows(
      [&](std::string_view& window, bool& last) {
        window = xml;
        last = true;
        return Status();
      },
      xml.size(), sst, limits);
}

Result<Sheet> readSheet(const PieceSource& source, uint64_t sizeHint, const SharedStrings& sst, SheetLimits limits) {
  PartWindows windows(source, "row");
  return readSheetWindows([&](std::string_view& window, bool& last) { return windows.next(window, last); }, sizeHint,
                          sst, limits);
}

namespace {

// Gives each column of [1, kMaxColumns] the value of the first range in
// `order` that covers it and is wanted, skipping columns already given, so
// any number of overlapping ranges costs their count plus the columns.
template <class Want, class Set>
void fillColumns(const std::vector<ColInfo>& cols, bool lastFirst, Want want, Set set) {
  // A disjoint-set forest: each column points to itself until given, then to its right neighbour.
  // The slot at kMaxColumns + 1 is never given, so a search from the last column still ends. With
  // ranges 1-3 and then 2-5, the second search from 2 lands on 4, and only 4 and 5 are set.
  std::vector<uint32_t> next(kMaxColumns + 2);  // next column not given yet, at or after
  for (uint32_t c = 0; c < next.size(); ++c) next[c] = c;
  auto find = [&](uint32_t c) {
    // The first loop finds the root, the second points each column passed straight at it, which
    // keeps later searches short.
    uint32_t root = c;
    while (next[root] != root) root = next[root];
    while (next[c] != root) c = std::exchange(next[c], root);
    return root;
  };
  for (size_t k = 0; k < cols.size(); ++k) {
    const ColInfo& r = cols[lastFirst ? cols.size() - 1 - k : k];
    if (!want(r) || r.min < 1 || r.min > kMaxColumns) continue;
    const uint32_t last = std::min(r.max, kMaxColumns);
    for (uint32_t c = find(r.min); c <= last; c = find(c)) {
      set(c - 1, r);
      // Must come before the next find, which would otherwise return the same column without end.
      next[c] = c + 1;
    }
  }
}

}  // namespace

SheetIndex::SheetIndex(const Sheet& sheet) : sheet_(sheet) {
  const auto& cells = sheet.cells;
  order_.resize(cells.size());
  bool sorted = true;
  for (uint32_t i = 0; i < cells.size(); ++i) {
    order_[i] = i;
    // An equal key counts as unsorted too, so that repeated positions reach the clean-up below. A
    // part already in strict order skips the sort.
    if (i > 0 && cells[i].key() <= cells[i - 1].key()) sorted = false;
  }
  if (!sorted) {
    // Stable, so cells of one position stay in the part's order and the last of a run is the last
    // given.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](uint32_t a, uint32_t b) { return cells[a].key() < cells[b].key(); });
    // Of equal positions keep the last given.
    std::vector<uint32_t> kept;
    kept.reserve(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
      if (i + 1 < order_.size() && cells[order_[i + 1]].key() == cells[order_[i]].key()) continue;
      kept.push_back(order_[i]);
    }
    order_ = std::move(kept);
  }

  rows_.reserve(sheet.rows.size());
  for (const auto& r : sheet.rows) rows_.push_back(&r);
  std::stable_sort(rows_.begin(), rows_.end(), [](const RowInfo* a, const RowInfo* b) { return a->row < b->row; });
  // Of rows given twice the last record counts.
  size_t n = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (i + 1 < rows_.size() && rows_[i + 1]->row == rows_[i]->row) continue;
    rows_[n++] = rows_[i];
  }
  rows_.resize(n);
  const double def = defaultRowHeight();
  tops_.resize(rows_.size());
  double extra = 0;  // what the rows above differ from the default height
  for (size_t i = 0; i < rows_.size(); ++i) {
    // With a default of 15 and row 2 set to 30, row 2 starts at 30 and adds 15 to `extra`; an
    // entry for row 5 then starts at 5 * 15 + 15 = 90.
    tops_[i] = rows_[i]->row * def + extra;
    if (rows_[i]->height > 0) extra += rows_[i]->height - def;
  }

  const double fallback = sheet.defaultColWidth > 0 ? sheet.defaultColWidth
                          : sheet.baseColWidth != 0 ? sheet.baseColWidth
                                                    : 9.140625;
  colWidth_.assign(kMaxColumns, fallback);
  colStyle_.assign(kMaxColumns, 0);
  // Width and style are filled separately, so a range that gives just one of them does not hide
  // the other from an overlapping range.
  fillColumns(
      sheet.cols, true, [](const ColInfo& r) { return r.width != 0; },
      [&](uint32_t c0, const ColInfo& r) { colWidth_[c0] = r.width; });
  fillColumns(
      sheet.cols, false, [](const ColInfo& r) { return r.style != 0; },
      [&](uint32_t c0, const ColInfo& r) { colStyle_[c0] = r.style; });
}

const Cell* SheetIndex::cellAt(uint32_t row0, uint32_t col0) const {
  // Packed as Cell::key does, so row 1, column 2 is 65538. The column must stay below 65536, or it
  // would run into the row's bits.
  const uint64_t key = (uint64_t(row0) << 16) | col0;
  const auto& cells = sheet_.cells;
  auto it = std::lower_bound(order_.begin(), order_.end(), key,
                             [&](uint32_t i, uint64_t k) { return cells[i].key() < k; });
  // The search gives the first key not below the wanted one, which may belong to another position.
  if (it == order_.end() || cells[*it].key() != key) return nullptr;
  return &cells[*it];
}

uint32_t SheetIndex::styleAt(uint32_t row0, uint32_t col0) const {
  if (const Cell* c = cellAt(row0, col0); c && c->hasOwnStyle()) return c->style;
  return inheritedStyle(row0, col0);
}

namespace {

// The entry of a row among rows sorted by row, or end.
std::vector<const RowInfo*>::const_iterator findRow(const std::vector<const RowInfo*>& rows, uint32_t row0) {
  auto it = std::lower_bound(rows.begin(), rows.end(), row0, [](const RowInfo* ri, uint32_t r) { return ri->row < r; });
  return it != rows.end() && (*it)->row == row0 ? it : rows.end();
}

}  // namespace

uint32_t SheetIndex::inheritedStyle(uint32_t row0, uint32_t col0) const {
  // Cells are asked for row by row: the row's style is looked up once.
  if (row0 != lastRow_) {
    // The remembered row starts as UINT32_MAX, which is no sheet row, so the first call looks it
    // up. A row without an entry is remembered as style 0.
    auto it = findRow(rows_, row0);
    lastRowStyle_ = it != rows_.end() ? (*it)->style : 0;
    lastRow_ = row0;
  }
  if (lastRowStyle_ != 0) return lastRowStyle_;
  return col0 < colStyle_.size() ? colStyle_[col0] : 0;
}

// Above zero in either case, which the division in rowAtPoints relies on.
double SheetIndex::defaultRowHeight() const { return sheet_.defaultRowHeight > 0 ? sheet_.defaultRowHeight : 15; }

double SheetIndex::rowHeight(uint32_t row0) const {
  if (auto it = findRow(rows_, row0); it != rows_.end() && (*it)->height > 0) return (*it)->height;
  return defaultRowHeight();
}

double SheetIndex::rowTop(uint32_t row0) const {
  // The last entry above the row sets where the default rows below it start.
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row0, [](const RowInfo* ri, uint32_t r) { return ri->row < r; });
  if (it == rows_.begin()) return row0 * defaultRowHeight();
  const size_t k = static_cast<size_t>(it - rows_.begin()) - 1;
  const double below = tops_[k] + (rows_[k]->height > 0 ? rows_[k]->height : defaultRowHeight());
  // With a default of 15 and row 2 of height 30, row 5 starts at 30 + 30 + 2 * 15 = 90, in
  // agreement with tops_.
  return below + (row0 - rows_[k]->row - 1) * defaultRowHeight();
}

double SheetIndex::rowsHeight(uint32_t from0, uint32_t to0) const {
  if (to0 <= from0) return 0;
  // A difference of two tops, so a long span costs two searches and no walk over its rows.
  return rowTop(to0) - rowTop(from0);
}

uint32_t SheetIndex::rowAtPoints(double y) const {
  const double def = defaultRowHeight();
  // Written as a negation so that NaN gives row 0 too, along with zero and negatives.
  if (!(y > 0)) return 0;
  // The last entry whose top is at or above y.
  auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
  double start = 0;  // top of the default rows from `first` on
  uint32_t first = 0;
  if (it != tops_.begin()) {
    const size_t k = static_cast<size_t>(it - tops_.begin()) - 1;
    const double h = rows_[k]->height > 0 ? rows_[k]->height : def;
    if (y < tops_[k] + h) return rows_[k]->row;
    start = tops_[k] + h;
    first = rows_[k]->row + 1;
  }
  // With a default of 15 and row 2 of height 30, y = 80 gives start 60 and first 3, so 3 +
  // floor(20 / 15) = 4.
  const double r = first + std::floor((y - start) / def);
  // Clamped while still a double, since converting a value too large for uint32_t is undefined.
  return r >= kMaxRows - 1 ? kMaxRows - 1 : static_cast<uint32_t>(r);
}

}  // namespace quillmere::parser::xlsx
