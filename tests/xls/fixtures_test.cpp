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
  for (const char* name : {"book", "filled"})
    qmtest::expectGolden(model(std::string(name) + ".xls"), path(std::string(name) + ".json"));
}

// Every cell xlrd reads has our text (numbers read back to the same double,
// dates as the same date text), every other cell is empty, and the merged
// areas carry their spans.
TEST(XlsFixtures, CellTextsMatchXlrd) {
  for (const char* name : {"book", "filled"}) {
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
            ASSERT_FALSE(ours.empty()) << name << " " << key;
            EXPECT_EQ(std::stod(ours), want["number"].get<double>()) << name << " " << key << " " << ours;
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
