// Workbook streams built record by record: what each record gives the
// tables, and how damaged and hostile input ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "core/json.h"
#include "parser/xls/workbook.h"
#include "xls_builder.h"

namespace xls = quillmere::parser::xls;
using namespace xlstest;
using nlohmann::json;

namespace {

json blocksOf(const quillmere::parser::ParseResult& r) {
  return json::parse(quillmere::core::EncodeDocument(r.document))["blocks"];
}
json warningsOf(const quillmere::parser::ParseResult& r) {
  return json::parse(quillmere::core::EncodeWarnings(r.warnings));
}
// A position past its row's end (rows end at their last cell) as no cell.
json cell(const json& blocks, size_t sheet, size_t row, size_t col) {
  const json& rows = blocks[sheet]["rows"];
  if (row >= rows.size() || col >= rows[row].size()) return json::object();
  return rows[row][col];
}
std::string text(const json& blocks, size_t sheet, size_t row, size_t col) {
  const json& c = cell(blocks, sheet, row, col);
  if (!c.contains("inline") || c["inline"].empty()) return "<none>";
  return c["inline"][0]["content"].get<std::string>();
}
std::string formulaOf(const json& blocks, size_t sheet, size_t row, size_t col) {
  return cell(blocks, sheet, row, col).value("formula", "");
}

std::string ref(uint16_t row, uint16_t col) { return byte(0x24) + u16(row) + u16(col); }
std::string refN(int16_t dr, int8_t dc) {
  return byte(0x2C) + u16(static_cast<uint16_t>(dr)) + u16(static_cast<uint16_t>(0xC000 | static_cast<uint8_t>(dc)));
}
std::string ref3d(uint16_t ixti, uint16_t row, uint16_t col) { return byte(0x3A) + u16(ixti) + u16(row) + u16(col); }
std::string tExp(uint16_t row, uint16_t col) { return byte(0x01) + u16(row) + u16(col); }

const char* kNoSheets = "未能从 .xls 提取到工作表（可能是加密或不支持的变体）";
const char* kTruncated = "工作簿记录长度越界，已截断解析";

}  // namespace

TEST(XlsReader, SheetNamesAndSubstreams) {
  std::string globals = baseStyles() + boundSheet("Sales") + boundSheet(u"数据") + boundSheet("Chart1", 2) +
                        boundSheet("Costs");
  std::string stream = workbook(globals, {label(0, 0, "a"), label(0, 0, "b"), label(0, 0, "c"), label(0, 0, "d")});
  // A chart substream between the worksheets takes no sheet.
  std::string chart = bof(0x0020) + label(0, 0, "chart cell") + eof();
  size_t third = stream.rfind(bof(0x0010));
  stream.insert(third, chart);
  auto r = xls::readWorkbookStream(stream);
  json b = blocksOf(r);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0]["style"], "Sales");
  EXPECT_EQ(b[1]["style"], "数据");
  EXPECT_EQ(b[2]["style"], "Costs");
  EXPECT_EQ(b[3]["style"], "Sheet4");  // a worksheet without a BOUNDSHEET record
  EXPECT_EQ(text(b, 2, 0, 0), "c");
  EXPECT_EQ(text(b, 3, 0, 0), "d");
  EXPECT_EQ(warningsOf(r), json::array());
}

TEST(XlsReader, CellRecordsAndCachedValues) {
  std::string sst = rec(0x00FC, u32(2) + u32(2) + str("first") + str(u"第二"));
  std::string sheet = number(0, 0, 12345678.9) + rec(0x027E, u16(0) + u16(1) + u16(15) + u32((150u << 2) | 3)) +
                      rec(0x00BD, u16(1) + u16(0) + u16(15) + u32((7u << 2) | 2) + u16(15) + u32(0x3FF00000u) + u16(2)) +
                      labelSst(2, 0, 1) + labelSst(2, 1, 9) + label(2, 2, "plain") +
                      formula(3, 0, ref(0, 0) + byte(0x1E) + u16(2) + byte(0x05), 1.5) +
                      formula(3, 1, ref(0, 1) + byte(0x1E) + u16(2) + byte(0x05), 3) +
                      formula(3, 2, ref(2, 2), 0, true) + rec(0x0207, str("plain")) +
                      // Constants of BOOLERR records, and an error result.
                      rec(0x0205, u16(3) + u16(3) + u16(15) + byte(0) + byte(0)) +
                      rec(0x0205, u16(3) + u16(4) + u16(15) + byte(0x2A) + byte(1)) +
                      rec(0x0006, u16(3) + u16(5) + u16(15) + byte(2) + byte(0) + byte(0x17) + std::string(3, '\0') +
                                      "\xFF\xFF" + u16(0) + u32(0) + u16(5) + ref(0, 0)) +
                      // A boolean result, with its formula.
                      rec(0x0006, u16(0) + u16(2) + u16(15) + byte(1) + byte(0) + byte(1) + std::string(3, '\0') +
                                      "\xFF\xFF" + u16(0) + u32(0) + u16(5) + ref(0, 0)) +
                      rec(0x0201, u16(4) + u16(5) + u16(15));
  auto r = xls::readWorkbookStream(workbook(baseStyles() + boundSheet("S") + sst, {sheet}));
  json b = blocksOf(r);
  EXPECT_EQ(text(b, 0, 0, 0), "1.23456789e+07");
  EXPECT_EQ(text(b, 0, 0, 1), "1.5");
  EXPECT_EQ(text(b, 0, 1, 0), "7");
  EXPECT_EQ(text(b, 0, 1, 1), "1");
  EXPECT_EQ(text(b, 0, 2, 0), "第二");
  EXPECT_EQ(text(b, 0, 2, 1), "");  // an index past the strings
  EXPECT_EQ(text(b, 0, 3, 0), "1.5");
  EXPECT_EQ(formulaOf(b, 0, 3, 0), "(A1*2)");
  EXPECT_EQ(text(b, 0, 3, 1), "3");
  EXPECT_EQ(text(b, 0, 3, 2), "plain");
  EXPECT_EQ(formulaOf(b, 0, 3, 2), "C3");
  EXPECT_EQ(text(b, 0, 0, 2), "TRUE");
  EXPECT_EQ(formulaOf(b, 0, 0, 2), "A1");
  EXPECT_EQ(cell(b, 0, 0, 2)["stored"], "1");
  EXPECT_EQ(cell(b, 0, 0, 2)["storedType"], "b");
  EXPECT_EQ(text(b, 0, 3, 3), "FALSE");
  EXPECT_EQ(cell(b, 0, 3, 3)["stored"], "0");
  EXPECT_EQ(text(b, 0, 3, 4), "#N/A");
  EXPECT_EQ(cell(b, 0, 3, 4)["storedType"], "e");
  EXPECT_EQ(text(b, 0, 3, 5), "#REF!");
  EXPECT_EQ(formulaOf(b, 0, 3, 5), "A1");
  // A formula's text result keeps its type beside it.
  EXPECT_EQ(cell(b, 0, 3, 2)["storedType"], "s");
  // The blank cell widens nothing: the table ends at row 4, column 3.
  ASSERT_EQ(b[0]["rows"].size(), 4u);
  EXPECT_EQ(b[0]["rows"][0].size(), 3u);
  EXPECT_EQ(cell(b, 0, 0, 0)["isHeader"], true);
  EXPECT_FALSE(cell(b, 0, 1, 0).contains("isHeader"));
}

TEST(XlsReader, FontsFillsMergesAndStyles) {
  std::string fonts;
  for (int i = 0; i < 4; ++i) fonts += font(10);
  fonts += font(14, true, false, false, 10);  // index 5 (4 is never stored)
  fonts += font(9, false, true, true);        // index 6
  std::string xfs;
  for (int i = 0; i < 16; ++i) xfs += xf(0);
  xfs += xf(5);                             // 16: bold red 14 pt
  xfs += xf(6, 0, 0, 2);                    // 17: italic underlined, centred
  xfs += xf(0, 0, 0, 3, 1, 10);             // 18: solid fill, colour 10, right
  xfs += xf(0, 0, 0, 0, 1, 12);             // 19: fill colour 12 (changed by PALETTE)
  xfs += xf(0, 0, 0, 0, 0, 10);             // 20: no pattern: no fill
  xfs += xf(0, 0, 0, 0, 1, 64);             // 21: system colour: no fill
  xfs += xf(0);                             // 22: a style's own format
  xfs += xf(0, 0, 22);                      // 23: a cell format under it
  std::string style = rec(0x0293, u16(0x8000 | 22) + byte(16) + byte(0xFF));  // a bold built-in style
  // Colours 8 to 12: the default ones but for 12.
  std::string palette = rec(0x0092, u16(5) + std::string("\0\0\0\0\xFF\xFF\xFF\0\xFF\0\0\0\0\xFF\0\0\x12\x34\x56\0", 20));
  std::string sheet = label(0, 0, "bold", 16) + label(0, 1, "ital", 17) + label(0, 2, "fill", 18) +
                      label(0, 3, "palette", 19) + label(0, 4, "none", 20) + label(0, 5, "sys", 21) +
                      label(0, 6, "styled", 23) + label(2, 0, "merged") + label(2, 1, "hidden") + label(3, 0, "covered") +
                      merged({{2, 3, 0, 1}, {5, 5, 0, 2}});
  auto r = xls::readWorkbookStream(workbook(fonts + xfs + style + palette + boundSheet("S"), {sheet}));
  json b = blocksOf(r);
  json c = cell(b, 0, 0, 0)["inline"][0];
  EXPECT_EQ(c["bold"], true);
  EXPECT_EQ(c["color"], "#FF0000");
  EXPECT_EQ(c["fontSize"], 14);
  c = cell(b, 0, 0, 1)["inline"][0];
  EXPECT_EQ(c["italic"], true);
  EXPECT_EQ(c["under"], true);
  EXPECT_EQ(c["align"], "center");
  EXPECT_FALSE(c.contains("bold"));
  EXPECT_EQ(cell(b, 0, 0, 2)["inline"][0]["bg"], "#FF0000");
  EXPECT_EQ(cell(b, 0, 0, 2)["inline"][0]["align"], "right");
  EXPECT_EQ(cell(b, 0, 0, 3)["inline"][0]["bg"], "#123456");
  EXPECT_FALSE(cell(b, 0, 0, 4)["inline"][0].contains("bg"));
  EXPECT_FALSE(cell(b, 0, 0, 5)["inline"][0].contains("bg"));
  EXPECT_EQ(cell(b, 0, 0, 6)["inline"][0]["bold"], true);
  // A1:B2 of the merge at row 3: spans on the top-left, the rest empty.
  EXPECT_EQ(cell(b, 0, 2, 0)["rowSpan"], 2);
  EXPECT_EQ(cell(b, 0, 2, 0)["colSpan"], 2);
  EXPECT_EQ(text(b, 0, 2, 1), "<none>");
  EXPECT_EQ(text(b, 0, 3, 0), "<none>");
  // A merged area without a cell record at its top-left still has its
  // spans, and its row.
  ASSERT_EQ(b[0]["rows"].size(), 6u);
  EXPECT_EQ(cell(b, 0, 5, 0)["colSpan"], 3);
  EXPECT_EQ(text(b, 0, 5, 0), "");
}

TEST(XlsReader, DatesAndTimes) {
  std::string formats = rec(0x041E, u16(164) + str("hh:mm")) + rec(0x041E, u16(165) + str("yyyy\"年\"m\"月\"d\"日\"")) +
                        rec(0x041E, u16(166) + str("0.00\"d\""));
  std::string xfs = baseStyles() + xf(0, 14) + xf(0, 22) + xf(0, 164) + xf(0, 165) + xf(0, 166) + xf(0, 47);
  std::string sheet = number(0, 0, 45356, 16) + number(0, 1, 45356.6043402778, 17) + number(0, 2, 0.40625, 18) +
                      rec(0x027E, u16(0) + u16(3) + u16(19) + u32((45356u << 2) | 2)) + number(0, 4, 45356, 20) +
                      formula(0, 5, byte(0x1E) + u16(1), 0.5, false, 16) + number(0, 6, 0.75, 21);
  auto r = xls::readWorkbookStream(workbook(xfs + formats + boundSheet("S"), {sheet}));
  json b = blocksOf(r);
  EXPECT_EQ(text(b, 0, 0, 0), "2024-03-05");
  EXPECT_EQ(text(b, 0, 0, 1), "2024-03-05 14:30:15");
  EXPECT_EQ(text(b, 0, 0, 2), "09:45:00");
  EXPECT_EQ(text(b, 0, 0, 3), "2024-03-05");
  // A number format that is no date: the number as the code shows it, and beside.
  EXPECT_EQ(text(b, 0, 0, 4), "45356.00d");
  EXPECT_EQ(cell(b, 0, 0, 4)["stored"], "45356");
  EXPECT_EQ(text(b, 0, 0, 5), "1899-12-30 12:00:00");
  EXPECT_EQ(text(b, 0, 0, 6), "18:00:00");
  // The 1904 date system counts from 1904-01-01.
  auto r1904 = xls::readWorkbookStream(workbook(xfs + rec(0x0022, u16(1)) + boundSheet("S"), {number(0, 0, 0, 16)}));
  EXPECT_EQ(text(blocksOf(r1904), 0, 0, 0), "1904-01-01");
}

// The stored value beside the text where a save would not take it back from
// the text and the token: a time finer than seconds, a number under the
// text format, texts that would be taken for a number or a formula.
TEST(XlsReader, StoredValuesBesideTheText) {
  std::string xfs = baseStyles() + xf(0, 22) + xf(0, 49) + xf(0, 14);
  std::string sheet = number(0, 0, 45356.6043402778, 16) + number(0, 1, 12.5, 17) + number(0, 2, 45356, 18) +
                      number(0, 3, 12.5) + label(1, 0, "2004") + label(1, 1, "=1+1") + label(1, 2, "007") +
                      label(1, 3, "-1.5e3");
  json b = blocksOf(xls::readWorkbookStream(workbook(xfs + boundSheet("S"), {sheet})));
  const struct {
    size_t r, c;
    const char *text, *fmt, *stored, *storedType;
  } cases[] = {
      {0, 0, "2024-03-05 14:30:15", "date", "45356.6043402778", "n"},
      {0, 1, "12.5", "@", "12.5", "n"},
      {0, 2, "2024-03-05", "date", "", ""},
      {0, 3, "12.5", "", "", ""},
      {1, 0, "2004", "", "2004", "s"},
      {1, 1, "=1+1", "", "=1+1", "s"},
      {1, 2, "007", "", "", ""},  // the writer keeps it as text
      {1, 3, "-1.5e3", "", "-1.5e3", "s"},
  };
  for (const auto& c : cases) {
    json cl = cell(b, 0, c.r, c.c);
    EXPECT_EQ(text(b, 0, c.r, c.c), c.text) << c.text;
    EXPECT_EQ(cl.value("fmt", ""), c.fmt) << c.text;
    EXPECT_EQ(cl.value("stored", ""), c.stored) << c.text;
    EXPECT_EQ(cl.value("storedType", ""), c.storedType) << c.text;
  }
}

TEST(XlsReader, SharedStringsCarriedOnInContinueRecords) {
  // 700 strings of 14 characters: the SST fills 8224 bytes and goes on in
  // CONTINUE records; one string crosses from one-byte to UTF-16 characters
  // at a record end, one has formatting runs and a phonetic block.
  std::vector<std::string> strings;
  for (int i = 0; i < 700; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "string %07d", i);
    strings.push_back(buf);
  }
  std::string rich = u16(3) + byte(0x0C) + u16(1) + u32(4) + "abc" + u32(0) + "PHON";
  const std::string crossing = "crossing";
  std::string rest = byte(1) + wide(u"sing中文") + str(std::string("after"));
  // Records of at most 8224 bytes, cut between strings except for the last
  // cut, inside "crossing", whose next record starts with its flags byte.
  std::string sst;
  std::string cur = u32(704) + u32(704);
  std::vector<std::string> parts;
  auto addString = [&](const std::string& s) {
    if (cur.size() + s.size() > 8224) {
      parts.push_back(cur);
      cur.clear();
    }
    cur += s;
  };
  addString(str(std::string("lead")));
  addString(rich);
  for (const auto& s : strings) addString(str(s));
  cur += u16(static_cast<uint16_t>(crossing.size() + 2)) + byte(0) + crossing.substr(0, 4);
  parts.push_back(cur);
  parts.push_back(rest);
  sst = rec(0x00FC, parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) sst += rec(0x003C, parts[i]);
  ASSERT_GE(parts.size(), 3u);
  std::string sheet = labelSst(0, 0, 0) + labelSst(1, 0, 1) + labelSst(2, 0, 2) + labelSst(3, 0, 699) +
                      labelSst(4, 0, 702) + labelSst(5, 0, 703) + labelSst(6, 0, 650);
  auto r = xls::readWorkbookStream(workbook(baseStyles() + boundSheet("S") + sst, {sheet}));
  json b = blocksOf(r);
  EXPECT_EQ(text(b, 0, 0, 0), "lead");
  EXPECT_EQ(text(b, 0, 1, 0), "abc");
  EXPECT_EQ(text(b, 0, 2, 0), "string 0000000");
  EXPECT_EQ(text(b, 0, 3, 0), "string 0000697");
  EXPECT_EQ(text(b, 0, 4, 0), "crossing中文");
  EXPECT_EQ(text(b, 0, 5, 0), "after");
  EXPECT_EQ(text(b, 0, 6, 0), "string 0000648");
}

// Each string as the table's records lay it out: within one record or across
// record ends, one-byte (ASCII, Latin-1, with NUL characters) or UTF-16, and
// the table cut short.
TEST(XlsReader, SharedStringLayouts) {
  const struct {
    const char* what;
    std::vector<std::string> bodies;  // the SST's, then its CONTINUE records'
    std::vector<std::string> texts;   // of string 0, 1, ...
  } cases[] = {
      {"one-byte within a record",
       {u32(3) + u32(3) + str(std::string("plain")) + str(std::string("caf\xE9")) + str(std::string("a\0b", 3))},
       {"plain", "caf\xC3\xA9", "ab"}},
      {"UTF-16 within a record", {u32(2) + u32(2) + str(u"第二") + str(u"ascii")}, {"第二", "ascii"}},
      {"a header at a record's end, its characters after the next one's flags byte",
       {u32(2) + u32(2) + u16(5) + byte(0), byte(0) + "tail!" + str(std::string("next"))},
       {"tail!", "next"}},
      {"a header cut by a record's end", {u32(2) + u32(2) + u16(3), byte(0) + "abc" + str(std::string("z"))},
       {"abc", "z"}},
      {"one-byte, then UTF-16 after the record's end",
       {u32(2) + u32(2) + u16(4) + byte(0) + "ab", byte(1) + wide(u"中文") + str(std::string("after"))},
       {"ab中文", "after"}},
      {"UTF-16, then one-byte, runs after the record's end",
       {u32(2) + u32(2) + u16(4) + byte(0x09) + u16(1) + wide(u"中"),
        byte(0) + "xyz" + u32(0) + str(std::string("after"))},
       {"中xyz", "after"}},
      {"characters the records run out of", {u32(2) + u32(2) + u16(9) + byte(0) + "abc"}, {"abc", ""}},
      {"an empty record before the rest",
       {u32(2) + u32(2) + u16(6) + byte(0) + "abc", "", byte(0) + "def"},
       {"abc", ""}},
  };
  for (const auto& c : cases) {
    std::string sst = rec(0x00FC, c.bodies[0]);
    for (size_t i = 1; i < c.bodies.size(); ++i) sst += rec(0x003C, c.bodies[i]);
    std::string sheet;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      auto row = static_cast<uint16_t>(i);
      sheet += labelSst(row, 0, static_cast<uint32_t>(i)) + label(row, 1, "x");
    }
    std::string stream = workbook(baseStyles() + boundSheet("S") + sst, {sheet});
    // The stream in memory is read in place; a small one from its container
    // comes in libgsf's own copy, whose windows the reader copies.
    auto inMemory = xls::readWorkbookStream(stream);
    auto file = xls::readXls(xlsFile(stream));
    ASSERT_TRUE(file.ok()) << c.what;
    for (const auto* r : {&inMemory, &*file}) {
      json b = blocksOf(*r);
      for (size_t i = 0; i < c.texts.size(); ++i) {
        std::string got = text(b, 0, i, 0);
        EXPECT_EQ(got == "<none>" ? "" : got, c.texts[i]) << c.what << ", string " << i;
      }
    }
  }
}

TEST(XlsReader, SharedFormulas) {
  // B2:B4 share "A<row>*2" with B2 as master; C2 names a master with no
  // SHRFMLA record and keeps only its cached value.
  std::string tokens = refN(0, -1) + byte(0x1E) + u16(2) + byte(0x05);
  std::string sheet = formula(1, 1, tExp(1, 1), 2) + shrfmla(1, 3, 1, 1, tokens) +
                      formula(2, 1, tExp(1, 1), 4) + formula(3, 1, tExp(1, 1), 6) +
                      formula(1, 2, tExp(1, 2), 8) +
                      // a cell outside the range of the master it names
                      formula(5, 1, tExp(1, 1), 9);
  auto r = xls::readWorkbookStream(workbook(baseStyles() + boundSheet("S"), {sheet}));
  json b = blocksOf(r);
  EXPECT_EQ(formulaOf(b, 0, 1, 1), "(A2*2)");
  EXPECT_EQ(formulaOf(b, 0, 2, 1), "(A3*2)");
  EXPECT_EQ(formulaOf(b, 0, 3, 1), "(A4*2)");
  EXPECT_EQ(text(b, 0, 3, 1), "6");
  EXPECT_EQ(formulaOf(b, 0, 1, 2), "");
  EXPECT_EQ(text(b, 0, 1, 2), "8");
  EXPECT_EQ(formulaOf(b, 0, 5, 1), "");
}

TEST(XlsReader, ReferencesToOtherSheetsThroughExternSheet) {
  std::string supbooks = rec(0x01AE, u16(3) + u16(0x0401)) +
                         rec(0x01AE, u16(1) + str(std::string("\x01other.xls")) + str(std::string("Sheet1")));
  // Entries in order of first use: Notes, then Data, then another workbook's sheet.
  std::string externs = rec(0x0017, u16(4) + u16(0) + u16(2) + u16(2) + u16(0) + u16(1) + u16(1) + u16(1) + u16(0) +
                                        u16(0) + u16(0) + u16(0) + u16(1));
  std::string globals = baseStyles() + boundSheet("Sales") + boundSheet("My data") + boundSheet("Notes") + supbooks + externs;
  std::string sheet = formula(0, 0, ref3d(0, 1, 1), 7) + formula(0, 1, ref3d(1, 0, 0), 1) +
                      formula(0, 2, ref3d(2, 0, 0), 1) + formula(0, 3, ref3d(3, 0, 0), 1);
  auto r = xls::readWorkbookStream(workbook(globals, {sheet, label(0, 0, "x"), label(0, 0, "y")}));
  json b = blocksOf(r);
  EXPECT_EQ(formulaOf(b, 0, 0, 0), "Notes!B2");
  EXPECT_EQ(formulaOf(b, 0, 0, 1), "'My data'!A1");
  EXPECT_EQ(formulaOf(b, 0, 0, 2), "");  // another workbook's sheet
  EXPECT_EQ(formulaOf(b, 0, 0, 3), "'Sales:My data'!A1");  // a span of sheets
  EXPECT_EQ(text(b, 0, 0, 2), "1");
  // Without an EXTERNSHEET record the index is the sheet's position.
  auto plain = xls::readWorkbookStream(workbook(baseStyles() + boundSheet("Sales") + boundSheet("Costs"),
                                                {formula(0, 0, ref3d(1, 0, 0), 1) + formula(0, 1, ref3d(5, 0, 0), 1)}));
  EXPECT_EQ(formulaOf(blocksOf(plain), 0, 0, 0), "Costs!A1");
  EXPECT_EQ(formulaOf(blocksOf(plain), 0, 0, 1), "Sheet6!A1");
}

TEST(XlsReader, DamagedAndHostileStreams) {
  std::string good = workbook(baseStyles() + boundSheet("A") + boundSheet("B"), {label(0, 0, "kept")});
  // Cut in the middle of the second sheet's record.
  std::string cut = good + bof(0x0010) + rec(0x0204, u16(0) + u16(0) + u16(0) + str("lost")).substr(0, 9);
  auto r = xls::readWorkbookStream(cut);
  json b = blocksOf(r);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(text(b, 0, 0, 0), "kept");
  EXPECT_EQ(warningsOf(r), json::array({{{"level", "warn"}, {"stage", "parse"}, {"message", kTruncated}}}));

  // Encrypted: FILEPASS ends the read with no sheets.
  std::string enc = bof(0x0005) + rec(0x002F, u16(1) + std::string(52, 'k')) + baseStyles() + boundSheet("A") + eof() +
                    bof(0x0010) + label(0, 0, "garbage") + eof();
  r = xls::readWorkbookStream(enc);
  EXPECT_TRUE(r.document.blocks.empty());
  EXPECT_EQ(warningsOf(r), json::array({{{"level", "warn"}, {"stage", "parse"}, {"message", kNoSheets}}}));

  // Cells before any worksheet, short records, loops of parents, a style
  // mark on a format not read yet: passed over.
  std::string odd = label(0, 0, "before") + rec(0x0204, "ab") + bof(0x0005) + font(10) +
                    rec(0x0293, u16(0x8000 | 3) + byte(3) + byte(0)) + xf(0, 0, 1) + xf(0, 0, 0) + boundSheet("S") +
                    eof() + bof(0x0010) + label(0, 0, "x", 1) + rec(0x00FD, u16(0)) + eof();
  r = xls::readWorkbookStream(odd);
  b = blocksOf(r);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(text(b, 0, 0, 0), "x");

  // The table budget counts cells, never the empty positions between them:
  // a far cell is kept, its row running to it, the rows before it empty.
  std::string far = workbook(baseStyles() + boundSheet("Far"), {label(0, 0, "top") + label(60000, 199, "far")});
  r = xls::readWorkbookStream(far, {.maxGridCells = 2000});
  b = blocksOf(r);
  EXPECT_EQ(warningsOf(r), json::array());
  ASSERT_EQ(b[0]["rows"].size(), 60001u);
  EXPECT_EQ(b[0]["rows"][0].size(), 1u);
  EXPECT_EQ(b[0]["rows"][1], json::array());
  EXPECT_EQ(b[0]["rows"][60000].size(), 200u);
  EXPECT_EQ(text(b, 0, 60000, 199), "far");
  // A sheet past the budget keeps its first rows; the next sheet has what
  // is left.
  std::string dense;
  for (uint16_t row = 0; row < 30; ++row)
    for (uint16_t col = 0; col < 100; ++col) dense += number(row, col, col);
  r = xls::readWorkbookStream(
      workbook(baseStyles() + boundSheet("Big") + boundSheet("Next"), {dense, label(0, 0, "next")}),
      {.maxGridCells = 2050});
  b = blocksOf(r);
  EXPECT_EQ(b[0]["rows"].size(), 20u);
  EXPECT_EQ(text(b, 1, 0, 0), "next");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message, "工作表 Big 过大，只读取了前 20 行");
  // Far cells on every row: the positions, empty ones included, have a
  // bound of their own.
  std::string edge;
  for (uint16_t row = 0; row < 100; ++row) edge += label(row, 255, "edge");
  r = xls::readWorkbookStream(workbook(baseStyles() + boundSheet("Edge"), {edge}), {.maxGridPositions = 256 * 40});
  b = blocksOf(r);
  EXPECT_EQ(b[0]["rows"].size(), 40u);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message, "工作表 Edge 过大，只读取了前 40 行");

  // No sheet at all, and nothing but a header: no tables, still a list.
  r = xls::readWorkbookStream(bof(0x0005) + eof());
  EXPECT_EQ(warningsOf(r)[0]["message"], kNoSheets);
  EXPECT_EQ(blocksOf(r), json::array());
  r = xls::readWorkbookStream("\x09\x08");
  EXPECT_EQ(warningsOf(r)[0]["message"], kNoSheets);
}

// Records that come back to a position, in or out of row order: the later
// text and look win where they have them, bold and the like add up.
TEST(XlsReader, RepeatedAndUnorderedRecords) {
  std::string fonts;
  for (int i = 0; i < 4; ++i) fonts += font(10);
  fonts += font(14, true);                      // 5: bold 14 pt
  fonts += font(9, false, true, false, 10);     // 6: italic red 9 pt
  std::string xfs;
  for (int i = 0; i < 16; ++i) xfs += xf(0);
  xfs += xf(5) + xf(6, 0, 0, 2);  // 16, 17 (centred)
  std::string sheet = label(3, 1, "late") + label(0, 0, "first", 16) + label(1, 0, "b") + label(0, 0, "again", 17) +
                      label(2, 2, "c") + rec(0x0201, u16(1) + u16(0) + u16(16)) + label(0, 2, "back") +
                      label(3, 1, "", 17) + number(1, 1, 2.5);
  auto r = xls::readWorkbookStream(workbook(fonts + xfs + boundSheet("S"), {sheet}));
  json b = blocksOf(r);
  ASSERT_EQ(b[0]["rows"].size(), 4u);
  ASSERT_EQ(b[0]["rows"][0].size(), 3u);
  json a1 = cell(b, 0, 0, 0)["inline"][0];
  EXPECT_EQ(a1["content"], "again");
  EXPECT_EQ(a1["bold"], true);
  EXPECT_EQ(a1["italic"], true);
  EXPECT_EQ(a1["color"], "#FF0000");
  EXPECT_EQ(a1["fontSize"], 9);
  EXPECT_EQ(a1["align"], "center");
  json a2 = cell(b, 0, 1, 0)["inline"][0];
  EXPECT_EQ(a2["content"], "b");
  EXPECT_EQ(a2["bold"], true);
  EXPECT_EQ(text(b, 0, 0, 2), "back");
  EXPECT_EQ(text(b, 0, 1, 1), "2.5");
  EXPECT_EQ(text(b, 0, 2, 2), "c");
  json b4 = cell(b, 0, 3, 1)["inline"][0];
  EXPECT_EQ(b4["content"], "late");
  EXPECT_EQ(b4["align"], "center");
}

// The JSON written row by row is the model's JSON, byte for byte, with the
// same warnings and errors.
TEST(XlsReader, RowByRowJsonIsTheModelsJson) {
  std::string fonts;
  for (int i = 0; i < 4; ++i) fonts += font(10);
  fonts += font(14, true);
  std::string xfs;
  for (int i = 0; i < 16; ++i) xfs += xf(0);
  xfs += xf(5, 0, 0, 3, 1, 10);
  std::string globals = fonts + xfs + boundSheet("One") + boundSheet(u"数据") + boundSheet("Big");
  std::string one = label(0, 0, "head \"q\"", 16) + label(4, 3, "x") + label(1, 0, "y") + label(0, 0, "z") +
                    number(2, 1, 1234567.5) + merged({{1, 2, 0, 1}, {6, 6, 0, 0}});
  std::string big = label(0, 0, "top") + label(3000, 9, "far");
  // Records in order, as the files seen write them: rows are written as they
  // come (a formula's string result, shared formulas, merges listed after
  // the cells, a date).
  std::string sst = rec(0x00FC, u32(2) + u32(2) + str("first") + str(u"第二"));
  std::string shared = refN(0, -1) + byte(0x1E) + u16(2) + byte(0x05);
  std::string ordered =
      label(0, 0, "head", 16) + labelSst(0, 1, 1) + number(0, 2, 45000.5, 17) +
      formula(1, 0, ref(0, 2), 0, true) + rec(0x0207, str("result")) + formula(1, 1, tExp(1, 1), 2) +
      shrfmla(1, 3, 1, 1, shared) + formula(1, 2, ref(9, 9), 0, true) + number(1, 3, 3) + rec(0x0207, str("kept")) +
      formula(2, 1, tExp(1, 1), 4) +
      rec(0x00BD, u16(2) + u16(2) + u16(15) + u32((7u << 2) | 2) + u16(16) + u32(0x3FF00000u) + u16(3)) +
      formula(3, 1, tExp(1, 1), 6) + rec(0x00BE, u16(3) + u16(2) + u16(16) + u16(16) + u16(3)) +
      formula(4, 1, tExp(1, 1), 9) + label(5, 4, "wide") + label(5, 5, std::string(300, 'w')) +
      label(5, 6, "tab\there") + labelSst(6, 0, 0) + rec(0x0205, u16(6) + u16(2) + u16(16) + byte(1) + byte(0)) +
      merged({{0, 1, 3, 4}, {5, 6, 0, 1}, {8, 9, 2, 3}});
  std::string dated = globals + xf(0, 14) + sst;
  std::vector<std::string> files = {
      xlsFile(workbook(globals, {one, "", big})),
      xlsFile(workbook(dated, {ordered, "", big, label(0, 0, "last")})),
      // Read whole instead: a format after the cells, a string result after
      // the next row began, the same position twice, sheets interleaved.
      xlsFile(workbook(dated, {ordered}) + font(12, true)),
      xlsFile(workbook(dated, {formula(0, 0, ref(1, 1), 0, true) + label(1, 0, "x") + rec(0x0207, str("late"))})),
      xlsFile(workbook(dated, {label(0, 0, "a") + number(0, 0, 2)})),
      xlsFile(workbook(dated, {label(0, 0, "a") + bof(0x0010) + label(0, 0, "b") + eof() + label(1, 0, "c")})),
      xlsFile(workbook(globals, {one}) + bof(0x0010) + rec(0x0204, u16(0) + str("cut")).substr(0, 7)),
      xlsFile(bof(0x0005) + eof()),
      "not a compound file",
  };
  for (const char* name : {"book.xls", "filled.xls", "formats.xls", "sparse.xls", "biff5.xls"}) {
    auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/xls/" + name);
    ASSERT_TRUE(bytes.ok()) << name;
    files.push_back(*bytes);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    xls::XlsLimits limits{.maxGridCells = 20000};
    auto model = xls::readXls(files[i], limits);
    std::string json;
    size_t pieces = 0;
    auto rows = xls::writeXlsJson(files[i], [&](std::string_view p) { json += p, ++pieces; }, limits);
    ASSERT_EQ(model.ok(), rows.ok()) << i;
    if (!model.ok()) {
      EXPECT_EQ(model.error(), rows.error());
      continue;
    }
    EXPECT_EQ(json, quillmere::core::EncodeDocument(model->document)) << i;
    EXPECT_EQ(quillmere::core::EncodeWarnings(*rows), quillmere::core::EncodeWarnings(model->warnings)) << i;
    EXPECT_GE(pieces, 1u);
  }
}

TEST(XlsReader, EmptySheetGivesOneEmptyCell) {
  auto r = xls::readWorkbookStream(workbook(baseStyles() + boundSheet("Empty"), {""}));
  json b = blocksOf(r);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]["rows"], json::array({json::array({json::object()})}));
}

TEST(XlsReader, ContainerAndStreams) {
  std::string stream = workbook(baseStyles() + boundSheet("Root"), {label(0, 0, "root")});
  std::string nested = workbook(baseStyles() + boundSheet("Embedded"), {label(0, 0, "embedded")});
  auto sheetName = [](const quillmere::Result<quillmere::parser::ParseResult>& r) {
    return r.ok() && !r->document.blocks.empty() ? blocksOf(*r)[0]["style"].get<std::string>() : "";
  };
  EXPECT_EQ(sheetName(xls::readXls(xlsFile(stream))), "Root");
  EXPECT_EQ(sheetName(xls::readXls(xlsFile(stream, "Book"))), "Root");
  // An embedded object's workbook below the root is never taken, even when
  // it comes last in the directory.
  EXPECT_EQ(sheetName(xls::readXls(oletest::buildCompoundFile(
                {{"Book", stream}, {"MBD0001/Workbook", nested}, {"ObjectPool/_1/Workbook", nested}}))),
            "Root");
  auto none = xls::readXls(oletest::buildCompoundFile({{"ObjectPool/_1/Workbook", nested}, {"Other", "x"}}));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "missing Workbook stream");
  auto empty = xls::readXls(oletest::buildCompoundFile({{"Workbook", ""}, {"Other", "x"}}));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "missing Workbook stream");
  auto notOle = xls::readXls("not a compound file at all, just some bytes");
  ASSERT_FALSE(notOle.ok());
  EXPECT_EQ(notOle.error().rfind("open ole container: ", 0), 0u) << notOle.error();
  // A stream the directory makes larger than the file is refused before
  // anything is allocated for it: the file has no workbook stream.
  std::string big = xlsFile(stream + std::string(8192, '\0'));
  oletest::setClaimedSize(big, "Workbook", 0x7FFFFFF0);
  auto oversized = xls::readXls(big);
  ASSERT_FALSE(oversized.ok());
  EXPECT_EQ(oversized.error(), "missing Workbook stream");
}
