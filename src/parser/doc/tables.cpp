/*
 * Turns the table modifiers of a row end into cell widths, merges and a border, then fits a
 * table's rows onto one shared column grid. A row goes through applyTapToRow first, and the
 * definition that returns has widths matching the cells left in the row. applyTableGrid takes
 * those definitions in row order, once the table's rows are complete, because column edges come
 * from all rows together. The vertical-merge marks set in the first step are used up and reset to
 * 0 in the second.
 */
#include "parser/doc/tables.h"

#include <algorithm>

#include "parser/doc/fkp.h"

namespace quillmere::parser::doc {

namespace {

// After two skipped bytes come the cell count, count + 1 cell edges of two bytes, and 20 bytes per
// cell. Two cells with edges 0, 1000, 2500 give widths 1000 and 1500, and the cell entries start
// at byte 7.
std::optional<TapDef> readDefTable(ByteView op) {
  if (op.size() <= 2) return std::nullopt;
  ByteView data = op.from(2);
  std::size_t itcMac = data.u8(0);
  if (itcMac < 1 || itcMac > 63 || data.size() < 2 * itcMac + 3) return std::nullopt;
  TapDef def;
  for (std::size_t i = 0; i < itcMac; ++i)
    def.widths.push_back(data.s16(1 + 2 * (i + 1)) - data.s16(1 + 2 * i));
  def.hmerge.assign(itcMac, 0);
  def.vmerge.assign(itcMac, 0);
  std::size_t tc = 2 * itcMac + 3;
  for (std::size_t i = 0; i < itcMac; ++i) {
    std::size_t at = tc + 20 * i;
    // Cells whose entry is cut off keep merge marks of 0; the widths still count.
    if (!data.has(at, 2)) break;
    std::uint16_t flags = data.u16(at);
    def.hmerge[i] = flags & 3;
    def.vmerge[i] = (flags >> 5) & 3;
  }
  return def;
}

std::optional<double> borderWidth(ByteView op) {
  std::size_t skip = (!op.empty() && op.u8(0) == op.size() - 1) ? 1 : 0;
  ByteView b = op.from(skip);
  std::size_t size = b.size() >= 80 ? 8 : b.size() >= 40 ? 4 : 0;
  if (size == 0) return std::nullopt;
  std::optional<double> widest;
  for (std::size_t i = 0; i < 6 && b.has(size * i, size); ++i) {
    unsigned a = b.u16(size * i);
    unsigned c = size == 8 ? b.u16(size * i + 2) : b.u8(size * i + 2);
    if (a != 0 && c != 0) {
      double w = std::max(0.25, a / 8.0);
      if (!widest || w > *widest) widest = w;
    }
  }
  return widest;
}

}  // namespace

std::optional<TapDef> parseTAP(ByteView grpprl) {
  std::optional<TapDef> def;
  iterSprms(grpprl, [&](std::uint16_t sprm, ByteView op) {
    if (sprm != 0xD608) return;
    if (auto d = readDefTable(op)) def = std::move(d);
  });
  return def;
}

std::optional<double> scanTableBorder(ByteView grpprl) {
  std::optional<double> widest;
  iterSprms(grpprl, [&](std::uint16_t sprm, ByteView op) {
    if (sprm != 0xD620) return;
    if (auto w = borderWidth(op); w && (!widest || *w > *widest)) widest = w;
  });
  return widest;
}

std::optional<TapDef> applyTapToRow(core::List<core::TableCell>& row, ByteView grpprl) {
  auto def = parseTAP(grpprl);
  if (!def) return def;
  // Must come before the folding below, while definition indexes still match the row's cells.
  for (std::size_t i = 0; i < row.size() && i < def->vmerge.size(); ++i) row[i].vMerge = def->vmerge[i];
  if (auto b = scanTableBorder(grpprl)) def->border = *b;
  core::List<core::TableCell> kept;
  std::vector<int> widths;
  for (std::size_t i = 0; i < row.size(); ++i) {
    int hm = i < def->hmerge.size() ? def->hmerge[i] : 0;
    int w = i < def->widths.size() ? def->widths[i] : 0;
    // Widths 1000, 500, 700 with marks 1, 2, 0 leave two cells of 1500 and 700. A first cell
    // marked 2 or 3 has nothing to join and is kept.
    if ((hm == 2 || hm == 3) && !kept.empty()) {
      widths.back() += w;
      continue;
    }
    kept.push_back(std::move(row[i]));
    widths.push_back(w);
  }
  row = std::move(kept);
  def->widths = std::move(widths);
  return def;
}

void applyTableGrid(core::Table& table, const std::vector<std::optional<TapDef>>& defs) {
  std::vector<long long> bounds{0};
  for (const auto& d : defs) {
    if (!d) continue;
    long long sum = 0;
    for (int w : d->widths) bounds.push_back(sum += w);
  }
  if (bounds.size() < 2) return;
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  // Widths that are all zero leave one edge, so this return also prevents a division by zero.
  if (bounds.size() < 2 || bounds.back() - bounds.front() < 1) return;
  double span = static_cast<double>(bounds.back() - bounds.front());
  table.width.clear();
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
    table.width.push_back(static_cast<double>(bounds[i + 1] - bounds[i]) * 100.0 / span);
  for (std::size_t k = 0; k < defs.size() && k < table.rows.size(); ++k) {
    if (!defs[k]) continue;
    auto& row = table.rows[k];
    long long sum = 0;
    for (std::size_t c = 0; c < row.size() && c < defs[k]->widths.size(); ++c) {
      // Rows of 1000 + 1000 and 500 + 1500 give edges 0, 500, 1000, 2000 and weights 25, 25, 50.
      // The first row's first cell covers three edges, so it spans two columns.
      long long lo = sum, hi = sum + defs[k]->widths[c];
      // Intervals [bounds[i], bounds[i + 1]] inside [lo, hi].
      auto first = std::lower_bound(bounds.begin(), bounds.end(), lo);
      auto last = std::upper_bound(bounds.begin(), bounds.end(), hi);
      std::int64_t n = last - first - 1;
      if (n > 1) row[c].colSpan = n;
      sum = hi;
    }
  }
  for (auto& row : table.rows)
    for (auto& cell : row) {
      if (cell.vMerge == 1) {
        cell.inlines.clear();
        cell.blocks.clear();
      }
      cell.vMerge = 0;
    }
}

}  // namespace quillmere::parser::doc
