// LibreOffice-made workbooks (tests/fixtures/xls/make-xls.py) against their
// golden models, against python3-xlrd's reading of the same files, and what
// each must show.
#include <gtest/gtest.h>

#include <string>

#include "../support/packages.h"
#include "base/files.h"
#include "parser/xls/workbook.h"

using nlohmann::json;

namespace {

std::string path(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/xls/" + name; }

json model(const std::string& name) {
  auto bytes = quillmere::base::readFile(path(name));
  EXPECT_TRUE(bytes.ok()) << name;
  return qmtest::modelJson(quillmere::parser::xls::readXls(bytes.ok() ? *bytes : ""));
}

std::string text(const json& cell) {
  if (!cell.contains("inline") || cell["inline"].empty()) return "";
  return cell["inline"][0]["content"].get<std::string>();
}

}  // namespace

TEST(XlsFixtures, GoldenModels) {
  for (const char* name : {"book", "filled", "formats", "biff5"})
    qmtest::expectGolden(model(std::string(name) + ".xls"), path(std::string(name) + ".json"));
}

// Every cell xlrd reads has our text (numbers, or the number beside a text
// shown through a code, read back to the same double, dates as the same date
// text, booleans and errors as their words), every other cell is empty, and
// the merged areas carry their spans.
TEST(XlsFixtures, CellTextsMatchXlrd) {
  for (const char* name : {"book", "filled", "formats", "sparse", "biff5"}) {
    json m = model(std::string(name) + ".xls");
    auto dump = quillmere::base::readFile(path(std::string(name) + ".xlrd.json"));
    ASSERT_TRUE(dump.ok());
    json xl = json::parse(*dump);
    const json& blocks = m["document"]["blocks"];
    ASSERT_EQ(blocks.size(), xl.size()) << name;
    for (size_t s = 0; s < xl.size(); ++s) {
      const json& sheet = xl[s];
      EXPECT_EQ(blocks[s]["style"], sheet["name"]);
      const json& rows = blocks[s]["rows"];
      size_t seen = 0;
      for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
          std::string key = std::to_string(r) + "-" + std::to_string(c);
          std::string ours = text(rows[r][c]);
          if (!sheet["cells"].contains(key)) {
            EXPECT_EQ(ours, "") << name << " " << sheet["name"] << " " << key;
            continue;
          }
          ++seen;
          const json& want = sheet["cells"][key];
          if (want.contains("text")) {
            EXPECT_EQ(ours, want["text"].get<std::string>()) << name << " " << key;
          } else if (want.contains("date")) {
            EXPECT_EQ(ours, want["date"].get<std::string>()) << name << " " << key;
          } else {
            // A number shown through a code of its own has the number beside.
            const json& cell = rows[r][c];
            std::string number = cell.value("storedType", "") == "n" ? cell.value("stored", "") : ours;
            ASSERT_FALSE(number.empty()) << name << " " << key;
            EXPECT_EQ(std::stod(number), want["number"].get<double>()) << name << " " << key << " " << ours;
          }
        }
      EXPECT_EQ(seen, sheet["cells"].size()) << name << " " << sheet["name"];
      for (const auto& mg : sheet["merged"]) {
        const json& top = rows[mg[0].get<size_t>()][mg[2].get<size_t>()];
        EXPECT_EQ(top.value("rowSpan", 1), mg[1].get<int>() - mg[0].get<int>()) << name;
        EXPECT_EQ(top.value("colSpan", 1), mg[3].get<int>() - mg[2].get<int>()) << name;
      }
    }
  }
}

TEST(XlsFixtures, BookShowsNamesStringsStylesAndReferences) {
  json m = model("book.xls");
  ASSERT_FALSE(m.contains("error")) << m;
  EXPECT_EQ(m["warnings"], json::array());
  const json& b = m["document"]["blocks"];
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0]["style"], "Sales");
  EXPECT_EQ(b[1]["style"], "数据");
  EXPECT_EQ(b[2]["style"], "Notes");
  const json& sales = b[0]["rows"];
  // Bold header (a font past index 4), a fill, a red italic 14 pt text.
  EXPECT_EQ(sales[0][0]["inline"][0]["bold"], true);
  EXPECT_EQ(sales[1][0]["inline"][0]["bg"], "#FFFF00");
  EXPECT_EQ(sales[2][1]["inline"][0]["bg"], "#C0C0C0");
  EXPECT_EQ(sales[2][0]["inline"][0]["italic"], true);
  EXPECT_EQ(sales[2][0]["inline"][0]["color"], "#FF0000");
  EXPECT_EQ(sales[2][0]["inline"][0]["fontSize"], 14);
  EXPECT_EQ(sales[3][1]["inline"][0]["align"], "center");
  EXPECT_FALSE(sales[1][1]["inline"][0].contains("bold"));
  // Dates and a time as date text.
  EXPECT_EQ(text(sales[1][2]), "2024-03-05");
  EXPECT_EQ(text(sales[2][2]), "2024-03-05 14:30:15");
  EXPECT_EQ(text(sales[3][2]), "09:45:00");
  // The merged area A6:C7.
  EXPECT_EQ(text(sales[5][0]), "Merged title");
  EXPECT_EQ(sales[5][0]["rowSpan"], 2);
  EXPECT_EQ(sales[5][0]["colSpan"], 3);
  // Other sheets by name, whatever the order of their EXTERNSHEET entries.
  EXPECT_EQ(sales[1][4]["formula"], "(Notes!B2*2)");
  EXPECT_EQ(text(sales[1][4]), "14");
  EXPECT_EQ(sales[2][4]["formula"], "(SUM(数据!A1:A3)+Notes!B2)");
  EXPECT_EQ(text(sales[2][4]), "13");
  EXPECT_EQ(sales[3][4]["formula"], "IF((B4<0),\"loss\",\"gain\")");
  EXPECT_EQ(text(sales[3][4]), "loss");
  EXPECT_EQ(sales[4][4]["formula"], "ROUND((B2/3),2)");
  EXPECT_EQ(sales[5][4]["formula"], "((A2&\" \")&A3)");
  EXPECT_EQ(text(sales[5][4]), "North South");
  // Strings well past the SST's first record.
  const json& notes = b[2]["rows"];
  EXPECT_EQ(text(notes[481][0]), "the last note");
  EXPECT_EQ(text(notes[477][0]), "笔记 476 中文内容");
  EXPECT_EQ(text(b[1]["rows"][0][1]), "北京");
}

TEST(XlsFixtures, FilledColumnsKeepTheirFormulas) {
  json m = model("filled.xls");
  ASSERT_FALSE(m.contains("error")) << m;
  const json& rows = m["document"]["blocks"][0]["rows"];
  ASSERT_EQ(rows.size(), 60u);
  for (size_t r = 1; r < 60; ++r) {
    std::string n = std::to_string(r + 1);
    EXPECT_EQ(rows[r][1].value("formula", ""), "(A" + n + "*2)") << r;
    EXPECT_EQ(text(rows[r][1]), std::to_string(2 * r)) << r;
    if (r >= 30) {
      EXPECT_EQ(rows[r][2].value("formula", ""), "(C" + std::to_string(r) + "+A" + n + ")") << r;
    }
  }
  EXPECT_EQ(text(rows[59][2]), std::to_string(30 * (30 + 59) / 2));
}

// Number formats, dates and formula results of a LibreOffice-made workbook:
// each cell's text, token, original code, stored value and type, formula.
TEST(XlsFixtures, FormatsDatesAndResultsReachTheCells) {
  json m = model("formats.xls");
  ASSERT_FALSE(m.contains("error")) << m;
  EXPECT_EQ(m["warnings"], json::array());
  const json& rows = m["document"]["blocks"][0]["rows"];
  const struct {
    size_t r, c;
    const char *text, *fmt, *fmtCode, *stored, *storedType, *formula;
  } cases[] = {
      {1, 1, "1250.5", "0.00", "", "", "", ""},
      // A code no token carries: shown as it renders, the number beside.
      {2, 1, "$980.00", "", "\\$#,##0.00", "980", "n", ""},
      {3, 1, "(42.25)", "", "#,##0.00;[RED]\\(#,##0.00\\)", "-42.25", "n", ""},
      {3, 4, "0.125", "0%", "", "", "", ""},
      // Dates under date tokens: the text gives the serial back.
      {1, 2, "2024-03-05", "yyyy-mm-dd", "yyyy\\-mm\\-dd", "", "", ""},
      {2, 2, "2013-08-20", "mmm d, yyyy", "mmm\\ d\", \"yyyy", "", "", ""},
      {3, 2, "2020-01-31", "m/d/yyyy", "", "", "", ""},
      {4, 2, "09:45:00", "hh:mm:ss", "", "", "", ""},
      {9, 3, "2024-03-06", "yyyy-mm-dd", "yyyy\\-mm\\-dd", "", "", "(C2+1)"},
      {1, 3, "2501", "", "", "", "", "(B2*2)"},
      {3, 3, "#N/A", "", "", "#N/A", "e", "NA()"},
      {4, 3, "#REF!", "", "", "#REF!", "e", "INDIRECT(\"Nowhere!A1\")"},
      {8, 3, "#DIV/0!", "", "", "#DIV/0!", "e", "(1/0)"},
      {5, 3, "TRUE", "", "", "1", "b", "(B2>1000)"},
      {6, 3, "FALSE", "", "", "0", "b", "(B3>1000)"},
      {1, 4, "TRUE", "", "", "1", "b", ""},  // a constant: LibreOffice writes TRUE() with no decodable token
      {7, 3, "Widget x", "", "", "Widget x", "s", "(A2&\" x\")"},
      {2, 4, "2004", "", "", "2004", "s", ""},  // a text that reads as a number
  };
  for (const auto& c : cases) {
    const json& cell = rows[c.r][c.c];
    std::string at = std::to_string(c.r) + "-" + std::to_string(c.c);
    EXPECT_EQ(text(cell), c.text) << at;
    EXPECT_EQ(cell.value("fmt", ""), c.fmt) << at;
    EXPECT_EQ(cell.value("fmtCode", ""), c.fmtCode) << at;
    EXPECT_EQ(cell.value("stored", ""), c.stored) << at;
    EXPECT_EQ(cell.value("storedType", ""), c.storedType) << at;
    EXPECT_EQ(cell.value("formula", ""), c.formula) << at;
  }
  // Merged areas: spans on every top-left, one with no value among them;
  // covered positions are left out, and the rows run to the last area.
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[11][0]["rowSpan"], 2);
  EXPECT_EQ(rows[11][0]["colSpan"], 3);
  EXPECT_EQ(rows[11][4]["colSpan"], 2);
  EXPECT_EQ(text(rows[11][4]), "");
  EXPECT_EQ(rows[12], json::array());
  EXPECT_EQ(rows[14][1]["rowSpan"], 2);
  EXPECT_EQ(rows[17].size(), 1u);
  EXPECT_EQ(rows[17][0]["colSpan"], 2);
  // Bold comes from the cell's font alone: plain header cells stay plain.
  EXPECT_EQ(rows[0][0]["inline"][0]["bold"], true);
  EXPECT_FALSE(rows[0][1]["inline"][0].contains("bold"));
  EXPECT_FALSE(rows[0][4]["inline"][0].contains("bold"));
}

// A sheet of two cells, A1 and IV65000, is not cut for its 16 million empty
// positions: its rows run to their last cell.
TEST(XlsFixtures, FarCellOfAMostlyEmptySheetIsKept) {
  json m = model("sparse.xls");
  ASSERT_FALSE(m.contains("error")) << m;
  EXPECT_EQ(m["warnings"], json::array());
  const json& rows = m["document"]["blocks"][0]["rows"];
  ASSERT_EQ(rows.size(), 65000u);
  EXPECT_EQ(text(rows[0][0]), "top");
  EXPECT_EQ(rows[0].size(), 1u);
  EXPECT_EQ(rows[1], json::array());
  ASSERT_EQ(rows[64999].size(), 256u);
  EXPECT_EQ(text(rows[64999][255]), "far");
}

// An Excel 5/95 workbook written by hand (make-biff5.py): its 8-bit texts
// in the CODEPAGE record's page (1251), formulas in that version's layout.
TEST(XlsFixtures, Biff5TextsAndFormulas) {
  json m = model("biff5.xls");
  ASSERT_FALSE(m.contains("error")) << m;
  EXPECT_EQ(m["warnings"], json::array());
  const json& b = m["document"]["blocks"];
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]["style"], "Данные");
  EXPECT_EQ(b[1]["style"], "Notes");
  const json& rows = b[0]["rows"];
  EXPECT_EQ(text(rows[0][0]), "Number");
  EXPECT_EQ(text(rows[0][1]), "Сумма");
  EXPECT_EQ(rows[0][1]["inline"][0]["bold"], true);
  EXPECT_EQ(text(rows[1][0]), "Итого");
  EXPECT_EQ(rows[1][0]["inline"][0]["bg"], "#FFFF00");
  EXPECT_EQ(text(rows[2][0]), "№ 5");
  EXPECT_EQ(text(b[1]["rows"][1][0]), "Примечание");
  EXPECT_EQ(rows[1][1]["fmtCode"], "#,##0.00\" р.\"");
  EXPECT_EQ(text(rows[1][2]), "2024-03-05");
  EXPECT_EQ(rows[1][2]["fmt"], "date");
  EXPECT_EQ(rows[1][2]["fmtCode"], "dd.mm.yyyy");
  EXPECT_EQ(rows[2][1]["formula"], "(B2*2)");
  EXPECT_EQ(text(rows[2][1]), "2469");
  EXPECT_EQ(rows[3][1]["formula"], "(\"Итого: \"&A2)");
  EXPECT_EQ(text(rows[3][1]), "Итого: Итого");
  EXPECT_EQ(rows[4][1]["formula"], "SUM(B2:B3)");
  EXPECT_EQ(rows[5][1]["formula"], "Notes!A1");
  EXPECT_EQ(text(rows[6][0]), "TRUE");
  EXPECT_EQ(rows[6][0]["storedType"], "b");
  EXPECT_EQ(text(rows[6][1]), "#DIV/0!");
  EXPECT_EQ(rows[6][1]["storedType"], "e");
}
