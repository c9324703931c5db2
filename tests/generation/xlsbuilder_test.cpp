// The workbook layer and the workbook create steps, over a library that
// records what it is asked (the real in-memory workbook plugs in behind the
// same interface).
#include <gtest/gtest.h>

#include "builders/xlsbuilder/workbook.h"
#include "fake_library.h"
#include "officelib/routes.h"

using namespace quillmere::builders::xlsbuilder;
using namespace quillmere::officelib;

namespace {

// colName counts from 0 and columnNumber from 1, hence the `+ 1` in the round trip. The letters
// work as base 26 without a zero: XFD is 24*676 + 6*26 + 4 = 16384, so its index is 16383. An
// index outside 0 to 16383 gives an empty name.
TEST(XlsBuilder, ColumnNamesRunToXFD) {
  struct Case {
    std::int64_t index;
    const char* name;
  } cases[] = {{0, "A"},    {25, "Z"},     {26, "AA"},     {51, "AZ"},  {52, "BA"}, {701, "ZZ"},
               {702, "AAA"}, {703, "AAB"}, {16383, "XFD"}, {16384, ""}, {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(colName(c.index), c.name) << c.index;
    // The empty names of out-of-range indexes have no column to map back to.
    if (*c.name) {
      EXPECT_EQ(columnNumber(c.name), c.index + 1) << c.name;
    }
  }
  // Only ASCII letters up to XFD count as a column; digits, signs and other letters give no
  // number. Lower case is accepted, as the next check shows.
  for (const char* bad : {"", "XFE", "AAAA", "A1", "1", "Ä", "A-"}) EXPECT_FALSE(columnNumber(bad)) << bad;
  EXPECT_EQ(columnNumber("xfd"), 16384);

  // A cell is a column and a row from 1 to 1048576, with no leading zero and nothing after it. The
  // refusal of "A1 " shows that parseCell does not trim, although a freeze value may have spaces
  // around it.
  struct Ref {
    const char* name;
    std::int64_t col, row;  // 0: not a cell
  } refs[] = {{"B2", 2, 2},  {"b2", 2, 2},  {"XFD1048576", 16384, 1048576}, {"A1", 1, 1}, {"XFE1", 0, 0},
              {"A1048577", 0, 0}, {"A0", 0, 0}, {"A01", 0, 0}, {"1A", 0, 0}, {"", 0, 0}, {"A", 0, 0},
              {"A1 ", 0, 0}, {"A99999999", 0, 0}};
  for (const auto& r : refs) {
    auto got = parseCell(r.name);
    if (r.col == 0) {
      EXPECT_FALSE(got) << r.name;
    } else {
      ASSERT_TRUE(got) << r.name;
      EXPECT_EQ(got->col, r.col) << r.name;
      EXPECT_EQ(got->row, r.row) << r.name;
    }
  }
}

// The limit of 31 counts characters, not bytes: the Chinese name of 31 characters takes 93 bytes
// in UTF-8 and still passes. An apostrophe is refused at the edge of a name but allowed inside it.
TEST(XlsBuilder, SheetNamesTheWorkbookRefuses) {
  struct Case {
    std::string name;
    bool refused;
  } cases[] = {{"Sales", false},
               {"__tmp__", false},
               {"销售 2026", false},
               {std::string(31, 'x'), false},
               {std::string(32, 'x'), true},
               {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", false},  // 31 characters
               {"", true},
               {"Q1/Q2", true},
               {"a:b", true},
               {"a\\b", true},
               {"what?", true},
               {"*", true},
               {"[x]", true},
               {"'quoted'", true},
               {"it's", false}};
  for (const auto& c : cases) EXPECT_EQ(sheetNameProblem(c.name).has_value(), c.refused) << c.name;
  EXPECT_TRUE(sameSheetName("Data", "DATA"));
  // Case is folded beyond ASCII, so Ä and ä count as the same letter.
  EXPECT_TRUE(sameSheetName("Ärger", "äRGER"));
  EXPECT_FALSE(sameSheetName("Data", "Data2"));
}

// Sets the three common fields; colWidths and freeze keep their defaults until a test assigns
// them.
XlsSheetSpec sheet(std::string name, std::vector<std::string> headers, XlsRows rows) {
  XlsSheetSpec s;
  s.name = std::move(name);
  s.headers = std::move(headers);
  s.rows = std::move(rows);
  return s;
}

// Four sheets go through fillWorkbook, and the fake's log fixes the order within a sheet: name,
// header cells with their style, rows, widths, panes. Each sheet tries a different kind of freeze.
TEST(XlsBuilder, WorkbookStepsApplyNamesCellsStylesWidthsAndPanes) {
  XlsSpec spec;
  // The second row is shorter than the headers; only the cell it has is written, so the log has no
  // R3C2.
  spec.sheets.push_back(sheet("Sales", {"Name", "Score"}, {{"Ann", "007"}, {"Bo"}}));
  spec.sheets[0].colWidths = {{"A", 15}, {"b", 10}};
  // Spaces and lower case are accepted here, and the library is given B2: one column and one row
  // frozen.
  spec.sheets[0].freeze = " b2 ";
  // Without headers, row 1 is still left free: "x" lands in R2C1.
  spec.sheets.push_back(sheet("Costs", {}, {{"x"}}));
  // A1 has nothing above it or to its left, so no panes call is made. A3 below freezes two rows
  // only, and C1 two columns only.
  spec.sheets[1].freeze = "A1";
  spec.sheets.push_back(sheet("Rows", {}, {}));
  spec.sheets[2].freeze = "A3";
  spec.sheets.push_back(sheet("Cols", {}, {}));
  spec.sheets[3].freeze = "C1";
  ASSERT_FALSE(xlsSpecProblem(spec));

  auto lib = std::make_unique<qmgen::FakeLibrary>();
  // The pointer has to be taken before the move empties `lib`. The workbook then owns the fake, so
  // `fake` is good only while `wb` lives.
  auto* fake = lib.get();
  auto wb = Workbook::New(std::move(lib));
  fillWorkbook(wb, spec);
  EXPECT_EQ(fake->names, (std::vector<std::string>{"Sales", "Costs", "Rows", "Cols"}));
  // The first sheet already exists and is renamed, while later ones are added. The header style is
  // made once, at the first header, and its id 1 is applied again to the second.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{
                             "rename 0 Sales",
                             "text 0 R1C1 Name", "style 1 bold=1 pattern/1 #EEEEEE", "apply 0 R1C1 1",
                             "text 0 R1C2 Score", "apply 0 R1C2 1",
                             "text 0 R2C1 Ann", "text 0 R2C2 007", "text 0 R3C1 Bo",
                             "width 0 C1 15", "width 0 C2 10",
                             "panes 0 frozen x=1 y=1 B2 bottomRight",
                             "add Costs", "text 1 R2C1 x",
                             "add Rows", "panes 2 frozen x=0 y=2 A3 bottomLeft",
                             "add Cols", "panes 3 frozen x=2 y=0 C1 topRight"}));

  // A first sheet without a name keeps the workbook's own.
  XlsSpec unnamed;
  unnamed.sheets.push_back(sheet("", {"h"}, {}));
  auto lib2 = std::make_unique<qmgen::FakeLibrary>();
  auto* fake2 = lib2.get();
  auto wb2 = Workbook::New(std::move(lib2));
  fillWorkbook(wb2, unnamed);
  EXPECT_EQ(fake2->names, (std::vector<std::string>{"Sheet1"}));
  // The first call is already a cell, so no rename came before it.
  EXPECT_EQ(fake2->calls.front(), "text 0 R1C1 h");
}

// Limits are tried on both sides: the largest request that fits must pass, and one step more must
// be refused with a message naming the sheet, row or key at fault.
TEST(XlsBuilder, RequestsTheWorkbookCannotHoldAreNamed) {
  struct Case {
    const char* what;
    XlsSpec spec;
    const char* needle;  // "" when the request is fine
  };
  auto one = [](XlsSheetSpec s) {
    XlsSpec x;
    x.sheets.push_back(std::move(s));
    return x;
  };
  auto two = [](XlsSheetSpec a, XlsSheetSpec b) {
    XlsSpec x;
    x.sheets.push_back(std::move(a));
    x.sheets.push_back(std::move(b));
    return x;
  };
  XlsSheetSpec wide = sheet("W", std::vector<std::string>(16385, "h"), {});
  XlsSheetSpec widest = sheet("W", std::vector<std::string>(16384, "h"), {{}});
  // The cells are empty strings, but a row's width is its number of cells, whatever they hold.
  widest.rows[0].resize(16384);
  XlsSheetSpec wideRow = sheet("W", {}, {{}, {}});
  // The message calls this row 2, its place in the request, not the sheet row it would be written
  // to.
  wideRow.rows[1].resize(16385);
  // Rows start at sheet row 2 even without headers, so 1048576 of them would end at row 1048577.
  // One fewer just fits.
  XlsSheetSpec tall = sheet("T", {}, XlsRows(1048576));
  XlsSheetSpec tallest = sheet("T", {}, XlsRows(1048575));
  XlsSheetSpec badWidth = sheet("B", {}, {});
  badWidth.colWidths = {{"XFE", 10}};
  XlsSheetSpec digitWidth = sheet("B", {}, {});
  digitWidth.colWidths = {{"1", 10}};
  XlsSheetSpec badFreeze = sheet("F", {}, {});
  badFreeze.freeze = "ZZZZ1";
  XlsSheetSpec zeroFreeze = sheet("F", {}, {});
  zeroFreeze.freeze = "A0";
  XlsSheetSpec farFreeze = sheet("F", {}, {});
  farFreeze.freeze = "XFD1048576";
  // A first sheet with an empty name counts as "Sheet1", so a later "sheet1" repeats it. Only the
  // first sheet may leave its name empty.
  Case cases[] = {
      {"fine", two(sheet("Sales", {}, {}), sheet("Costs", {}, {})), ""},
      {"widest fits", one(widest), ""},
      {"tallest fits", one(tallest), ""},
      {"last cell freezes", one(farFreeze), ""},
      {"long name", one(sheet(std::string(32, 'n'), {}, {})), "at most 31 characters"},
      {"slash", two(sheet("S", {}, {}), sheet("Q1/Q2", {}, {})), "sheet 2 name \"Q1/Q2\": a sheet name cannot hold \"/\""},
      {"duplicate in another case", two(sheet("Data", {}, {}), sheet("DATA", {}, {})),
       "sheet 2 (\"DATA\"): the name repeats sheet 1 (\"Data\""},
      {"the first sheet's own name", two(sheet("", {}, {}), sheet("sheet1", {}, {})), "repeats sheet 1 (\"Sheet1\""},
      {"empty later name", two(sheet("S", {}, {}), sheet("", {}, {})), "cannot be empty"},
      {"apostrophe", one(sheet("'x", {}, {})), "apostrophe"},
      {"headers past XFD", one(wide), "16385 headers reach beyond column XFD"},
      {"row past XFD", one(wideRow), "row 2 reaches beyond column XFD"},
      {"rows past the last row", one(tall), "1048576 rows reach beyond row 1048576"},
      {"width column past XFD", one(badWidth), "colWidths key \"XFE\""},
      {"width key not a column", one(digitWidth), "colWidths key \"1\""},
      {"freeze past XFD", one(badFreeze), "freeze \"ZZZZ1\""},
      {"freeze row 0", one(zeroFreeze), "freeze \"A0\""},
  };
  for (const auto& c : cases) {
    auto why = xlsSpecProblem(c.spec);
    if (!*c.needle) {
      EXPECT_FALSE(why) << c.what << ": " << why.value_or("");
    } else {
      // ASSERT, because the next line dereferences `why`.
      ASSERT_TRUE(why) << c.what;
      EXPECT_NE(why->find(c.needle), std::string::npos) << c.what << ": " << *why;
    }
  }
}

}  // namespace
