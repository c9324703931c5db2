// BIFF8 records and workbook streams built by hand for the .xls reader's
// tests, wrapped in compound files by libgsf's writer (tests/ole).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../ole/ole_builder.h"

namespace xlstest {

inline std::string u16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16)); }
inline std::string f64(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof d);
  return u32(static_cast<uint32_t>(bits)) + u32(static_cast<uint32_t>(bits >> 32));
}
inline std::string byte(uint8_t b) { return std::string(1, static_cast<char>(b)); }

inline std::string rec(uint16_t type, const std::string& body) {
  return u16(type) + u16(static_cast<uint16_t>(body.size())) + body;
}
// UTF-16LE code units of a text.
inline std::string wide(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += u16(c);
  return out;
}
// A string of LABEL records: count, flags, characters.
inline std::string str(const std::string& latin1) { return u16(static_cast<uint16_t>(latin1.size())) + byte(0) + latin1; }
inline std::string str(const std::u16string& s) { return u16(static_cast<uint16_t>(s.size())) + byte(1) + wide(s); }

inline std::string bof(uint16_t type) { return rec(0x0809, u16(0x0600) + u16(type) + u32(0) + u32(0)); }
inline std::string eof() { return rec(0x000A, ""); }
inline std::string boundSheet(const std::string& name, uint8_t type = 0) {
  return rec(0x0085, u32(0) + byte(0) + byte(type) + byte(static_cast<uint8_t>(name.size())) + byte(0) + name);
}
inline std::string boundSheet(const std::u16string& name) {
  return rec(0x0085, u32(0) + byte(0) + byte(0) + byte(static_cast<uint8_t>(name.size())) + byte(1) + wide(name));
}
// FONT: height in points, bold, italic, underline, colour index.
inline std::string font(double pt, bool bold = false, bool italic = false, bool under = false, uint16_t icv = 0x7FFF) {
  return rec(0x0031, u16(static_cast<uint16_t>(pt * 20)) + u16(italic ? 2 : 0) + u16(icv) + u16(bold ? 700 : 400) +
                         u16(0) + byte(under ? 1 : 0) + byte(0) + byte(0) + byte(0) + str("Arial"));
}
// XF: font index, number format, parent, alignment, fill pattern and colour.
inline std::string xf(uint16_t fontIdx, uint16_t numFmt = 0, uint16_t parent = 0, uint8_t align = 0,
                      uint8_t pattern = 0, uint8_t fore = 64) {
  return rec(0x00E0, u16(fontIdx) + u16(numFmt) + u16(static_cast<uint16_t>(parent << 4)) + byte(align) + byte(0) +
                         byte(0) + byte(0) + u32(0) + u32(static_cast<uint32_t>(pattern) << 26) +
                         u16(static_cast<uint16_t>(fore | (65 << 7))));
}
inline std::string number(uint16_t row, uint16_t col, double v, uint16_t xfIdx = 0) {
  return rec(0x0203, u16(row) + u16(col) + u16(xfIdx) + f64(v));
}
inline std::string label(uint16_t row, uint16_t col, const std::string& text, uint16_t xfIdx = 0) {
  return rec(0x0204, u16(row) + u16(col) + u16(xfIdx) + str(text));
}
inline std::string labelSst(uint16_t row, uint16_t col, uint32_t index, uint16_t xfIdx = 0) {
  return rec(0x00FD, u16(row) + u16(col) + u16(xfIdx) + u32(index));
}
// FORMULA with a cached number (or none: a string result) and its tokens.
inline std::string formula(uint16_t row, uint16_t col, const std::string& tokens, double cached = 0,
                           bool stringResult = false, uint16_t xfIdx = 0) {
  std::string value = stringResult ? std::string("\0\0\0\0\0\0\xFF\xFF", 8) : f64(cached);
  return rec(0x0006, u16(row) + u16(col) + u16(xfIdx) + value + u16(0) + u32(0) +
                         u16(static_cast<uint16_t>(tokens.size())) + tokens);
}
inline std::string shrfmla(uint16_t r1, uint16_t r2, uint8_t c1, uint8_t c2, const std::string& tokens) {
  return rec(0x04BC, u16(r1) + u16(r2) + byte(c1) + byte(c2) + byte(0) + byte(1) +
                         u16(static_cast<uint16_t>(tokens.size())) + tokens);
}
inline std::string merged(const std::vector<std::vector<uint16_t>>& areas) {
  std::string b = u16(static_cast<uint16_t>(areas.size()));
  for (const auto& a : areas) b += u16(a[0]) + u16(a[1]) + u16(a[2]) + u16(a[3]);
  return rec(0x00E5, b);
}

// Four plain fonts and the 16 XFs every workbook starts with (15 the cell default).
inline std::string baseStyles() {
  std::string s;
  for (int i = 0; i < 4; ++i) s += font(10);
  for (int i = 0; i < 16; ++i) s += xf(0);
  return s;
}

// A workbook stream: globals (with the given extra records) and one
// worksheet substream per sheet body.
inline std::string workbook(const std::string& globals, const std::vector<std::string>& sheets) {
  std::string s = bof(0x0005) + globals + eof();
  for (const auto& body : sheets) s += bof(0x0010) + body + eof();
  return s;
}

inline std::string xlsFile(const std::string& stream, const std::string& name = "Workbook") {
  return oletest::buildCompoundFile({{name, stream}});
}

}  // namespace xlstest
