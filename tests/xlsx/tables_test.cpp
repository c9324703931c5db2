// The reader's rule tables, one case a row: number-format tokens, border
// words, list sources and ranges, the width rule, colours and tints, number
// rendering, dates, shared-formula moves and cell names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/picture_size.h"
#include "parser/xlsx/cellformat.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/formula.h"
#include "parser/xlsx/numfmt.h"
#include "parser/xlsx/package.h"
#include "parser/xlsx/sheet.h"
#include "parser/xlsx/style_context.h"
#include "parser/xlsx/workbook_json.h"

namespace qx = quillmere::parser::xlsx;
using std::nullopt;
using std::optional;
using std::string;

namespace {

TEST(XlsxTables, FmtTokenFromNumFmt) {
  struct Case {
    uint32_t id;
    const char* code;
    optional<string> token;
  };
  const Case cases[] = {
      {1, "", "int"},          {2, "", "0.00"},          {3, "", "thousands"},     {4, "", "thousands2"},
      {9, "", "percent"},      {10, "", "percent2"},     {49, "", "@"},            {14, "", "date"},
      {22, "", "date"},        {27, "", "date"},         {36, "", "date"},         {45, "", "date"},
      {47, "", "date"},        {50, "", "date"},         {58, "", "date"},         {0, "", nullopt},
      {5, "", nullopt},        {8, "", nullopt},         {11, "", nullopt},        {13, "", nullopt},
      {23, "", nullopt},       {37, "", nullopt},        {44, "", nullopt},        {48, "", nullopt},
      {59, "", nullopt},
      // custom codes
      {164, "\u00A5#,##0.00", "currency"},
      {164, "  \uFFE5#,##0.00 ", "currency"},
      {164, "\"\u00A5\"#,##0.00", "currency"},
      {164, "0.000", "0.000"},
      {164, " #,##0.000\t", "#,##0.000"},
      {164, "yyyy\u5e74m\u6708d\u65e5", "yyyy\u5e74m\u6708d\u65e5"},
      {164, "\u20AC#,##0.00", "\u20AC#,##0.00"},
      {164, "hh:mm:ss", "hh:mm:ss"},
      {164, "[Red]0.00", nullopt},
      {164, "0.00_);(0.00)", nullopt},
      {164, "0.00\"kg\"", nullopt},
      {164, "\"US$\"0.00", "\"US$\"0.00"},
      {164, " \"\u5143\"#,##0.00", "\"\u5143\"#,##0.00"},
      {164, "\"US$\"", nullopt},
      {164, "\"US$0.00", nullopt},
      {164, "\"US$\"[Red]0.00", nullopt},
      {164, "   ", nullopt},
      {164, "", nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::fmtTokenFromNumFmt(c.id, c.code), c.token) << c.id << " " << c.code;
}

TEST(XlsxTables, NumFmtFromToken) {
  struct Case {
    const char* token;
    optional<uint32_t> id;
    const char* code;
    bool any;
  };
  const Case cases[] = {
      {"@", 49, "", true},         {"int", 1, "", true},       {"0.00", 2, "", true},
      {"date", 14, "", true},      {"percent", 9, "", true},   {"percent2", 10, "", true},
      {"thousands", 3, "", true},  {"thousands2", 4, "", true}, {"currency", nullopt, "\u00A5#,##0.00", true},
      {"0.000", nullopt, "0.000", true}, {"[Red]0", nullopt, "", false},
      {"\"US$\"0.00", nullopt, "\"US$\"0.00", true}, {"", nullopt, "", false},
  };
  for (const auto& c : cases) {
    auto r = qx::numFmtFromToken(c.token);
    ASSERT_EQ(r.has_value(), c.any) << c.token;
    if (!r) continue;
    EXPECT_EQ(r->id, c.id) << c.token;
    EXPECT_EQ(r->code, c.code) << c.token;
  }
}

TEST(XlsxTables, TokensThePageFormatsGiveBareNumbers) {
  struct Case {
    const char* token;
    bool bare;
  };
  const Case cases[] = {
      {"int", true},          {"0.00", true},         {"thousands", true},    {"thousands2", true},
      {"percent", true},      {"percent2", true},     {"currency", true},     {"date", false},
      {"@", false},           {"0.000", true},        {"#,##0.000", true},    {"$#,##0.00", true},
      {"\u00A5#,##0", true},  {"\"US$\"0.00", true},  {"0.0%", true},         {"#", true},
      {"0.00 %", false},      {"yyyy-mm-dd", false},  {"hh:mm", false},       {"0.00$", false},
      {"0,0.0.0", false},     {"%", true},
      // a quoted symbol's letters and blanks are not date fields; a date after a quoted label still is
      {"\"CHF \"#,##0", true}, {"\"USD \"0.00", true}, {"\"Day \"yyyy-mm-dd", false}, {"\"CHF #,##0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::pageFormatsToken(c.token), c.bare) << c.token;
}

TEST(XlsxTables, BorderWords) {
  struct Case {
    const char* style;
    const char* word;
  };
  const Case cases[] = {{"thin", "thin"},           {"thick", "thick"},
                        {"medium", "medium"},       {"dashed", "medium"},
                        {"dotted", "medium"},       {"double", "medium"},
                        {"hair", "medium"},         {"mediumDashed", "medium"},
                        {"dashDot", "medium"},      {"mediumDashDot", "medium"},
                        {"dashDotDot", "medium"},   {"mediumDashDotDot", "medium"},
                        {"slantDashDot", "medium"}, {"none", ""},
                        {"", ""},                   {"Thin", ""}};
  for (const auto& c : cases) EXPECT_EQ(qx::borderWord(c.style), c.word) << c.style;
}

TEST(XlsxTables, LiteralList) {
  struct Case {
    const char* formula;
    optional<string> list;
  };
  const Case cases[] = {
      {"\"Yes,No\"", "Yes,No"},  {"=\"Yes,No\"", "Yes,No"}, {"  = \" a , b \" ", "a , b"},
      {"$D$1:$D$5", nullopt},    {"Sheet2!A1:A3", nullopt}, {"'My Sheet'!A1", nullopt},
      {"A1", nullopt},           {"$a1:b$2", nullopt},      {"\"\"", nullopt},
      {"\"   \"", nullopt},      {"", nullopt},             {"MyList", "MyList"},
      {"\"\"\"\"", nullopt},     {"ABCD1", "ABCD1"},        {"1,2,3", "1,2,3"},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::literalList(c.formula), c.list) << c.formula;
}

TEST(XlsxTables, IsCellRangeRef) {
  struct Case {
    const char* text;
    bool ref;
  };
  const Case cases[] = {{"A1", true},   {"$A$1", true},    {"A1:B2", true},  {"$XFD$99:A1", true}, {"x!y", true},
                        {"A", false},   {"1", false},      {"ABCD1", false}, {"A1:", false},       {"A1:B", false},
                        {"A1B2", false}, {"Yes,No", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(qx::isCellRangeRef(c.text), c.ref) << c.text;
}

TEST(XlsxTables, ExpandSqref) {
  struct Case {
    const char* sqref;
    uint32_t rows, cols;
    const char* cells;
  };
  const Case cases[] = {
      {"A1:A3", 5, 5, "0-0 1-0 2-0"},
      {"A1:A3", 2, 5, "0-0 1-0"},
      {"B2  D1:C2", 5, 5, "1-1 0-2 0-3 1-2 1-3"},
      {"A3:A1", 9, 9, "0-0 1-0 2-0"},
      {"ZZZZ1 A1:B1", 9, 1, "0-0"},
      {"E5", 3, 3, ""},
      {"", 3, 3, ""},
  };
  for (const auto& c : cases) {
    string got;
    qx::expandSqref(c.sqref, c.rows, c.cols, [&](uint32_t r, uint32_t col) {
      if (!got.empty()) got += ' ';
      got += qx::cellKey(r, col);
      return true;
    });
    EXPECT_EQ(got, c.cells) << c.sqref;
  }
}

TEST(XlsxTables, WidthRule) {
  struct Case {
    double w;
    long long px;
  };
  const Case cases[] = {{10, 75}, {1, 12}, {300, 2105}, {8.43, 64}, {0.5, 9}, {2.5, 23}, {15.5, 114}};
  for (const auto& c : cases) EXPECT_EQ(qx::widthPixels(c.w), c.px) << c.w;
}

// Widths, styles and heights by position, over overlapping column ranges and
// repeated row records as files hold them.
TEST(XlsxTables, SheetGeometry) {
  const std::string xml =
      "<worksheet><sheetFormatPr defaultColWidth=\"12\" defaultRowHeight=\"20\"/><cols>"
      "<col min=\"1\" max=\"16384\" width=\"5\" style=\"7\"/><col min=\"2\" max=\"4\" width=\"10\"/>"
      "<col min=\"3\" max=\"3\" width=\"0\" style=\"9\"/><col min=\"16384\" max=\"99999\" width=\"30\"/>"
      "</cols><sheetData><row r=\"3\" ht=\"40\" customHeight=\"1\"/><row r=\"5\" s=\"4\" customFormat=\"1\"/>"
      "<row r=\"3\" ht=\"60\" customHeight=\"1\"/></sheetData></worksheet>";
  auto sheet = qx::readSheet(xml, qx::SharedStrings());
  ASSERT_TRUE(sheet.ok()) << sheet.error();
  const qx::SheetIndex idx(*sheet);
  // Column widths: the last range with a width; styles: the first with a style.
  struct Col {
    uint32_t col0;
    double width;
    uint32_t style;
  };
  for (const Col& c : {Col{0, 5, 7}, Col{1, 10, 7}, Col{2, 10, 7}, Col{3, 10, 7}, Col{4, 5, 7}, Col{16383, 30, 7},
                       Col{16384, 0, 0}}) {
    EXPECT_EQ(idx.columnWidth(c.col0), c.width) << c.col0;
    EXPECT_EQ(idx.inheritedStyle(9, c.col0), c.style) << c.col0;
  }
  EXPECT_EQ(idx.inheritedStyle(4, 2), 4u);  // the row's style comes first
  // Row heights: the last record of a row counts.
  struct Rows {
    uint32_t from0, to0;
    double points;
  };
  for (const Rows& r : {Rows{0, 2, 40}, Rows{0, 3, 100}, Rows{2, 3, 60}, Rows{3, 10, 140}, Rows{5, 5, 0},
                        Rows{0, 1048576, 1048575 * 20.0 + 60}})
    EXPECT_EQ(idx.rowsHeight(r.from0, r.to0), r.points) << r.from0 << ".." << r.to0;
  struct At {
    double y;
    uint32_t row0;
  };
  for (const At& a : {At{-5, 0}, At{0, 0}, At{19.9, 0}, At{20, 1}, At{39.9, 1}, At{40, 2}, At{99.9, 2}, At{100, 3},
                      At{120, 4}, At{1e12, 1048575}})
    EXPECT_EQ(idx.rowAtPoints(a.y), a.row0) << a.y;
  // No ranges and no sizes: the fallbacks.
  auto bare = qx::readSheet("<worksheet><sheetData/></worksheet>", qx::SharedStrings());
  ASSERT_TRUE(bare.ok());
  const qx::SheetIndex plain(*bare);
  EXPECT_EQ(plain.columnWidth(0), 9.140625);
  EXPECT_EQ(plain.rowsHeight(0, 4), 60);
}

TEST(XlsxTables, FreezeName) {
  struct Case {
    const char* state;
    double x, y;
    optional<string> name;
  };
  const Case cases[] = {{"frozen", 0, 1, "A2"},   {"frozen", 2, 2, "C3"},  {"frozen", 0, 0, nullopt},
                        {"split", 1, 1, nullopt}, {"frozen", 1.7, 0, "B1"}, {"frozen", 16384, 0, nullopt}};
  for (const auto& c : cases) {
    qx::Pane p;
    p.state = c.state;
    p.xSplit = c.x;
    p.ySplit = c.y;
    EXPECT_EQ(qx::freezeName(p), c.name) << c.state << c.x << c.y;
  }
}

// --- colours ----------------------------------------------------------------------

TEST(XlsxColours, NormalizeColor) {
  struct Case {
    const char* text;
    optional<string> colour;
  };
  const Case cases[] = {{"FFFF0000", "#FF0000"}, {"0x1a2b3c", "#1A2B3C"}, {"#abcdef", "#ABCDEF"},
                        {" 123456 ", "#123456"}, {"00FF00FF00", "#00FF00"}, {"12345", nullopt},
                        {"GGGGGG", nullopt},     {"yellow", nullopt},       {"#12 456", nullopt},
                        {"", nullopt},           {"0x#123456", "#123456"},  {"1234567", nullopt}};
  for (const auto& c : cases) EXPECT_EQ(qx::normalizeColor(c.text), c.colour) << c.text;
}

TEST(XlsxColours, Tints) {
  struct Case {
    const char* hex;
    double tint;
    const char* out;
  };
  const Case cases[] = {
      {"4472C4", 0.3999755851924192, "8FAADC"}, {"4472C4", -0.249977111117893, "2F5597"},
      {"FFFFFF", -0.249977111117893, "BFBFBF"}, {"000000", 0.499984740745262, "7F7F7F"},
      {"#FF0000", 0, "FF0000"},                  {"xyz", 0.5, "xyz"},
      {"FF0000", 1, "FFFFFF"},                   {"FF0000", -1, "000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::applyTint(c.hex, c.tint), c.out) << c.hex << " " << c.tint;
}

qx::ThemeColors themeOf(const string& scheme) {
  auto t = qx::parseThemeXML("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
                             "<a:clrScheme name=\"x\">" + scheme + "</a:clrScheme></a:themeElements></a:theme>");
  return t.value_or(qx::ThemeColors{});
}

TEST(XlsxColours, ThemeScheme) {
  auto t = themeOf(
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr val=\"window\"/></a:lt1>"
      "<a:dk2><a:sysClr val=\"other\"/></a:dk2><a:lt2><a:srgbClr val=\"eeece1\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"4472C4\"><a:lumMod val=\"1\"/></a:srgbClr></a:accent1>"
      "<a:accent2><a:wrap><a:srgbClr val=\"111111\"/></a:wrap></a:accent2>");
  EXPECT_EQ(t["dk1"], "000000");
  EXPECT_EQ(t["lt1"], "FFFFFF");
  EXPECT_EQ(t["dk2"], "000000");
  EXPECT_EQ(t["lt2"], "EEECE1");
  EXPECT_EQ(t["accent1"], "4472C4");
  EXPECT_EQ(t.count("accent2"), 0u);  // a grandchild is not the entry's colour
  // Nothing outside the scheme, and a theme without one has no colours.
  EXPECT_TRUE(qx::parseThemeXML("<theme><srgbClr val=\"123456\"/></theme>")->empty());
}

TEST(XlsxColours, ResolveStyleColor) {
  auto theme = themeOf("<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
                       "<a:lt1><a:sysClr val=\"window\"/></a:lt1><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
                       "<a:accent2><a:srgbClr val=\"#ED7D31\"/></a:accent2><a:accent3><a:srgbClr val=\"xyz\"/></a:accent3>");
  struct Case {
    const char* name;
    qx::ColorSpec c;
    bool withTheme;
    optional<string> out;
  };
  auto spec = [](string rgb, optional<int64_t> th, optional<int64_t> ix, optional<double> tint) {
    qx::ColorSpec c;
    c.rgb = rgb;
    c.theme = th;
    c.indexed = ix;
    c.tint = tint;
    return c;
  };
  const Case cases[] = {
      {"rgb", spec("FFFF0000", nullopt, nullopt, nullopt), true, "#FF0000"},
      {"rgb with tint", spec("FF4472C4", nullopt, nullopt, 0.3999755851924192), true, "#8FAADC"},
      {"theme 1 system colour", spec("", 1, nullopt, nullopt), true, "#000000"},
      {"theme 0 window", spec("", 0, nullopt, nullopt), true, "#FFFFFF"},
      {"accent1 tint", spec("", 4, nullopt, -0.249977111117893), true, "#2F5597"},
      {"leading # of a theme text", spec("", 5, nullopt, nullopt), true, "#ED7D31"},
      {"five digits fall to theme", spec("12345", 4, nullopt, nullopt), true, "#4472C4"},
      {"five digits fall to indexed", spec("12345", nullopt, 10, nullopt), true, "#FF0000"},
      {"no theme colours", spec("", 4, 12, nullopt), false, "#0000FF"},
      {"theme 12 out of range", spec("", 12, nullopt, nullopt), true, nullopt},
      {"theme text not hexadecimal", spec("", 6, 2, nullopt), true, "#FF0000"},
      {"indexed 10", spec("", nullopt, 10, nullopt), true, "#FF0000"},
      {"indexed tint not applied", spec("", nullopt, 10, 0.5), true, "#FF0000"},
      {"indexed 63", spec("", nullopt, 63, nullopt), true, "#333333"},
      {"indexed 64", spec("", nullopt, 64, nullopt), true, nullopt},
      {"nothing", spec("", nullopt, nullopt, nullopt), true, nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::resolveStyleColor(&c.c, c.withTheme ? &theme : nullptr), c.out) << c.name;
  EXPECT_EQ(qx::resolveStyleColor(nullptr, &theme), nullopt);
}

qx::StyleContext contextOf(const string& inner) {
  qx::StyleContext ctx;
  ctx.styles = qx::parseStylesXML("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                  inner + "</styleSheet>");
  return ctx;
}

TEST(XlsxColours, FillsAndBorders) {
  auto ctx = contextOf(
      "<fills>"
      "<fill><patternFill patternType=\"gray125\"><fgColor rgb=\"FFFF0000\"/><bgColor rgb=\"FFFFFFFF\"/></patternFill></fill>"
      "<fill><patternFill patternType=\"Solid\"><fgColor rgb=\"FFFF0000\"/><bgColor rgb=\"FFFFFFFF\"/></patternFill></fill>"
      "<fill><patternFill patternType=\"NONE\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill>"
      "<fill><patternFill><fgColor rgb=\"FF00FF00\"/><bgColor rgb=\"FFFFFFFF\"/></patternFill></fill>"
      "<fill><patternFill patternType=\"darkGrid\"><fgColor rgb=\"FF0000FF\"/></patternFill></fill>"
      "<fill><gradientFill/></fill>"
      "</fills>"
      "<fonts><font><color rgb=\"FF123456\"/></font><font><b/></font></fonts>"
      "<borders><border><left style=\"thin\"/><top style=\"thin\"><color indexed=\"12\"/></top></border>"
      "<border><left><color rgb=\"bad\"/></left><bottom><color rgb=\"FF00FF00\"/></bottom></border></borders>"
      "<cellXfs><xf fillId=\"0\" fontId=\"0\" borderId=\"0\"/><xf fillId=\"1\" fontId=\"1\" borderId=\"1\"/>"
      "<xf fillId=\"2\"/><xf fillId=\"3\"/><xf fillId=\"4\"/><xf fillId=\"5\"/><xf fillId=\"9\" fontId=\"-1\"/></cellXfs>");
  ASSERT_TRUE(ctx.styles);
  struct Case {
    int64_t xf;
    optional<string> fill, font, border;
  };
  const Case cases[] = {
      {0, "#FFFFFF", "#123456", "#0000FF"}, {1, "#FF0000", nullopt, "#00FF00"}, {2, nullopt, nullopt, nullopt},
      {3, "#00FF00", nullopt, nullopt},     {4, "#0000FF", nullopt, nullopt},   {5, nullopt, nullopt, nullopt},
      {6, nullopt, nullopt, nullopt},       {7, nullopt, nullopt, nullopt},     {-1, nullopt, nullopt, nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qx::fillRGBFromStyles(ctx, c.xf), c.fill) << c.xf;
    EXPECT_EQ(qx::styleFontColor(ctx, c.xf), c.font) << c.xf;
    EXPECT_EQ(qx::styleBorderColor(ctx, c.xf), c.border) << c.xf;
  }
}

TEST(XlsxColours, StrictStyleSheet) {
  struct Case {
    const char* name;
    const char* xml;
    bool read;
  };
  const Case cases[] = {
      {"plain", "<styleSheet><cellXfs><xf fillId=\"1\"/></cellXfs></styleSheet>", true},
      {"spaces and sign", "<styleSheet><cellXfs><xf fillId=\" +1 \"/></cellXfs></styleSheet>", true},
      {"prefixed root", "<x:styleSheet xmlns:x=\"u\"><x:cellXfs/></x:styleSheet>", true},
      {"non-numeric fillId", "<styleSheet><cellXfs><xf fillId=\"one\"/></cellXfs></styleSheet>", false},
      {"non-numeric tint", "<styleSheet><fonts><font><color tint=\"x\"/></font></fonts></styleSheet>", false},
      {"non-numeric theme in a fill",
       "<styleSheet><fills><fill><patternFill><fgColor theme=\"1.5\"/></patternFill></fill></fills></styleSheet>", false},
      {"unread parts are not checked", "<styleSheet><cellStyleXfs><xf fillId=\"x\"/></cellStyleXfs></styleSheet>", true},
      {"other root", "<stylesheet><cellXfs/></stylesheet>", false},
      {"mismatched tags", "<styleSheet><cellXfs></fonts></styleSheet>", false},
      {"unknown entity", "<styleSheet><numFmts><numFmt formatCode=\"&nbsp;\"/></numFmts></styleSheet>", false},
      {"broken off", "<styleSheet><cellXfs><xf fillId=\"1\"/>", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::parseStylesXML(c.xml).has_value(), c.read) << c.name;
}

// --- numbers and dates --------------------------------------------------------------

TEST(XlsxNumbers, Renderer) {
  struct Case {
    const char* code;
    double v;
    const char* out;
  };
  const Case cases[] = {
      {"General", 1234.5, "1234.5"},
      {"", 0.1, "0.1"},
      {"0", 12.5, "13"},
      {"0", -12.5, "-13"},
      {"0.00", 1.005, "1.00"},
      {"0.00", 0.125, "0.13"},
      {"0.00", -0.001, "0.00"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 999.5, "1,000"},
      {"0,000", 5, "0,005"},
      {"0%", 0.125, "13%"},
      {"0.00%", 0.125, "12.50%"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E-00", 1234.5, "1.23E03"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"0.0E+0", 0, "0.0E+0"},
      {"# ?/?", 1.5, "1 1/2"},
      {"?/?", 0.75, "3/4"},
      {"# ?/4", 1.25, "1 1/4"},
      {"# ??/??", 3.14159, "3 14/99"},
      {"0.00;(0.00)", -5, "(5.00)"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"[<0]\"neg\";\"pos\"", -1, "neg"},
      {"[>=100]0.0;0", 150, "150.0"},
      {"[>=100]0.0;0", 5, "5"},
      {"#,##0,", 1234567, "1,235"},
      {"0.0,,\"M\"", 1234567, "1.2M"},
      {"000-0000", 5551234, "555-1234"},
      {"\"$\"#,##0_);(\"$\"#,##0)", 1234.5, "$1,235 "},
      {"\"$\"#,##0_);(\"$\"#,##0)", -1234.5, "($1,235)"},
      {"$#,##0.00", -5, "-$5.00"},
      {";;;", 5, ""},
      {"@", 42, "42"},
      {"#.##", 0.5, ".5"},
      {"0.#", 2, "2."},
      {"[$\u20AC-407] #,##0.00", 3, "\u20AC 3.00"},
      {"[Red]0.00", 1234.5, "1234.50"},
      {"0.00\\ \"kg\"", 12.5, "12.50 kg"},
      {"* #,##0", 12, "12"},
      {"0.00", 1e20, "100000000000000000000.00"},
      {"# ????/????", 3.14159265358979, "3   16/113 "},
      {"?/????", 0.1234567, "10/81  "},
      {"?/???", 987654321.123, "802962963073/813"},
      {"?/????", 5e15, "5000000000000000/1   "},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::NumberFormat(c.code).format(c.v), c.out) << c.code << " " << c.v;
  // A code past the length Office programs write shows numbers as General.
  const std::string note(qx::NumberFormat::kMaxRenderedCode - 6, 'x');
  EXPECT_EQ(qx::NumberFormat("0.00\"" + note + "\"").format(2.5), "2.50" + note);
  EXPECT_EQ(qx::NumberFormat("0.00\"" + note + "x\"").format(2.5), "2.5");
}

TEST(XlsxNumbers, TextSections) {
  struct Case {
    const char* code;
    const char* text;
    const char* out;
  };
  const Case cases[] = {{"@\" units\"", "ab", "ab units"}, {"0;0;0;\"t:\"@", "ab", "t:ab"},
                        {"0.00", "ab", "ab"},            {";;;", "ab", ""},
                        {"General", "ab", "ab"}};
  for (const auto& c : cases) EXPECT_EQ(qx::NumberFormat(c.code).formatText(c.text), c.out) << c.code;
}

TEST(XlsxNumbers, ShortestNumber) {
  struct Case {
    double v;
    const char* out;
  };
  const Case cases[] = {{1234.5, "1234.5"}, {0.125, "0.125"}, {-0.0, "0"},       {0.1 + 0.2, "0.30000000000000004"},
                        {1e21, "1e+21"},    {1e-7, "1e-7"},   {123456789012345, "123456789012345"}, {-3, "-3"}};
  for (const auto& c : cases) EXPECT_EQ(qx::shortestNumber(c.v), c.out) << c.v;
}

TEST(XlsxNumbers, DateSerials) {
  struct Case {
    double serial;
    bool date1904, timeOnly;
    optional<string> out;
  };
  const Case cases[] = {
      {45356, false, false, "2024-03-05"},
      {45356.5, false, false, "2024-03-05 12:00:00"},
      {45356.430902777778, false, false, "2024-03-05 10:20:30"},
      {45000, false, false, "2023-03-15"},
      {0.5, false, true, "12:00:00"},
      {45356.75, false, true, "18:00:00"},
      {0.999999999, false, false, "1899-12-31"},
      {1, false, false, "1899-12-31"},
      {61, false, false, "1900-03-01"},
      {0, true, false, "1904-01-01"},
      {2958465, false, false, "9999-12-31"},
      {2958466, false, false, nullopt},
      {-1, false, false, nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::serialToDateText(c.serial, c.date1904, c.timeOnly), c.out) << c.serial;
}

TEST(XlsxNumbers, IsoDates) {
  struct Case {
    const char* iso;
    bool timeOnly;
    optional<string> out;
  };
  const Case cases[] = {{"2024-03-05T10:20:30Z", false, "2024-03-05 10:20:30"},
                        {"2024-03-05T00:00:00", false, "2024-03-05"},
                        {"2024-03-05", false, "2024-03-05"},
                        {"1899-12-30T10:20:30", true, "10:20:30"},
                        {"10:20", true, "10:20:00"},
                        {"2024-13-05", false, nullopt},
                        {"soon", false, nullopt}};
  for (const auto& c : cases) EXPECT_EQ(qx::isoToDateText(c.iso, c.timeOnly), c.out) << c.iso;
}

TEST(XlsxNumbers, DateCodes) {
  struct Case {
    const char* code;
    bool date, timeOnly;
  };
  const Case cases[] = {
      {"yyyy-mm-dd", true, false},     {"0.00", false, false},         {"General", false, false},
      {"[h]:mm:ss", true, true},       {"\"y\"0", false, false},       {"0.00E+00", false, false},
      {"[Red]0", false, false},        {"h:mm AM/PM", true, true},     {"mm:ss", true, true},
      {"mm", true, false},             {"yyyy-mm-dd hh:mm", true, false}, {"h\"\u65f6\"mm\"\u5206\"", true, true},
      {"\\d0", false, false},          {"m/d/yy h:mm", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qx::isDateFormatCode(c.code), c.date) << c.code;
    EXPECT_EQ(qx::isTimeOnlyFormatCode(c.code), c.timeOnly) << c.code;
  }
  for (uint32_t id : {18u, 19u, 20u, 21u, 32u, 33u, 34u, 35u, 45u, 46u, 47u, 55u, 56u})
    EXPECT_TRUE(qx::isTimeOnlyNumFmtId(id)) << id;
  for (uint32_t id : {14u, 22u, 27u, 31u, 57u, 58u}) EXPECT_FALSE(qx::isTimeOnlyNumFmtId(id)) << id;
}

// --- formulas and names ---------------------------------------------------------------

TEST(XlsxFormulas, SharedFormulaMoves) {
  struct Case {
    const char* f;
    long long dr, dc;
    const char* out;
  };
  const Case cases[] = {
      {"B1*2", 1, 0, "B2*2"},
      {"$B$1+B1+SUM(B$1:B1)", 1, 1, "$B$1+C2+SUM(C$1:C2)"},
      {"SUM(A:A)", 5, 1, "SUM(B:B)"},
      {"SUM($A:B)", 5, 1, "SUM($A:C)"},
      {"SUM(1:1)", 2, 0, "SUM(3:3)"},
      {"Sheet1!A1+'My Sheet'!B2", 1, 0, "Sheet1!A2+'My Sheet'!B3"},
      {"\"A1\"&A1", 1, 0, "\"A1\"&A2"},
      {"\"say \"\"A1\"\"\"&A1", 1, 0, "\"say \"\"A1\"\"\"&A2"},
      {"LOG10(A1)", 1, 0, "LOG10(A2)"},
      {"A2", -2, 0, "#REF!"},
      {"XFD1", 0, 1, "#REF!"},
      {"Table1[Col]+A1", 1, 0, "Table1[Col]+A2"},
      {"1.5E+10+A1", 1, 0, "1.5E+10+A2"},
      {"_xlfn.CONCAT(A1,B1)", 0, 1, "_xlfn.CONCAT(B1,C1)"},
      {"TRUE+MyName+ABCD1", 1, 1, "TRUE+MyName+ABCD1"},
      {"A1*2+3", 1, 0, "A2*2+3"},
      {"\u6570\u636e!A1", 1, 0, "\u6570\u636e!A2"},
      {"B1", 0, 0, "B1"},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::shiftFormula(c.f, c.dr, c.dc), c.out) << c.f;
}

TEST(XlsxNames, CellNames) {
  struct Case {
    const char* name;
    uint32_t col, row;  // 0: unreadable
  };
  const Case cases[] = {{"A1", 1, 1},      {"b3", 2, 3},       {"$B$3", 2, 3},      {"XFD1048576", 16384, 1048576},
                        {"XFE1", 0, 0},    {"A1048577", 0, 0}, {"A1000000000", 0, 0}, {"A0", 0, 0},
                        {"A1B", 0, 0},     {"1A", 0, 0},       {"", 0, 0},          {"ABCD1", 0, 0}};
  for (const auto& c : cases) {
    auto p = qx::parseCellName(c.name);
    if (c.col == 0) {
      EXPECT_FALSE(p) << c.name;
    } else {
      ASSERT_TRUE(p) << c.name;
      EXPECT_EQ(p->col, c.col) << c.name;
      EXPECT_EQ(p->row, c.row) << c.name;
    }
  }
  struct Col {
    uint32_t n;
    const char* name;
  };
  const Col cols[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {16385, ""}, {0, ""}};
  for (const auto& c : cols) EXPECT_EQ(qx::columnName(c.n), c.name) << c.n;
}

TEST(XlsxNames, RelationshipTargets) {
  struct Case {
    const char* source;
    const char* target;
    const char* part;
  };
  const Case cases[] = {{"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
                        {"xl/drawings/drawing1.xml", "../media/image%201.png", "xl/media/image 1.png"},
                        {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
                        {"xl/workbook.xml", "worksheets\\sheet2.xml", "xl/worksheets/sheet2.xml"},
                        {"", "xl/workbook.xml", "xl/workbook.xml"}};
  for (const auto& c : cases) EXPECT_EQ(qx::relationshipTarget(c.source, c.target), c.part) << c.target;
  EXPECT_TRUE(qx::relTypeIs("http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", "worksheet"));
  EXPECT_TRUE(qx::relTypeIs("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", "styles"));
  EXPECT_FALSE(qx::relTypeIs("http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet", "worksheet"));
  EXPECT_FALSE(qx::relTypeIs("http://example.com/worksheet", "worksheet"));
}

TEST(XlsxNames, PictureHeaderSizes) {
  auto be32 = [](uint32_t v) {
    return string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  string pngHead = string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(640) + be32(480);
  string gif = string("GIF89a") + string("\x20\x01\x10\x00", 4);
  string jpeg = string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x78\x00\xA0", 17);
  string bmp = string("BM") + string(12, '\0') + string("\x28\0\0\0", 4) + string("\x10\0\0\0\xF0\xFF\xFF\xFF", 8);
  struct Case {
    string bytes;
    int w, h;
  };
  const Case cases[] = {{pngHead, 640, 480}, {gif, 288, 16}, {jpeg, 160, 120}, {bmp, 16, 16},
                        {pngHead.substr(0, 20), 0, 0}, {"\xFF\xD8\xFF\xD9", 0, 0}, {"EMF data", 0, 0}, {"", 0, 0}};
  for (const auto& c : cases) {
    auto s = quillmere::base::pictureHeaderSize(c.bytes);
    EXPECT_EQ(s ? s->width : 0, c.w);
    EXPECT_EQ(s ? s->height : 0, c.h);
  }
}

}  // namespace
