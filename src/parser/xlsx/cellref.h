// A1 cell names: conversion to and from 1-based column and row numbers, and
// the sheet's bounds (A1:XFD1048576).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::parser::xlsx {

inline constexpr uint32_t kMaxColumns = 16384;   // A .. XFD
inline constexpr uint32_t kMaxRows = 1048576;

struct CellPos {
  uint32_t col = 0;  // 1-based
  uint32_t row = 0;  // 1-based
  bool operator==(const CellPos&) const = default;
};

// "B3" -> {2, 3}; "$B$3" too. Letters are case-insensitive. Names outside the
// sheet's bounds, or with anything else in them, give nothing.
std::optional<CellPos> parseCellName(std::string_view name);
// 1-based column number -> "A", "Z", "AA", ...; empty outside 1..16384.
std::string columnName(uint32_t col);
// {2, 3} -> "B3".
std::string cellName(uint32_t col, uint32_t row);
// The cell key of workbook JSON: 0-based row and column joined by "-".
std::string cellKey(uint32_t row0, uint32_t col0);
void appendCellKey(std::string& out, uint32_t row0, uint32_t col0);

struct CellRange {
  CellPos first;  // top-left after ordering
  CellPos last;   // bottom-right
  uint64_t cellCount() const {
    return uint64_t(last.row - first.row + 1) * uint64_t(last.col - first.col + 1);
  }
};

// "A1:B2" (either corner first) or a single "A1". Nothing when a corner is
// unreadable.
std::optional<CellRange> parseRange(std::string_view ref);

}  // namespace quillmere::parser::xlsx
