// .xlsx files as model tables: one table a sheet, at most 1000 rows, rows as
// wide as the widest, header cells, merges, styled runs, formulas and the
// warnings of sheets that cannot be read.
#include <gtest/gtest.h>

#include "helpers.h"
#include "parser/xlsx/xlsx_parser.h"

namespace {

using nlohmann::json;
using namespace xlsxtest;

// Runs one parse and gives its result as JSON: document and warnings on success, error on failure.
// A new parser is made for each call, so nothing carries over between tests.
json parse(const std::string& bytes) {
  quillmere::parser::xlsx::XlsxParser p;
  return qmtest::modelJson(p.Parse(bytes));
}

// `attrs` is put straight after the closing quote of r, so it must start with a space, as in "
// s=\"1\"".
std::string cellXml(const std::string& ref, const std::string& inner, const std::string& attrs = "") {
  return "<c r=\"" + ref + "\"" + attrs + ">" + inner + "</c>";
}

TEST(XlsxModel, RowsWidthsHeadersAndTheRowCap) {
  std::string data = "<sheetData>";
  // Row r holds the number r in column A, so a cell's content tells which row it came from. F3 is
  // the one cell further right, and it decides the width of the whole table.
  for (int r = 1; r <= 1500; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\">" + cellXml("A" + std::to_string(r), "<v>" + std::to_string(r) + "</v>");
    if (r == 3) data += cellXml("F3", "<is><t>wide</t></is>", " t=\"inlineStr\"");
    data += "</row>";
  }
  data += "</sheetData>";
  Book b;
  b.sheets = {{"Numbers", sheetXml(data)}};
  json m = parse(package(b));
  ASSERT_TRUE(m.contains("document")) << m;
  EXPECT_EQ(m["document"]["meta"]["title"], "Spreadsheet");
  const json& t = m["document"]["blocks"][0];
  EXPECT_EQ(t["style"], "Numbers");
  ASSERT_EQ(t["rows"].size(), 1000u);
  // F is the sixth column, so rows with a single cell are filled up to six, and so is row 1,
  // although F3 comes after it.
  for (const auto& row : t["rows"]) ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(t["rows"][999][0]["inline"][0]["content"], "1000");
  EXPECT_EQ(t["rows"][2][5]["inline"][0]["content"], "wide");
  // E1 is not in the file. The cell put in its place still counts as a header, because the whole
  // first row does, and it has an empty run instead of none.
  EXPECT_EQ(t["rows"][0][4]["isHeader"], true);
  EXPECT_EQ(t["rows"][0][4]["inline"][0]["content"], "");
  // For a body cell, a missing isHeader and a false one are both accepted.
  EXPECT_FALSE(t["rows"][1][0].contains("isHeader") && t["rows"][1][0]["isHeader"] == true);
  // The rows left out are named.
  EXPECT_EQ(m["warnings"], json::parse(R"([{"level":"warn","stage":"map",
      "message":"sheet Numbers has 1500 rows; its table holds the first 1000"}])"));
}

TEST(XlsxModel, MergesFormulasAndStyledRuns) {
  Book b;
  // Style 1 joins the second font, the third fill and centerContinuous, which the model gives as
  // plain center. The indexes count from 0, so fontId 1 and fillId 2 are those entries.
  b.styles = stylesXml(
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><b/><i/><u/><sz val=\"14\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/></font></fonts>"
      "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
      "<borders count=\"1\"><border/></borders>"
      "<cellXfs count=\"2\"><xf fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
      "<xf fontId=\"1\" fillId=\"2\" borderId=\"0\"><alignment horizontal=\"centerContinuous\"/></xf></cellXfs>");
  // B2:A1 names its corners the wrong way round and must still act as A1:B2, covering the text in
  // B1. The formula in C1 has spaces round it that must go, and C2 has a formula without a result.
  b.sheets = {{"S", sheetXml("<sheetData><row r=\"1\">" + cellXml("A1", "<is><t>top</t></is>", " t=\"inlineStr\" s=\"1\"") +
                             cellXml("B1", "<is><t>covered</t></is>", " t=\"inlineStr\"") +
                             cellXml("C1", "<f> A1*2 </f><v>4</v>") + "</row><row r=\"2\">" +
                             cellXml("C2", "<f>SUM(A1:A2)</f>") + "</row></sheetData>"
                             "<mergeCells count=\"2\"><mergeCell ref=\"B2:A1\"/><mergeCell ref=\"Z9:Z10\"/></mergeCells>")}};
  json m = parse(package(b));
  const json& rows = m["document"]["blocks"][0]["rows"];
  // Rows run to the last one a merged area reaches (Z9:Z10), and as wide.
  ASSERT_EQ(rows.size(), 10u) << m;
  // Column Z is number 26, and index 25 counted from 0. Z9:Z10 holds no cells, yet its first cell
  // carries the span and the one below stays empty.
  ASSERT_EQ(rows[9].size(), 26u);
  EXPECT_EQ(rows[8][25]["rowSpan"], 2);
  EXPECT_EQ(rows[8][25]["colSpan"], 1);
  EXPECT_FALSE(rows[9][25].contains("inline") && !rows[9][25]["inline"].empty());
  EXPECT_EQ(rows[1][2]["formula"], "SUM(A1:A2)");
  const json& a1 = rows[0][0];
  EXPECT_EQ(a1["rowSpan"], 2);
  EXPECT_EQ(a1["colSpan"], 2);
  // Colours stand in the file with the alpha first: FFFF0000 loses its leading FF and becomes
  // #FF0000.
  EXPECT_EQ(a1["inline"][0], json::parse(R"({"content":"top","bold":true,"italic":true,"under":true,
      "color":"#FF0000","align":"center","bg":"#FFFF00","fontSize":14,"fontFamily":"Arial"})"));
  EXPECT_FALSE(rows[0][1].contains("inline") && !rows[0][1]["inline"].empty()) << rows[0][1];
  EXPECT_EQ(rows[0][2]["formula"], "A1*2");
  EXPECT_EQ(rows[0][2]["inline"][0]["content"], "4");
  // Covered cells must not be marked by a key named vmerge, in any letter case.
  for (const auto& row : rows)
    for (const auto& c : row)
      for (auto& [k, v] : c.items()) EXPECT_NE(quillmere::base::toLowerAscii(k), "vmerge");
}

TEST(XlsxModel, BrokenSheetsAndEmptyWorkbooksGiveWarnings) {
  Book b;
  // The broken sheet stands between two good ones, to show that reading goes on after it and that
  // the blocks keep the sheets' order.
  b.sheets = {{"Good", sheetXml("<sheetData><row r=\"1\">" + cellXml("A1", "<v>1</v>") + "</row></sheetData>")},
              {"Broken", "<worksheet><sheetData><row"},
              {"Also", sheetXml("<sheetData><row r=\"1\">" + cellXml("A1", "<v>2</v>") + "</row></sheetData>")}};
  json m = parse(package(b));
  ASSERT_EQ(m["document"]["blocks"].size(), 3u) << m;
  EXPECT_EQ(m["document"]["blocks"][1]["rows"], json::array());
  // The broken sheet's block has no rows and no name. Its name appears in the warning instead.
  EXPECT_FALSE(m["document"]["blocks"][1].contains("style") && m["document"]["blocks"][1]["style"] != "");
  EXPECT_EQ(m["document"]["blocks"][2]["rows"][0][0]["inline"][0]["content"], "2");
  ASSERT_EQ(m["warnings"].size(), 1u);
  EXPECT_EQ(m["warnings"][0]["level"], "warn");
  EXPECT_EQ(m["warnings"][0]["stage"], "xml");
  // rfind with position 0 tests the beginning of the text only. The XML parser's own words after
  // the prefix are left open.
  EXPECT_EQ(m["warnings"][0]["message"].get<std::string>().rfind("read sheet Broken: ", 0), 0u) << m["warnings"];

  // A workbook without sheets is still a success with a warning, while bytes that are no zip give
  // an error.
  Book none;
  json e = parse(package(none));
  EXPECT_EQ(e["warnings"], json::parse(R"([{"level":"warn","stage":"map","message":"xlsx contains no sheets"}])"));
  EXPECT_EQ(parse("not a zip")["error"].get<std::string>().rfind("open xlsx: ", 0), 0u);
}

}  // namespace
