/*
 * Converts between A1 cell names and column and row numbers, and builds the 0-based keys. Parsing
 * is strict: the whole text must be used up and lie within the sheet, or the result is empty.
 * parseRange reads both corners through parseCellName, so a whole-column range such as "A:C" gives
 * nothing.
 */
#include "parser/xlsx/cellref.h"

#include <algorithm>
#include <charconv>

namespace quillmere::parser::xlsx {

std::optional<CellPos> parseCellName(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  uint32_t col = 0;
  size_t letters = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') break;
    if (++letters > 3) return std::nullopt;
    // Base 26 without a zero digit: "AB" is 1 * 26 + 2 = 28. The limit of three letters keeps the
    // value from overflowing.
    col = col * 26 + static_cast<uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (letters == 0 || col > kMaxColumns) return std::nullopt;
  if (i < s.size() && s[i] == '$') ++i;
  if (i >= s.size()) return std::nullopt;
  uint64_t row = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + static_cast<uint64_t>(c - '0');
    if (row > kMaxRows) return std::nullopt;
  }
  if (row == 0) return std::nullopt;
  return CellPos{col, static_cast<uint32_t>(row)};
}

std::string columnName(uint32_t col) {
  if (col == 0 || col > kMaxColumns) return {};
  char buf[4];
  int n = 0;
  while (col > 0) {
    // Letters come out last first, hence the reversal below: 28 gives 'B' (27 % 26 = 1), then 1
    // gives 'A'.
    uint32_t d = (col - 1) % 26;
    buf[n++] = static_cast<char>('A' + d);
    col = (col - 1) / 26;
  }
  std::string out;
  while (n > 0) out.push_back(buf[--n]);
  return out;
}

std::string cellName(uint32_t col, uint32_t row) { return columnName(col) + std::to_string(row); }

void appendCellKey(std::string& out, uint32_t row0, uint32_t col0) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, row0);
  out.append(buf, r.ptr);
  out.push_back('-');
  r = std::to_chars(buf, buf + sizeof buf, col0);
  out.append(buf, r.ptr);
}

std::string cellKey(uint32_t row0, uint32_t col0) {
  std::string out;
  appendCellKey(out, row0, col0);
  return out;
}

std::optional<CellRange> parseRange(std::string_view ref) {
  auto colon = ref.find(':');
  auto a = parseCellName(ref.substr(0, colon));
  if (!a) return std::nullopt;
  CellPos b = *a;
  if (colon != std::string_view::npos) {
    auto second = parseCellName(ref.substr(colon + 1));
    if (!second) return std::nullopt;
    b = *second;
  }
  CellRange r;
  // Each axis is ordered on its own, so "B1:A3" becomes A1 to B3.
  r.first = {std::min(a->col, b.col), std::min(a->row, b.row)};
  r.last = {std::max(a->col, b.col), std::max(a->row, b.row)};
  return r;
}

}  // namespace quillmere::parser::xlsx
