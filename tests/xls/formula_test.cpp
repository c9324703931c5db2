// Formula tokens to text, and the function table against python3-xlrd's.
#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "parser/xls/formula.h"
#include "parser/xls/functions.h"
#include "xls_builder.h"

namespace xls = quillmere::parser::xls;
using namespace xlstest;

namespace {

std::string ref(uint16_t row, uint16_t col, uint8_t t = 0x24) { return byte(t) + u16(row) + u16(col); }
std::string area(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, uint8_t t = 0x25) {
  return byte(t) + u16(r1) + u16(r2) + u16(c1) + u16(c2);
}
std::string integer(uint16_t v) { return byte(0x1E) + u16(v); }
std::string num(double v) { return byte(0x1F) + f64(v); }
std::string func(uint16_t index) { return byte(0x21) + u16(index); }
std::string funcVar(uint8_t argc, uint16_t index) { return byte(0x22) + byte(argc) + u16(index); }
std::string ref3d(uint16_t ixti, uint16_t row, uint16_t col) { return byte(0x3A) + u16(ixti) + u16(row) + u16(col); }
std::string strTok(const std::string& s) { return byte(0x17) + byte(static_cast<uint8_t>(s.size())) + byte(0) + s; }
std::string attr(uint8_t flags, uint16_t data) { return byte(0x19) + byte(flags) + u16(data); }

xls::SheetNames twoSheets() {
  xls::SheetNames n;
  n.bound = {"Sales", "Costs"};
  return n;
}

}  // namespace

TEST(XlsFormula, TokensToText) {
  const std::string chinese = byte(0x17) + byte(2) + byte(1) + wide(u"北京");
  const struct {
    std::string tokens;
    const char* text;
  } cases[] = {
      {"", ""},
      {area(0, 1, 0, 1) + attr(0x10, 0), "SUM(A1:B2)"},
      {ref(0, 0) + ref(0, 1) + integer(2) + byte(0x05) + byte(0x03), "(A1+(B1*2))"},
      {ref(0, 0) + ref(0, 1) + integer(2) + byte(0x13) + byte(0x05) + byte(0x03), "(A1+(B1*(-2)))"},
      {ref(0, 0) + byte(0x16) + ref(0, 1) + funcVar(3, 1), "IF(A1,,B1)"},
      {func(74), "NOW()"},
      {ref(0, 0) + func(24), "ABS(A1)"},
      {ref(4, 0xC001), "B5"},
      {ref(65535, 16383), "XFD65536"},
      {ref3d(2, 0, 0), "Sheet3!A1"},
      {ref3d(1, 2, 3), "Costs!D3"},
      {byte(0x3B) + u16(0) + u16(0) + u16(9) + u16(0) + u16(2), "Sales!A1:C10"},
      {integer(0xFFFF), "65535"},
      {num(1.5) + num(1e15) + byte(0x06), "(1.5/1e+15)"},
      {chinese, "\"北京\""},
      {ref(0, 0) + byte(0x03), "A1"},                        // a binary operator over one text
      {ref(0, 0) + ref(0, 1), "A1B1"},                       // two texts left: joined
      {ref(0, 0) + byte(0x14), "(A1%)"},
      {ref(0, 0) + ref(0, 1) + byte(0x08), "(A1&B1)"},
      {ref(0, 0) + ref(0, 1) + byte(0x0E), "(A1<>B1)"},
      {ref(0, 0) + byte(0x15) + byte(0x12), "A1"},
      {strTok("a\"b"), "\"a\"b\""},
      {byte(0x29) + u16(5) + ref(0, 0) + ref(0, 1) + func(24), "(...)ABS(B1)"},
      {ref(0, 0, 0x2C), "REF"},
      {area(0, 0, 0, 0, 0x2D), "AREA"},
      {byte(0x3C) + u16(0) + u16(0) + u16(0), "#REF!"},
      {ref(0, 0) + area(0, 1, 0, 1, 0x45) + funcVar(2, 4), "SUM(A1,A1:B2)"},
      // The choose attribute's jump table is skipped with it.
      {ref(0, 0) + attr(0x04, 2) + u16(0) + u16(0) + u16(0) + integer(1) + integer(2) + funcVar(3, 100),
       "CHOOSE(A1,1,2)"},
      // Tokens the decoder does not render leave the whole formula empty.
      {byte(0x01) + u16(30) + u16(1), ""},                    // tExp
      {ref(0, 0) + byte(0x23) + u16(1) + u16(0) + byte(0x03), ""},  // tName
      {byte(0x1D) + byte(1), ""},                             // tBool
      {byte(0x1C) + byte(7), ""},                             // tErr
      {ref(0, 0) + ref(0, 1) + byte(0x10), ""},               // union
      {ref(0, 0) + ref(0, 1) + byte(0x0F), ""},               // intersection
      {byte(0x20) + std::string(7, '\0'), ""},                // array
      {byte(0x39) + u16(0) + u16(1) + u16(0), ""},            // tNameX
      {ref(0, 0) + byte(0x7F), ""},                           // no such token
      {ref(0, 0) + attr(0x04, 200), ""},                      // a jump table past the end
  };
  xls::SheetNames names = twoSheets();
  for (const auto& c : cases) EXPECT_EQ(xls::DecodeFormulaPtg(c.tokens, names), c.text) << c.text;
}

TEST(XlsFormula, TruncatedOperands) {
  xls::SheetNames names;
  // A string whose count runs past the end: its three header bytes are
  // passed over and the rest decodes.
  EXPECT_EQ(xls::DecodeFormulaPtg(byte(0x17) + byte(40) + byte(0) + integer(7), names), "7");
  // A reference cut short at the end is passed over byte by byte: its
  // operand bytes 0x00 are no token and make the formula empty.
  EXPECT_EQ(xls::DecodeFormulaPtg(integer(7) + byte(0x24) + u16(1), names), "");
  EXPECT_EQ(xls::DecodeFormulaPtg(integer(7) + byte(0x24), names), "7");
}

TEST(XlsFormula, SheetsThroughExternSheetEntries) {
  xls::SheetNames names;
  names.bound = {"Sales", "数据", "My notes"};
  names.haveExternSheet = true;
  names.extern_ = {std::string("'My notes'"), std::string("数据"), std::nullopt};
  EXPECT_EQ(xls::DecodeFormulaPtg(ref3d(0, 1, 1), names), "'My notes'!B2");
  EXPECT_EQ(xls::DecodeFormulaPtg(ref3d(1, 0, 0) + integer(1) + byte(0x03), names), "(数据!A1+1)");
  // An entry of another workbook, and one past the entries.
  EXPECT_EQ(xls::DecodeFormulaPtg(ref3d(2, 0, 0), names), "");
  EXPECT_EQ(xls::DecodeFormulaPtg(ref3d(7, 0, 0), names), "");
}

TEST(XlsFormula, SharedFormulaReferencesRebased) {
  xls::SheetNames names;
  // Row offset -1 and column offset 0, both relative (bits 15 and 14).
  std::string prevRow = byte(0x2C) + u16(0xFFFF) + u16(0xC000);
  std::string sameRowColA = byte(0x2C) + u16(0) + u16(0xC000 | 0xFF);  // column offset -1
  std::string absolute = byte(0x2C) + u16(4) + u16(2);                 // $C$5
  std::string areaRel = byte(0x2D) + u16(0xFFFF) + u16(0) + u16(0xC000) + u16(0xC001);
  EXPECT_EQ(xls::DecodeFormulaPtg(prevRow + sameRowColA + byte(0x03), names, xls::BaseCell{30, 2}), "(C30+B31)");
  EXPECT_EQ(xls::DecodeFormulaPtg(absolute, names, xls::BaseCell{30, 2}), "C5");
  EXPECT_EQ(xls::DecodeFormulaPtg(areaRel + attr(0x10, 0), names, xls::BaseCell{9, 3}), "SUM(D9:E10)");
}

TEST(XlsFormula, CellNamesAndSheetQuotes) {
  EXPECT_EQ(xls::cellRef(0, 0), "A1");
  EXPECT_EQ(xls::cellRef(0, 25), "Z1");
  EXPECT_EQ(xls::cellRef(0, 26), "AA1");
  EXPECT_EQ(xls::cellRef(0, 701), "ZZ1");
  EXPECT_EQ(xls::cellRef(0, 702), "AAA1");
  EXPECT_EQ(xls::quoteSheetName("Sales"), "Sales");
  EXPECT_EQ(xls::quoteSheetName("数据"), "数据");
  EXPECT_EQ(xls::quoteSheetName("My notes"), "'My notes'");
  EXPECT_EQ(xls::quoteSheetName("Bob's"), "'Bob''s'");
  EXPECT_EQ(xls::quoteSheetName("2024"), "'2024'");
  EXPECT_EQ(xls::quoteSheetName("A1"), "'A1'");
  EXPECT_EQ(xls::funcNameF(9999), "FUNC9999");
  EXPECT_EQ(xls::funcNameV(4), "SUM");
}

TEST(XlsFormula, FunctionTableMatchesXlrd) {
  FILE* p = ::popen(
      "/usr/bin/python3 -c 'import json, xlrd.formula as f; "
      "print(json.dumps({k: v[:3] for k, v in f.func_defs.items()}))'",
      "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ASSERT_EQ(::pclose(p), 0) << "python3-xlrd is needed (scripts/setup.d/xls.list)";
  auto defs = nlohmann::json::parse(out);
  ASSERT_GT(defs.size(), 250u);
  size_t known = 0;
  for (uint32_t i = 0; i < 1024; ++i) {
    auto f = xls::functionInfo(static_cast<uint16_t>(i));
    auto it = defs.find(std::to_string(i));
    if (it == defs.end()) {
      EXPECT_TRUE(f.name.empty()) << i;
      continue;
    }
    ++known;
    EXPECT_EQ(f.name, (*it)[0].get<std::string>()) << i;
    EXPECT_EQ(f.minArgs, (*it)[1].get<int>()) << i;
    EXPECT_EQ(f.maxArgs, (*it)[2].get<int>()) << i;
  }
  EXPECT_EQ(known, defs.size());
}

// Excel 5/95 operands: rows of 14 bits with the relative flags above them,
// one-byte columns, 3-D references by sheet position after eight reserved
// bytes, strings of 8-bit characters in the workbook's code page.
TEST(XlsFormula, Biff5Operands) {
  xls::SheetNames names;
  names.bound = {"Sales", "My data"};
  names.biff5 = true;
  names.narrow = [](std::string_view bytes) { return bytes == "\xCF\xF0" ? std::string("Пр") : std::string(bytes); };
  auto ref5 = [](uint16_t rowField, uint8_t col, uint8_t t = 0x24) { return byte(t) + u16(rowField) + byte(col); };
  auto area5 = [](uint16_t r1, uint16_t r2, uint8_t c1, uint8_t c2, uint8_t t = 0x25) {
    return byte(t) + u16(r1) + u16(r2) + byte(c1) + byte(c2);
  };
  auto sheets = [](int16_t link, uint16_t first, uint16_t last) {
    return u16(static_cast<uint16_t>(link)) + std::string(8, '\0') + u16(first) + u16(last);
  };
  const struct {
    std::string tokens;
    std::optional<xls::BaseCell> base;
    const char* text;
  } cases[] = {
      {ref5(0xC001, 1) + integer(2) + byte(0x05), std::nullopt, "(B2*2)"},  // relative flags: no "$" either way
      {area5(0x0001, 0x0002, 1, 1) + attr(0x10, 0), std::nullopt, "SUM(B2:B3)"},
      {ref5(0x3FFF, 255), std::nullopt, "IV16384"},
      {byte(0x17) + byte(2) + "\xCF\xF0" + ref5(0, 0) + byte(0x08), std::nullopt, "(\"Пр\"&A1)"},
      {ref5(0xFFFF, 0xFF, 0x2C), xls::BaseCell{30, 2}, "B30"},  // a row offset of -1, a column offset of -1
      {ref5(0xBFFF, 0xFF, 0x2C), xls::BaseCell{30, 2}, "IV30"},  // the same row offset, column IV itself
      {area5(0x8000, 0x8001, 0, 1, 0x2D) + attr(0x10, 0), xls::BaseCell{9, 3}, "SUM(A10:B11)"},
      {byte(0x3A) + sheets(-1, 1, 1) + u16(4) + byte(2), std::nullopt, "'My data'!C5"},
      {byte(0x3B) + sheets(-1, 0, 0) + u16(0) + u16(9) + byte(0) + byte(2), std::nullopt, "Sales!A1:C10"},
      {byte(0x3A) + sheets(-1, 0, 1) + u16(0) + byte(0), std::nullopt, "'Sales:My data'!A1"},
      {byte(0x3C) + sheets(-1, 0, 0) + u16(0) + byte(0), std::nullopt, "#REF!"},
      // Another workbook's sheet, and a sheet past the workbook's.
      {byte(0x3A) + sheets(1, 0, 0) + u16(0) + byte(0), std::nullopt, ""},
      {byte(0x3A) + sheets(-1, 5, 5) + u16(0) + byte(0), std::nullopt, ""},
      // A string whose count runs past the end: its two header bytes are passed over.
      {byte(0x17) + byte(40) + integer(7), std::nullopt, "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(xls::DecodeFormulaPtg(c.tokens, names, c.base), c.text) << c.text;
}
