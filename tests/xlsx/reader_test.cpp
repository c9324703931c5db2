// ReadXLSX on small packages built in memory: the workbook JSON's rules and
// edge cases, damaged parts, and hostile input.
#include <gtest/gtest.h>

#include <thread>

#include "base/base64.h"
#include "base/files.h"
#include "helpers.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"

using nlohmann::ordered_json;
using namespace xlsxtest;
namespace qx = quillmere::parser::xlsx;

namespace {

// The style sheet most tests share. A cell's s attribute is the position in cellXfs noted at the
// end of each line, so new formats belong at the end: one put in between would move the numbers
// the tests use. The font, fill and border ids count from 0 in the lists above in the same way.
const std::string kStyles = stylesXml(
    "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/><numFmt numFmtId=\"165\" formatCode=\"[Red]0.00\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"0.00_);(0.00)\"/></numFmts>"
    "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><i/><strike/><u val=\"double\"/><sz val=\"14\"/><color theme=\"4\" tint=\"0.3999755851924192\"/><name val=\"Arial\"/></font>"
    "<font><u val=\"none\"/><b val=\"0\"/><color rgb=\"FF00FF00\"/></font></fonts>"
    "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
    "<borders><border/><border><left style=\"dotted\"/><right style=\"thick\"><color rgb=\"FF0000FF\"/></right></border></borders>"
    "<cellXfs>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"                // 0
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\"/>"                // 1 font
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\"/>"                // 2 no underline
    "<xf numFmtId=\"164\" fontId=\"0\"/>"                                          // 3 0.000
    "<xf numFmtId=\"165\" fontId=\"0\"/>"                                          // 4 [Red]0.00
    "<xf numFmtId=\"166\" fontId=\"0\"/>"                                          // 5 0.00_);(0.00)
    "<xf numFmtId=\"5\" fontId=\"0\"/>"                                            // 6 built-in 5
    "<xf numFmtId=\"22\" fontId=\"0\"/>"                                           // 7 date and time
    "<xf numFmtId=\"0\" fontId=\"0\" borderId=\"1\"/>"                             // 8 borders
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\"/>"                               // 9 fill
    "<xf numFmtId=\"4\" fontId=\"0\"/>"                                            // 10 thousands2
    "<xf numFmtId=\"14\" fontId=\"0\"/>"                                           // 11 date
    "<xf numFmtId=\"0\" fontId=\"0\"><alignment horizontal=\"centerContinuous\" vertical=\"center\" wrapText=\"1\"/></xf>"  // 12
    "<xf numFmtId=\"21\" fontId=\"0\"/>"                                           // 13 time
    "</cellXfs>");

// A theme with just three of its colours. Theme colour 4 must still find accent1, so a colour has
// to be looked up by its name and not by its place in this list.
const std::string kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme name=\"t\">"
    "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr val=\"window\"/></a:lt1>"
    "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1></a:clrScheme></a:themeElements></a:theme>";

// A book with styles and theme but no sheet yet; sheetOf puts the sheet in.
Book styled() {
  Book b;
  b.styles = kStyles;
  b.theme = kTheme;
  return b;
}

// Without cells the grid falls back to 3 by 3. Widths, panes and pictures are left out altogether
// when there are none, while cells is there as an empty object.
TEST(XlsxReader, EmptySheetIsThreeByThree) {
  auto s = sheetOf(sheetData(""));
  EXPECT_EQ(s["name"], "Sheet1");
  EXPECT_EQ(s["rows"], 3);
  EXPECT_EQ(s["cols"], 3);
  EXPECT_TRUE(s["cells"].is_object());
  EXPECT_TRUE(s["cells"].empty());
  EXPECT_FALSE(s.contains("colWidths"));
  EXPECT_FALSE(s.contains("freeze"));
  EXPECT_FALSE(s.contains("images"));
}

TEST(XlsxReader, CellKeysAndTheFullKeyOrder) {
  auto s = sheetOf(sheetData(row(3, "<c r=\"B3\" s=\"1\" t=\"inlineStr\"><is><t>x</t></is></c>")), styled());
  // The grid runs two rows and two columns past the last cell: B3 gives 3 + 2 = 5 rows and 2 + 2 =
  // 4 columns.
  EXPECT_EQ(s["rows"], 5);
  EXPECT_EQ(s["cols"], 4);
  ASSERT_TRUE(s["cells"].contains("2-1"));
  // Compared as text because the order of the keys is part of the format. The style keys are
  // written even when empty; later ones such as wrap appear only when set. The colour is the
  // accent #4472C4 made lighter by the tint of about 0.4: its lightness goes from 0.518 to 0.518 x
  // 0.6 + 0.4 = 0.711, which gives #8FAADC. A double underline counts as under.
  EXPECT_EQ(s["cells"]["2-1"].dump(),
            R"({"value":"x","bold":true,"italic":true,"under":true,"strike":true,"color":"#8FAADC","bg":"","align":"",)"
            R"("fontSize":14,"fontFamily":"Arial","border":"","borderColor":""})");
  // Sheet keys in their order.
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "rows", "cols", "cells"}));
}

TEST(XlsxReader, StyleOnlyCellsStayOut) {
  // A1 has a fill and no value, B1 a font and an empty value. Neither has content, so neither is
  // written or makes the grid larger.
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1\" s=\"9\"/><c r=\"B1\" s=\"1\"><v></v></c>")), styled());
  EXPECT_TRUE(s["cells"].empty());
  EXPECT_EQ(s["rows"], 3);
}

TEST(XlsxReader, FormulasWithoutCachedValues) {
  // Generators (openpyxl among them) write formulas without results and often
  // without a used range: the formula cell is kept wherever it lies, or a save
  // would lose it.
  const char* dimensions[] = {"<dimension ref=\"A1:C5\"/>", "<dimension ref=\"A1:B2\"/>", "<dimension ref=\"C4\"/>",
                              "<dimension ref=\"C5:A1\"/>", "<dimension ref=\"A1:Z20000\"/>", ""};
  // The stated used range is in turn right, too small, a single cell, reversed, far too large and
  // absent. The answer must be the same for all of them: the last row with a cell is 5, so the
  // grid has 7 rows.
  for (const char* dimension : dimensions) {
    auto s = sheetOf(std::string(dimension) + sheetData(row(4, "<c r=\"C4\"><f>A1+1</f></c>") +
                                                      row(5, "<c r=\"A5\"><v>1</v></c><c r=\"B5\"><f>A5*2</f><v></v></c>")));
    ASSERT_TRUE(s["cells"].contains("3-2")) << dimension;
    EXPECT_EQ(s["cells"]["3-2"]["value"], "") << dimension;
    EXPECT_EQ(s["cells"]["3-2"]["formula"], "A1+1") << dimension;
    // An empty v element counts as no result, just as a missing one does.
    EXPECT_EQ(s["cells"]["4-1"]["formula"], "A5*2") << dimension;
    EXPECT_EQ(s["rows"], 7) << dimension;
  }
  // With a cached value the formula cell is an ordinary cell with its result.
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>")));
  // The formula's &amp; is read as &, and the cached text becomes the display value.
  EXPECT_EQ(s["cells"]["0-0"]["value"], "ab");
  EXPECT_EQ(s["cells"]["0-0"]["formula"], "\"a\"&\"b\"");
}

TEST(XlsxReader, MergedAreaWithEmptyTopLeft) {
  // The top left cell B2 has a fill and no value, a cell that would be left out if it stood
  // outside a merge. C3 has text that lies under the merged area.
  auto s = sheetOf(sheetData(row(2, "<c r=\"B2\" s=\"9\"/>") + row(3, "<c r=\"C3\" t=\"inlineStr\"><is><t>gone</t></is></c>")) +
                       "<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>",
                   styled());
  const auto& c = s["cells"];
  // The anchor is written in spite of being empty, because it has to carry the span, and it keeps
  // its own fill.
  EXPECT_EQ(c["1-1"]["mergeRange"].dump(), R"({"rowSpan":2,"colSpan":2})");
  EXPECT_EQ(c["1-1"]["bg"], "#FFFF00");
  EXPECT_EQ(c["1-1"]["value"], "");
  // Covered cells point to their anchor by its key. The text "gone" does not come through, nor
  // does any styling.
  for (const char* k : {"1-2", "2-1", "2-2"}) {
    EXPECT_EQ(c[k]["hiddenBy"], "1-1") << k;
    EXPECT_EQ(c[k]["value"], "") << k;
    EXPECT_EQ(c[k]["bg"], "") << k;
    EXPECT_FALSE(c[k].contains("mergeRange")) << k;
  }
  EXPECT_EQ(c.size(), 4u);
  EXPECT_GE(s["rows"].get<int>(), 5);
  EXPECT_GE(s["cols"].get<int>(), 5);
  // Merge keys sit between the style keys and the trailing ones.
  auto anchor = sheetOf(sheetData(row(1, "<c r=\"A1\" s=\"12\" t=\"inlineStr\"><is><t>t</t></is></c>")) +
                            "<mergeCells><mergeCell ref=\"A1:B1\"/><mergeCell ref=\"bad\"/><mergeCell ref=\"C1\"/></mergeCells>",
                        styled());
  // Only A1:B1 counts here. "bad" is not a reference and C1 alone joins nothing, so the two are
  // passed over and no cell is made for them.
  EXPECT_EQ(anchor["cells"]["0-0"].dump(),
            R"({"value":"t","bold":false,"italic":false,"under":false,"strike":false,"color":"","bg":"","align":"center",)"
            R"("fontSize":11,"fontFamily":"Calibri","border":"","borderColor":"","mergeRange":{"rowSpan":1,"colSpan":2},)"
            R"("valign":"middle","wrap":true})");
  // A covered cell has a font size of 0 and no font name, unlike the anchor, which shows the
  // book's default of 11 and Calibri.
  EXPECT_EQ(anchor["cells"]["0-1"].dump(),
            R"({"value":"","bold":false,"italic":false,"under":false,"strike":false,"color":"","bg":"","align":"",)"
            R"("fontSize":0,"fontFamily":"","border":"","borderColor":"","hiddenBy":"0-0"})");
  EXPECT_EQ(anchor["cells"].size(), 2u);
}

TEST(XlsxReader, MergeAnchorTakesTheRowStyle) {
  // Neither A2 nor C5 stands in the sheet data, so the anchors' styles have to come from
  // elsewhere. Row 2 and columns A to C both offer one. For A2 the row's fill wins; C5 lies in a
  // row the file does not mention, so the column's bold font applies.
  auto s = sheetOf("<cols><col min=\"1\" max=\"3\" width=\"9\" style=\"1\"/></cols>" +
                       sheetData("<row r=\"2\" s=\"9\" customFormat=\"1\"/>") +
                       "<mergeCells><mergeCell ref=\"A2:A3\"/><mergeCell ref=\"C5:C6\"/></mergeCells>",
                   styled());
  EXPECT_EQ(s["cells"]["1-0"]["bg"], "#FFFF00");   // the row's style
  EXPECT_EQ(s["cells"]["4-2"]["bold"], true);      // the column's style
}

TEST(XlsxReader, ListValidations) {
  // The rules try a block of cells, the type in another letter case, two areas in one sqref, a
  // source on the same and on another sheet, and a rule that is no list.
  auto s = sheetOf(sheetData(row(4, "<c r=\"B4\"><v>1</v></c>")) +
                   "<dataValidations>"
                   "<dataValidation type=\"list\" sqref=\"A1:A3\"><formula1>\"Yes,No\"</formula1></dataValidation>"
                   "<dataValidation type=\"List\" sqref=\"B4 B9\"><formula1>\"a, b\"</formula1></dataValidation>"
                   "<dataValidation type=\"list\" sqref=\"C1\"><formula1>$D$1:$D$5</formula1></dataValidation>"
                   "<dataValidation type=\"list\" sqref=\"C2\"><formula1>Sheet2!A1:A3</formula1></dataValidation>"
                   "<dataValidation type=\"whole\" sqref=\"C3\"><formula1>\"1\"</formula1></dataValidation>"
                   "</dataValidations>");
  const auto& c = s["cells"];
  for (const char* k : {"0-0", "1-0", "2-0"}) {
    EXPECT_EQ(c[k]["valid"], "Yes,No") << k;
    EXPECT_EQ(c[k]["value"], "") << k;
    EXPECT_EQ(c[k]["fontSize"], 0) << k;  // created with nothing else set
  }
  // The space after the comma belongs to the list text and stays. B4 already has a value, which
  // the list is added to without replacing it.
  EXPECT_EQ(c["3-1"]["valid"], "a, b");
  EXPECT_EQ(c["3-1"]["value"], "1");
  // The last cell with content is B4, so the grid has 4 + 2 = 6 rows, and B9 at index 8 falls
  // outside it.
  EXPECT_FALSE(c.contains("8-1"));  // below the grid (rows 6)
  // A list from a range keeps its source.
  EXPECT_EQ(c["0-2"]["validSource"], "$D$1:$D$5");
  EXPECT_EQ(c["1-2"]["validSource"], "Sheet2!A1:A3");
  EXPECT_FALSE(c["0-2"].contains("valid"));
  // Three cells from A1:A3, then B4, C1 and C2. C3 gets no cell, since its rule is of type whole.
  EXPECT_EQ(c.size(), 6u);
  EXPECT_EQ(s["rows"], 6);  // lists do not enlarge the grid
}

TEST(XlsxReader, ColumnWidths) {
  // Widths are given in characters and recorded in pixels as 7 for each character plus 5: 10 gives
  // 75 and 12 gives 89. The widths 1 and 300 record nothing, nor does 9.005, which is as good as
  // the default of 9. For column E the later entry of width 0 does not undo the 12.
  auto s = sheetOf(
      "<sheetFormatPr defaultColWidth=\"9\"/><cols><col min=\"1\" max=\"1\" width=\"10\"/><col min=\"2\" max=\"2\" width=\"1\"/>"
      "<col min=\"3\" max=\"3\" width=\"300\"/><col min=\"4\" max=\"4\" width=\"9.005\"/><col min=\"5\" max=\"5\" width=\"12\"/>"
      "<col min=\"5\" max=\"5\" width=\"0\"/></cols>" +
      sheetData(row(1, "<c r=\"E1\"><v>1</v></c>")));
  EXPECT_EQ(s["colWidths"].dump(), R"({"0":75,"4":89})");
  // The reference is the first column right of the grid: a range covering it too records nothing.
  auto same = sheetOf("<cols><col min=\"1\" max=\"16384\" width=\"12\"/></cols>" + sheetData(row(1, "<c r=\"C1\"><v>1</v></c>")));
  // The columns of the grid and the one used as reference are equally wide, so none of them stands
  // out.
  EXPECT_FALSE(same.contains("colWidths"));
}

TEST(XlsxReader, FrozenPanes) {
  struct Case {
    std::string views;
    const char* freeze;
  };
  // The frozen cell is the first one that scrolls. It is worked out from the split counts when
  // topLeftCell is missing: 2 columns and 2 rows give C3. Splits of 0 freeze nothing, and neither
  // does a pane in state split. Where there are several views the last one decides, even if it has
  // no pane.
  const Case cases[] = {
      {"<sheetView><pane ySplit=\"1\" topLeftCell=\"A2\" state=\"frozen\"/></sheetView>", "A2"},
      {"<sheetView><pane xSplit=\"2\" ySplit=\"2\" state=\"frozen\"/></sheetView>", "C3"},
      {"<sheetView><pane xSplit=\"0\" ySplit=\"0\" state=\"frozen\"/></sheetView>", ""},
      {"<sheetView><pane xSplit=\"2000\" ySplit=\"2\" state=\"split\"/></sheetView>", ""},
      {"<sheetView><pane ySplit=\"3\" state=\"frozen\"/></sheetView><sheetView/>", ""},
      {"<sheetView/><sheetView><pane xSplit=\"1\" state=\"frozen\"/></sheetView>", "B1"},
  };
  for (const auto& c : cases) {
    auto s = sheetOf("<sheetViews>" + c.views + "</sheetViews>" + sheetData(""));
    // A missing key reads as "", so the cases can write "" for a sheet without frozen panes.
    EXPECT_EQ(s.value("freeze", ""), c.freeze) << c.views;
  }
}

TEST(XlsxReader, NumberFormatsAndValues) {
  struct Case {
    int style;
    const char* v;
    const char* value;
    const char* fmt;
  };
  // Each style number is a position in kStyles. Where a fmt comes back, a plain number stays as
  // the value and the format goes along with it. Where fmt is "", the format could not be handed
  // on, and the value is the text already formatted: 1234.5 under [Red]0.00 becomes 1234.50. For
  // dates the value is always text if a date exists: 0.4309 of a day is 10:20:30, but -3 has no
  // date and stays -3.
  const Case cases[] = {
      {0, "1234.5", "1234.5", ""},
      {0, "0.10000000000000001", "0.1", ""},
      {10, "1234.5", "1234.5", "thousands2"},
      {3, "3.14159", "3.14159", "0.000"},
      {4, "1234.5", "1234.50", ""},
      {5, "-1234.5", "(1234.50)", ""},
      {6, "1234.5", "$1,235 ", ""},
      {7, "45356.430902777778", "2024-03-05 10:20:30", "date"},
      {11, "45356", "2024-03-05", "date"},
      {13, "0.5", "12:00:00", "date"},
      {11, "-3", "-3", "date"},
  };
  for (const auto& c : cases) {
    auto s = sheetOf(sheetData(row(1, "<c r=\"A1\" s=\"" + std::to_string(c.style) + "\"><v>" + c.v + "</v></c>")), styled());
    EXPECT_EQ(s["cells"]["0-0"]["value"], c.value) << c.style << " " << c.v;
    EXPECT_EQ(s["cells"]["0-0"].value("fmt", ""), c.fmt) << c.style;
  }
  Book b1904 = styled();
  // In the 1904 system serial 0 is the first of January 1904, so the same number means another day
  // than in other books.
  b1904.workbookPr = "<workbookPr date1904=\"1\"/>";
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1\" s=\"11\"><v>0</v></c>")), b1904);
  EXPECT_EQ(s["cells"]["0-0"]["value"], "1904-01-01");
}

// A quoted currency symbol before a number pattern is an ordinary format: the
// cell keeps its number and the code (openpyxl's workbook, make-quoted.py).
TEST(XlsxReader, QuotedSymbolCodesKeepTheNumber) {
  auto r = qx::ReadXLSX(std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/quoted.xlsx");
  ASSERT_TRUE(r.ok()) << r.error();
  const auto cells = ordered_json::parse(*r)["sheets"][0]["cells"];
  // value and fmt of B1 to B7
  const std::pair<const char*, const char*> want[] = {
      {"3", "\"US$\"0.00"}, {"-5", "\"US$\"0.00"}, {"1234.5", "\"\u5143\"#,##0.00"}, {"92421.06", "\"EUR \"#,##0"},
      {"1234", "\"CHF \"#,##0"}, {"-12.5", "\"USD \"#,##0.00"},
      {"12.50 kg", ""},  // a quoted unit after the number is still refused, shown as text
  };
  // Entry i is the cell in row i + 1 of column B, key i-1 with the literal 1 as its column, so the
  // list has to stay in the rows' order.
  for (size_t i = 0; i < std::size(want); ++i) {
    const auto& cell = cells[std::to_string(i) + "-1"];
    EXPECT_EQ(cell["value"], want[i].first) << i;
    EXPECT_EQ(cell.value("fmt", ""), want[i].second) << i;
  }
}

TEST(XlsxReader, CellTypes) {
  Book b = styled();
  // The string table has two entries. The second is split into two runs, which are joined without
  // anything between them: "ri" and "ch" give "rich".
  b.sharedStrings = "<sst xmlns=\"" + kMain + "\"><si><t>shared</t></si><si><r><t>ri</t></r><r><t>ch</t></r></si></sst>";
  // C1 asks for string 2 of a table that ends at 1, and D1 for string -1. G1 is a date written as
  // ISO text, and H1 is marked as a number by having no type but holds letters.
  auto s = sheetOf(sheetData(row(1,
                            "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
                            "<c r=\"D1\" t=\"s\"><v>-1</v></c><c r=\"E1\" t=\"b\"><v>0</v></c><c r=\"F1\" t=\"e\"><v>#DIV/0!</v></c>"
                            "<c r=\"G1\" t=\"d\" s=\"11\"><v>2024-03-05T00:00:00</v></c><c r=\"H1\"><v>abc</v></c>"
                            "<c r=\"I1\" s=\"10\" t=\"inlineStr\"><is><t>1,234.50</t></is></c>")),
                   b);
  const auto& c = s["cells"];
  EXPECT_EQ(c["0-0"]["value"], "shared");
  EXPECT_EQ(c["0-1"]["value"], "rich");
  // A bad string index leaves the cell out instead of showing the index as if it were the value.
  EXPECT_FALSE(c.contains("0-2"));  // past the table
  EXPECT_FALSE(c.contains("0-3"));
  EXPECT_EQ(c["0-4"]["value"], "FALSE");
  EXPECT_EQ(c["0-5"]["value"], "#DIV/0!");
  // Under a date format the time of midnight is dropped from the ISO text.
  EXPECT_EQ(c["0-6"]["value"], "2024-03-05");
  // Content that is not a number is kept as the text it is.
  EXPECT_EQ(c["0-7"]["value"], "abc");
  EXPECT_EQ(c["0-8"]["value"], "1,234.50");  // text stays text under a number token
}

TEST(XlsxReader, FontsAndBorders) {
  // Style 2 names underline and bold only to switch them off, with u set to none and b set to 0.
  // The mere presence of the elements must not count.
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1\" s=\"2\"><v>1</v></c><c r=\"B1\" s=\"8\"><v>1</v></c>")), styled());
  const auto& c = s["cells"];
  EXPECT_EQ(c["0-0"]["under"], false);
  EXPECT_EQ(c["0-0"]["bold"], false);
  EXPECT_EQ(c["0-0"]["color"], "#00FF00");
  // One border word stands for all sides of the cell. Here the left is dotted without a colour and
  // the right is thick and blue, and the cell comes out as medium with the blue.
  EXPECT_EQ(c["0-1"]["border"], "medium");
  EXPECT_EQ(c["0-1"]["borderColor"], "#0000FF");
}

TEST(XlsxReader, ColoursNeedAStrictStyleSheet) {
  // A non-numeric fillId elsewhere in cellXfs: no colours at all, the rest stays.
  Book b;
  b.theme = kTheme;
  // No cell uses the second xf with its fillId of x. It is enough that it stands in the list for
  // the fill and the theme colour of A1 to be dropped.
  b.styles = stylesXml(
      "<fonts><font><b/><sz val=\"12\"/><color rgb=\"FFFF0000\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
      "<borders><border><left style=\"thin\"><color theme=\"4\"/></left></border></borders>"
      "<cellXfs><xf fontId=\"0\" fillId=\"0\" borderId=\"0\"/><xf fillId=\"x\"/></cellXfs>");
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1\"><v>1</v></c>")), b);
  const auto& c = s["cells"]["0-0"];
  // Font weight, size and border style do not depend on the colours and must come through.
  EXPECT_EQ(c["bold"], true);
  EXPECT_EQ(c["fontSize"], 12);
  EXPECT_EQ(c["border"], "thin");
  EXPECT_EQ(c["color"], "#FF0000");     // the module's own colour text, normalised
  EXPECT_EQ(c["bg"], "");
  EXPECT_EQ(c["borderColor"], "");      // a theme colour needs the style context
  // Without a theme part, rgb and indexed colours resolve and theme ones do not.
  Book noTheme;
  // Indexed colour 10 is a fixed palette entry, red, and needs no theme. Theme colour 4 has
  // nothing to look itself up in and comes out empty.
  noTheme.styles = stylesXml(
      "<fonts><font><color theme=\"4\"/></font><font><color indexed=\"10\"/></font></fonts>"
      "<cellXfs><xf fontId=\"0\"/><xf fontId=\"1\"/></cellXfs>");
  auto t = sheetOf(sheetData(row(1, "<c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>1</v></c>")), noTheme);
  EXPECT_EQ(t["cells"]["0-0"]["color"], "");
  EXPECT_EQ(t["cells"]["0-1"]["color"], "#FF0000");
}

TEST(XlsxReader, SharedFormulasExpand) {
  // Two groups of shared formulas. In group 0 the master B1 comes first; in group 7 the master C4
  // comes after C2, which uses it. So the texts of the dependent cells can be settled only once
  // the rows have been read. An empty f element, closed either way, takes its text from the group.
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f><v>2</v></c>") +
                        row(2, "<c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>0</v></c><c r=\"C2\"><f t=\"shared\" si=\"7\"/><v>1</v></c>") +
                        row(3, "<c r=\"B3\"><f t=\"shared\" si=\"0\"></f><v>0</v></c>") +
                        row(4, "<c r=\"C4\"><f t=\"shared\" ref=\"C2:C4\" si=\"7\">$A$1+B4</f><v>5</v></c>")));
  const auto& c = s["cells"];
  // The master A1*2 stands in B1. One row down its relative reference becomes A2, two rows down
  // A3.
  EXPECT_EQ(c["1-1"]["formula"], "A2*2");
  EXPECT_EQ(c["2-1"]["formula"], "A3*2");
  // C2 lies two rows above the master C4, so B4 moves back to B2, while $A$1 is absolute and
  // stays.
  EXPECT_EQ(c["1-2"]["formula"], "$A$1+B2");  // its master came later
}

TEST(XlsxReader, ReferencesOutsideTheSheetArePassedOver) {
  // Rows end at 1048576 and columns at XFD, so XFE1 is one column too far. The row numbered
  // 1000000000 is dropped with its cell, and the merge that ends there is dropped too. The last
  // row has no numbers at all.
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1000000000\"><v>1</v></c><c r=\"XFE1\"><v>2</v></c><c r=\"B1\"><v>3</v></c>") +
                        "<row r=\"1000000000\"><c><v>4</v></c></row><row><c><v>5</v></c><c><v>6</v></c></row>") +
                   "<mergeCells><mergeCell ref=\"A1:A1000000000\"/></mergeCells>");
  const auto& c = s["cells"];
  // Left are B1 and the two cells without references, which are counted from column A.
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c["0-1"]["value"], "3");
  EXPECT_EQ(c["1-0"]["value"], "5");  // a row without r follows the last readable one
  EXPECT_EQ(c["1-1"]["value"], "6");
  // The last row kept is 2, so the grid has 2 + 2 rows and is not stretched by the references that
  // were refused.
  EXPECT_EQ(s["rows"], 4);
}

TEST(XlsxReader, LastOfDuplicateCellsWins) {
  // B1 stands before A1 and then once more. The cells come out sorted by column, with one entry
  // for B1 that holds the later value.
  auto s = sheetOf(sheetData(row(1, "<c r=\"B1\"><v>2</v></c><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>3</v></c>")));
  std::vector<std::string> keys;
  for (auto it = s["cells"].begin(); it != s["cells"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"0-0", "0-1"}));
  EXPECT_EQ(s["cells"]["0-1"]["value"], "3");
}

TEST(XlsxReader, SheetsInOrderHiddenIncludedStrictNamespaces) {
  Book b;
  b.strict = true;
  // Hidden rows (one with a cell, two adjoining without) and column ranges,
  // overlapping ones joined.
  const std::string hiddenRows = "<row r=\"2\" hidden=\"1\"/><row r=\"3\" hidden=\"true\"/><row r=\"5\" hidden=\"1\">"
                                 "<c r=\"A5\"><v>5</v></c></row><row r=\"6\" hidden=\"0\"/>";
  const std::string hiddenCols = "<cols><col min=\"2\" max=\"3\" hidden=\"1\"/><col min=\"3\" max=\"4\" width=\"20\" "
                                 "customWidth=\"1\" hidden=\"1\"/><col min=\"6\" max=\"6\" width=\"20\"/></cols>";
  // The names and the states below are matched by position. The last sheet's XML breaks off, so
  // its state can only come from the workbook part.
  b.sheets = {{"One", sheetXml(hiddenCols + sheetData(hiddenRows))},
              {"Hidden", sheetXml(sheetData(row(1, "<c r=\"A1\"><v>1</v></c>")))},
              {"数据", sheetXml("")},
              {"Deep", "<worksheet><sheetData><row"}};
  b.states = {"", "hidden", "", "veryHidden"};
  auto j = read(package(b));
  ASSERT_EQ(j["sheets"].size(), 4u);
  EXPECT_EQ(j["sheets"][0]["name"], "One");
  EXPECT_FALSE(j["sheets"][0].contains("state"));
  // Ranges count from 0 and include both ends: rows 2 and 3 join to [1,2], and row 5 is [4,4]. Row
  // 6 says hidden="0" and is not listed.
  EXPECT_EQ(j["sheets"][0]["hiddenRows"], ordered_json::parse("[[1,2],[4,4]]"));
  // Columns 2 to 3 and 3 to 4 overlap and become one range, [1,3]. Column 6 has a width but is not
  // hidden.
  EXPECT_EQ(j["sheets"][0]["hiddenCols"], ordered_json::parse("[[1,3]]"));
  EXPECT_EQ(j["sheets"][1]["name"], "Hidden");
  EXPECT_EQ(j["sheets"][1]["state"], "hidden");
  EXPECT_FALSE(j["sheets"][1].contains("hiddenRows"));
  EXPECT_EQ(j["sheets"][1]["cells"]["0-0"]["value"], "1");
  EXPECT_EQ(j["sheets"][2]["name"], "数据");
  EXPECT_EQ(j["sheets"][3]["state"], "veryHidden") << "an unreadable sheet keeps its state";
}

// A sheet part of several MB is read in windows as it inflates, cut after
// row end tags (with or without a prefix): the result equals reading the
// part whole, and what follows the rows (merges, lists, panes) is kept.
TEST(XlsxReader, LargeSheetReadInWindowsAsWhole) {
  // Run once with plain tags and once with a prefix on them, because the search for the end of a
  // row has to know both forms.
  for (const std::string p : {"", "x:"}) {
    SCOPED_TRACE(p);
    std::string rows;
    const std::string filler(200, 'w');  // long rows: few cells for the MB
    // Rows are added until the text passes 5 MiB. The value in column A is three times the row
    // number, and column B names its row, so a row lost or doubled at a cut would show.
    for (int r = 1; rows.size() < (5u << 20); ++r)
      rows += "<" + p + "row r=\"" + std::to_string(r) + "\"><" + p + "c r=\"A" + std::to_string(r) + "\"><" + p + "v>" +
              std::to_string(r * 3) + "</" + p + "v></" + p + "c><" + p + "c r=\"B" + std::to_string(r) + "\" t=\"inlineStr\"><" + p +
              "is><" + p + "t>row " + std::to_string(r) + " " + filler + "</" + p + "t></" + p + "is></" + p + "c></" + p + "row>";
    const std::string ns = p.empty() ? "xmlns=\"" + xlsxtest::kMain + "\"" : "xmlns:x=\"" + xlsxtest::kMain + "\"";
    // The frozen pane stands before the rows, the merge and the list after them. These parts fall
    // outside the row windows and have to be picked up all the same.
    const std::string xml = "<?xml version=\"1.0\"?><" + p + "worksheet " + ns + "><" + p + "sheetViews><" + p +
                            "sheetView workbookViewId=\"0\"><" + p + "pane ySplit=\"1\" topLeftCell=\"A2\" state=\"frozen\"/></" + p +
                            "sheetView></" + p + "sheetViews><" + p + "sheetData>" + rows + "</" + p + "sheetData><" + p +
                            "mergeCells count=\"1\"><" + p + "mergeCell ref=\"C1:D2\"/></" + p + "mergeCells><" + p +
                            "dataValidations count=\"1\"><" + p + "dataValidation type=\"list\" sqref=\"C5\"><" + p +
                            "formula1>\"a,b\"</" + p + "formula1></" + p + "dataValidation></" + p + "dataValidations></" + p +
                            "worksheet>";
    Book b;
    b.sheets = {{"Big", xml}};
    const std::string bytes = package(b);
    std::string streamed;
    // The pieces are joined in the order they arrive. Together they must make one valid JSON text,
    // which the parse below relies on.
    auto st = quillmere::parser::xlsx::StreamXLSXBytes(bytes, [&](std::string_view piece) {
      streamed += piece;
      return true;
    });
    ASSERT_TRUE(st.ok()) << st.error();
    // Reads the same XML in one go to have something to compare with. An empty string table will
    // do, since the rows hold numbers and inline text only.
    auto whole = quillmere::parser::xlsx::readSheet(xml, quillmere::parser::xlsx::SharedStrings{});
    ASSERT_TRUE(whole.ok()) << whole.error();
    auto j = ordered_json::parse(streamed);
    const auto& s = j["sheets"][0];
    EXPECT_EQ(s["cells"].size(), whole->cells.size() + 5) << "the merge's four cells and the list's one";
    // Takes the last cell of the whole read and looks for it in the streamed text. Rows count from
    // 0 in the model and from 1 in the file, hence the + 1 in the expected text.
    const std::string lastRow = std::to_string(whole->cells.back().row);
    EXPECT_EQ(s["cells"][lastRow + "-1"]["value"], "row " + std::to_string(whole->cells.back().row + 1) + " " + filler);
    EXPECT_EQ(s["cells"]["0-2"]["mergeRange"], ordered_json::parse(R"({"rowSpan":2,"colSpan":2})"));
    EXPECT_EQ(s["cells"]["4-2"]["valid"], "a,b");
    EXPECT_EQ(s["freeze"], "A2");
    // Read whole (one window), the text is the same.
    auto again = quillmere::parser::xlsx::ReadXLSXBytes(bytes);
    ASSERT_TRUE(again.ok());
    // Written as EXPECT_TRUE with == because EXPECT_EQ would print megabytes of text on failure.
    EXPECT_TRUE(*again == streamed);
  }
}

TEST(XlsxReader, UnreadableSheetsAreEmpty) {
  Book b;
  // Broken has a complete row before the place where it stops. That row must not come through,
  // since half a sheet could be taken for a whole one. Its 0 by 0 grid also tells it apart from
  // the sheet with an empty part, which gets the usual 3 rows.
  b.sheets = {{"Good", sheetXml(sheetData(row(1, "<c r=\"A1\"><v>1</v></c>")))},
              {"Broken", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row"},
              {"Missing", ""}};
  auto j = read(package(b));
  ASSERT_EQ(j["sheets"].size(), 3u);
  EXPECT_EQ(j["sheets"][0]["rows"], 3);
  EXPECT_EQ(j["sheets"][1].dump(), R"({"name":"Broken","rows":0,"cols":0,"cells":{}})");
  EXPECT_EQ(j["sheets"][2]["rows"], 3);  // an empty part is a sheet without cells

  // A sheet whose relationship names no part.
  std::string wb = "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                   "\"><sheets><sheet name=\"Lost\" sheetId=\"1\" r:id=\"rId9\"/></sheets></workbook>";
  // The package has no relationships part, so rId9 leads nowhere. The sheet still appears under
  // its name, which keeps the number and order of the sheets.
  auto lost = read(zipOf({{"xl/workbook.xml", wb}}));
  EXPECT_EQ(lost["sheets"][0].dump(), R"({"name":"Lost","rows":0,"cols":0,"cells":{}})");
}

TEST(XlsxReader, PartNamesIgnoreCase) {
  std::string wb = "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                   "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  // The target says Worksheets/Sheet1.xml and starts with a slash, so it counts from the package
  // root. The part itself is stored in small letters.
  std::string rels = "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                     "/worksheet\" Target=\"/xl/Worksheets/Sheet1.xml\"/></Relationships>";
  auto j = read(zipOf({{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels},
                       {"xl/worksheets/sheet1.xml", sheetXml(sheetData(row(1, "<c r=\"A1\"><v>7</v></c>")))}}));
  EXPECT_EQ(j["sheets"][0]["cells"]["0-0"]["value"], "7");
}

// --- pictures ---------------------------------------------------------------------

std::string pngBytes(uint32_t w, uint32_t h) {
  // PNG stores its numbers with the highest byte first. The picture made here is a signature and
  // an IHDR chunk without any pixel data, which is enough for reading a size. The 13 is the length
  // of that chunk's data: 4 bytes for the width, 4 for the height and 5 more. The lengths given to
  // std::string matter, since the last literal holds zero bytes that would otherwise end it.
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x02\0\0\0", 5);
}

std::string drawingXml(const std::string& anchors) {
  return "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + kRel + "\">" + anchors +
         "</xdr:wsDr>";
}

// `rid` must be an id from the drawing's relationships; `xfrm` gives the picture a size of its own
// inside the shape properties and may be left empty.
std::string pic(const std::string& rid, const std::string& xfrm = "") {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"1\" name=\"p\"/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + rid +
         "\"/></xdr:blipFill><xdr:spPr>" + xfrm + "</xdr:spPr></xdr:pic>";
}

// One corner of an anchor. Column and row count from 0, with the column first. The offsets are in
// EMU, 9525 to a pixel at 96 dpi, so 95250 is 10 pixels.
std::string marker(const char* tag, int col, int row, long colOff = 0, long rowOff = 0) {
  return std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>" +
         std::to_string(colOff) + "</xdr:colOff><xdr:row>" + std::to_string(row) + "</xdr:row><xdr:rowOff>" +
         std::to_string(rowOff) + "</xdr:rowOff></xdr:" + tag + ">";
}

// Builds a package in which the pictures can be reached the way a reader must go: from the sheet's
// drawing element over its relationships to the drawing, and from there over a second set of
// relationships to the media parts. A failed read gives a null value.
ordered_json picturesOf(const std::string& anchors, const std::string& sheetInner = sheetData("")) {
  Book b;
  b.sheets = {{"P", sheetXml(sheetInner + "<drawing r:id=\"rD\"/>")}};
  // r1 to r3 are a PNG, a JPEG with its ending in capitals and an EMF. r4 leads to an empty part
  // and r5 outside the package, and r9, used in a test below, is not defined at all. Targets
  // starting with ../ count from the folder of the part they belong to.
  b.extra = {
      {"xl/worksheets/_rels/sheet1.xml.rels",
       "<Relationships><Relationship Id=\"rD\" Type=\"" + kRel + "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>"},
      {"xl/drawings/drawing1.xml", drawingXml(anchors)},
      {"xl/drawings/_rels/drawing1.xml.rels",
       "<Relationships><Relationship Id=\"r1\" Type=\"" + kRel + "/image\" Target=\"../media/a.png\"/>"
       "<Relationship Id=\"r2\" Type=\"" + kRel + "/image\" Target=\"../media/b.JPG\"/>"
       "<Relationship Id=\"r3\" Type=\"" + kRel + "/image\" Target=\"../media/c.emf\"/>"
       "<Relationship Id=\"r4\" Type=\"" + kRel + "/image\" Target=\"../media/empty.png\"/>"
       "<Relationship Id=\"r5\" Type=\"" + kRel + "/image\" Target=\"https://example.com/x.png\" TargetMode=\"External\"/>"
       "</Relationships>"},
      {"xl/media/a.png", pngBytes(64, 32)},
      {"xl/media/b.JPG", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x0A\x00\x14", 11)},
      {"xl/media/c.emf", std::string("\x01\0\0\0 EMF data", 13)},
      {"xl/media/empty.png", ""},
  };
  auto j = read(package(b));
  return j.is_object() ? j["sheets"][0] : ordered_json();
}

TEST(XlsxReader, PicturesKeepTheirShownSize) {
  struct Case {
    const char* name;
    std::string anchor;
    int row, col;
    const char* ext;
    int width, height;
  };
  // 952500 by 476250 EMU is 100 by 50 pixels.
  const std::string xfrm = "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"476250\"/></a:xfrm>";
  // The sources of the size in order of rank: the anchor's ext (1905000 / 9525 = 200, over the 100
  // of xfrm), the picture's xfrm, the span of a two-cell anchor, the picture's own header, and 0
  // by 0. The absolute anchor at 128 by 80 pixels lies in column B, which covers 64 to 139, and at
  // the top of the fourth row, after heights of 20, 40 and 20. The span case is 75 + 64 - 10 = 129
  // wide and 40 + 10 = 50 high.
  const Case cases[] = {
      {"one-cell anchor ext", "<xdr:oneCellAnchor>" + marker("from", 2, 1) +
                                  "<xdr:ext cx=\"1905000\" cy=\"952500\"/>" + pic("r1", xfrm) + "</xdr:oneCellAnchor>",
       1, 2, "png", 200, 100},
      {"absolute anchor", "<xdr:absoluteAnchor><xdr:pos x=\"1219200\" y=\"762000\"/><xdr:ext cx=\"95250\" cy=\"95250\"/>" +
                              pic("r1") + "</xdr:absoluteAnchor>",
       3, 1, "png", 10, 10},
      {"two-cell anchor with xfrm", "<xdr:twoCellAnchor>" + marker("from", 0, 0) + marker("to", 5, 5) + pic("r2", xfrm) +
                                        "</xdr:twoCellAnchor>",
       0, 0, "jpeg", 100, 50},
      {"two-cell anchor span", "<xdr:twoCellAnchor>" + marker("from", 1, 1, 95250, 0) + marker("to", 3, 2, 0, 95250) +
                                   pic("r3") + "</xdr:twoCellAnchor>",
       1, 1, "emf", 129, 50},
      {"own size", "<xdr:oneCellAnchor>" + marker("from", 0, 3) + pic("r1") + "</xdr:oneCellAnchor>", 3, 0, "png", 64, 32},
      {"jpeg own size", "<xdr:oneCellAnchor>" + marker("from", 0, 0) + pic("r2") + "</xdr:oneCellAnchor>", 0, 0, "jpeg",
       20, 10},
      {"emf without any size", "<xdr:oneCellAnchor>" + marker("from", 0, 0) + pic("r3") + "</xdr:oneCellAnchor>", 0, 0,
       "emf", 0, 0},
  };
  // Column B is 10 characters (75 px), the others 64 px; row 2 is 30 pt.
  const std::string cols = "<sheetFormatPr defaultColWidth=\"8.43\" defaultRowHeight=\"15\"/>"
                           "<cols><col min=\"2\" max=\"2\" width=\"10\"/></cols>" +
                           sheetData("<row r=\"2\" ht=\"30\" customHeight=\"1\"/>");
  // All cases use the same column widths and row heights. ASSERT_EQ ends the test if a picture is
  // missing, since images[0] could not be read then.
  for (const auto& c : cases) {
    auto s = picturesOf(c.anchor, cols);
    ASSERT_EQ(s["images"].size(), 1u) << c.name;
    const auto& im = s["images"][0];
    EXPECT_EQ(im["row"], c.row) << c.name;
    EXPECT_EQ(im["col"], c.col) << c.name;
    EXPECT_EQ(im["ext"], c.ext) << c.name;
    EXPECT_EQ(im["width"], c.width) << c.name;
    EXPECT_EQ(im["height"], c.height) << c.name;
  }
  // Empty, external and unknown pictures are left out; the grid does not grow.
  auto s = picturesOf("<xdr:oneCellAnchor>" + marker("from", 9, 9) + pic("r4") + pic("r5") + pic("r9") +
                      "</xdr:oneCellAnchor>");
  // With no picture left the key is absent altogether, and the anchor at row index 9 leaves the
  // grid at its smallest size.
  EXPECT_FALSE(s.contains("images"));
  EXPECT_EQ(s["rows"], 3);
}

TEST(XlsxReader, PictureBytesAsBase64) {
  auto s = picturesOf("<xdr:oneCellAnchor>" + marker("from", 0, 0) + pic("r1") + "</xdr:oneCellAnchor>");
  ASSERT_TRUE(s.contains("images"));
  std::vector<std::string> keys;
  for (auto it = s["images"][0].begin(); it != s["images"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"row", "col", "base64", "ext", "width", "height"}));
  // Decoding and comparing the bytes shows that the picture is passed on unchanged and not encoded
  // anew.
  auto decoded = quillmere::base::base64Decode(s["images"][0]["base64"].get<std::string>());
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, pngBytes(64, 32));
}

// --- failures and hostile input -------------------------------------------------------

TEST(XlsxReader, ErrorPrefixes) {
  // A file that cannot be read is told apart from one that is no workbook by the prefix; the
  // system's own words after it are not checked.
  auto missing = qx::ReadXLSX("/nonexistent/book.xlsx");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("read file: ", 0), 0u) << missing.error();

  // Plain text, no bytes at all, and a sound zip without a workbook part give the same kind of
  // error.
  for (const std::string& bytes : {std::string("not a zip"), std::string(), zipOf({{"a.txt", "x"}})}) {
    auto r = qx::ReadXLSXBytes(bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("open xlsx: ", 0), 0u) << r.error();
  }

  Book b;
  b.sheets = {{"S", sheetXml(sheetData(row(1, "<c r=\"A1\"><v>1</v></c>")))}};
  // Every sheet needs the string table: one past the caps refuses the workbook.
  Book strings = b;
  // 4000 characters against a cap of 2000 bytes for one part. A sheet over this cap is merely left
  // empty, as SheetsPastACapAreEmpty shows, but without the strings any sheet could come out
  // wrong.
  strings.sharedStrings = "<sst xmlns=\"" + kMain + "\"><si><t>" + std::string(4000, 'x') + "</t></si></sst>";
  qx::ReadLimits capped;
  capped.book.zip.maxEntrySize = 2000;
  auto sst = qx::ReadXLSXBytes(package(strings), capped);
  ASSERT_FALSE(sst.ok());
  EXPECT_EQ(sst.error().rfind("open xlsx: read xl/sharedStrings.xml: entry too large", 0), 0u) << sst.error();

  qx::ReadLimits small;
  // Even an almost empty workbook needs more than 20 bytes of JSON. The whole error text is
  // compared, including the limit.
  small.maxJson = 20;
  auto big = qx::ReadXLSXBytes(package(b), small);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "marshal: workbook JSON larger than 20 bytes");

  // Text under a merge is never written, so it does not count towards the cap.
  Book covered;
  // B1 holds 5000 characters but lies under A1:B1. If they were counted, the cap of 2000 set below
  // would refuse the book.
  covered.sheets = {{"S", sheetXml(sheetData(row(1, "<c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>" +
                                                       std::string(5000, 'x') + "</t></is></c>")) +
                                   "<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells>")}};
  qx::ReadLimits fits;
  fits.maxJson = 2000;
  auto merged = qx::ReadXLSXBytes(package(covered), fits);
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(ordered_json::parse(*merged)["sheets"][0]["cells"]["0-1"]["hiddenBy"], "0-0");
}

TEST(XlsxReader, SheetsPastACapAreEmpty) {
  Book b;
  std::string cells;
  // Column A holds values, column B one shared formula that grows as it is
  // copied down.
  const std::string longFormula = "SUM(A1)" + std::string(60, '+') + "1";
  // The first row carries the formula text and its range; the other 49 only refer to group 0. The
  // file therefore stays small while the text grows on reading: 68 characters for the master, and
  // about 3,400 for the 50 cells.
  for (int i = 1; i <= 50; ++i) {
    const std::string n = std::to_string(i);
    cells += row(i, "<c r=\"A" + n + "\"><v>1</v></c><c r=\"B" + n + "\"><f t=\"shared\" si=\"0\"" +
                        (i == 1 ? " ref=\"B1:B50\">" + longFormula : ">") + "</f></c>");
  }
  b.sheets = {{"Big", sheetXml("<dimension ref=\"A1:B50\"/>" + sheetData(cells))},
              {"Small", sheetXml(sheetData(row(1, "<c r=\"A1\"><v>1</v></c>")))}};
  // The same book without limits reads in full, down to the formula of B50. So the empty sheets
  // below come from the caps and not from a fault in the XML.
  auto whole = ordered_json::parse(*qx::ReadXLSXBytes(package(b)));
  EXPECT_EQ(whole["sheets"][0]["cells"]["49-1"]["formula"], "SUM(A50)" + std::string(60, '+') + "1");
  struct Case {
    const char* name;
    qx::ReadLimits limits;
  };
  // Each set of limits changes one cap, so each is tried by itself. The big sheet has 100 cells
  // against 20, and the small one stays under all three caps.
  qx::ReadLimits entry, many, text;
  entry.book.zip.maxEntrySize = 2500;
  many.book.sheet.maxCells = 20;
  text.book.sheet.maxText = 1000;  // the master's formula fits, its copies do not
  for (const auto& c : {Case{"entry cap", entry}, Case{"cell cap", many}, Case{"text cap", text}}) {
    auto r = qx::ReadXLSXBytes(package(b), c.limits);
    ASSERT_TRUE(r.ok()) << c.name << r.error();
    auto j = ordered_json::parse(*r);
    // The sheet is emptied as a whole; no cells read before the cap was reached are left in it.
    EXPECT_EQ(j["sheets"][0].dump(), R"({"name":"Big","rows":0,"cols":0,"cells":{}})") << c.name;
    // The sheet after it is read as usual, so passing a cap affects one sheet and not the rest of
    // the book.
    EXPECT_EQ(j["sheets"][1]["cells"]["0-0"]["value"], "1") << c.name;
  }
}

TEST(XlsxReader, ABombSheetIsUnreadableNotFatal) {
  auto r = qx::ReadXLSX(std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/bomb.xlsx");
  // The read as a whole has to succeed: one sheet that cannot be read must not cost the user the
  // others.
  ASSERT_TRUE(r.ok()) << r.error();
  auto j = ordered_json::parse(*r);
  ASSERT_EQ(j["sheets"].size(), 2u);
  EXPECT_EQ(j["sheets"][0]["cells"]["0-0"]["value"], "fine");
  // The sheet keeps its name and place with a 0 by 0 grid, the same form as any other unreadable
  // sheet.
  EXPECT_EQ(j["sheets"][1].dump(), R"({"name":"Bomb","rows":0,"cols":0,"cells":{}})");
}

TEST(XlsxReader, HugeMergesAndListsAreBounded) {
  // Both areas name the entire sheet, more than 17 billion cells. Making a cell for each one would
  // not end in useful time.
  auto s = sheetOf(sheetData(row(1, "<c r=\"A1\"><v>1</v></c>")) +
                   "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/><mergeCell ref=\"B2:B3\"/></mergeCells>"
                   "<dataValidations><dataValidation type=\"list\" sqref=\"A1:XFD1048576\"><formula1>\"a\"</formula1>"
                   "</dataValidation></dataValidations>");
  // The whole-sheet merge is dropped, so it neither covers B2 nor gets in the way of the small
  // merge there. B3 is then the last cell in use, which gives 3 + 2 rows and 2 + 2 columns.
  EXPECT_EQ(s["cells"]["1-1"]["mergeRange"]["rowSpan"], 2);
  EXPECT_EQ(s["rows"], 5);
  EXPECT_EQ(s["cols"], 4);
  EXPECT_EQ(s["cells"].size(), 20u);  // the grid's 5 x 4 cells carry the list
}

TEST(XlsxReader, ConcurrentReadsGiveTheSameText) {
  const std::string path = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/lo/layout.xlsx";
  auto first = qx::ReadXLSX(path);
  ASSERT_TRUE(first.ok()) << first.error();
  // One slot for each thread, made before the threads start. Each thread writes only its own slot
  // and the vector does not grow, so no lock is needed.
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      // Repeated reads make it likelier that the threads overlap. The loop stops at the first
      // difference, so that the wrong text or the error stays in the slot and is not overwritten
      // by a later good read.
      for (int k = 0; k < 5; ++k) {
        auto r = qx::ReadXLSX(path);
        got[i] = r.ok() ? *r : r.error();
        if (got[i] != *first) return;
      }
    });
  // The slots may be looked at only after the threads have ended. The comparison is done here in
  // the main thread, again without printing the long texts.
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_TRUE(g == *first);
}

}  // namespace
