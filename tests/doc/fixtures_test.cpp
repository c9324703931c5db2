// Files made by LibreOffice from tests/fixtures/doc/lo.fodt (see
// tests/fixtures/make-doc.sh): the Word 97 file through the raw pass, with
// antiword's text as the oracle for its words, and the same document as RTF.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "base/files.h"
#include "doc_builder.h"

using namespace doctest;
using nlohmann::json;

namespace {

std::string fixture(const std::string& name) {
  auto b = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/doc/" + name);
  EXPECT_TRUE(b.ok()) << name;
  return b.ok() ? *b : std::string();
}

// Every Text run's content in reading order (cells included).
void collect(const json& blocks, std::string& out) {
  for (const auto& b : blocks) {
    if (b.contains("rows")) {
      for (const auto& row : b["rows"])
        for (const auto& cell : row) {
          for (const auto& in : cell.value("inline", json::array()))
            if (in.contains("content") && !in.contains("type")) out += in["content"].get<std::string>() + "\n";
        }
      continue;
    }
    for (const auto& in : b.value("inline", json::array()))
      if (in.contains("content") && !in.contains("type")) out += in["content"].get<std::string>();
    out += "\n";
  }
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// antiword's body (its notes follow a rule line) with its table rules, picture
// and note marks and heading numbers taken away.
std::vector<std::string> antiwordWords() {
  std::string text = fixture("lo.doc.antiword");
  text = text.substr(0, text.find("-----------------------"));
  text = std::regex_replace(text, std::regex(R"(\[pic\]|\[\d+\]|\|)"), " ");
  text = std::regex_replace(text, std::regex(R"((^|\n)\d+(\.\d+)* )"), "$1");
  return words(text);
}

TEST(DocFixtures, WordFileThroughTheRawPass) {
  auto r = parse(fixture("lo.doc"));
  json j = toJson(r);
  std::string text;
  collect(j["blocks"], text);
  EXPECT_EQ(words(text), antiwordWords());

  // Shape: paragraphs, the centred line, the table's three rows (the merged
  // cell one cell), the two note references, and nothing of the embedded
  // object, the field codes or the footer.
  json blocks = j["blocks"];
  ASSERT_EQ(blocks.size(), 10u) << blocks.dump();
  EXPECT_EQ(blocks[2]["align"], "center");
  EXPECT_EQ(blocks[4]["inline"][0]["content"], "这是一个中文段落，用于测试编码。调查覆盖了三个地区。");
  EXPECT_EQ(blocks[1]["inline"][1], json({{"type", "footnote"}, {"num", 1}, {"content", ""}}));
  EXPECT_EQ(blocks[4]["inline"][1]["num"], 2);
  EXPECT_EQ(blocks[5]["inline"][0]["content"], "See the online report for details.");
  json rows = blocks[6]["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[1].size(), 2u);
  EXPECT_EQ(rows[1][0]["inline"][0]["content"], "Merged north");
  EXPECT_TRUE(rows[0][2]["isHeader"]);
  EXPECT_FALSE(rows[1][0].contains("isHeader"));
  EXPECT_EQ(blocks[7]["inline"][0]["content"], "After the table.");
  for (const char* absent : {"Embedded object", "HYPERLINK", "PAGE", "Page 1 of"})
    EXPECT_EQ(j.dump().find(absent), std::string::npos) << absent;
  EXPECT_TRUE(j["pageNumber"]["enabled"]);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].level, "info");
}

TEST(DocFixtures, RtfSavedAsDoc) {
  auto r = parse(fixture("lo.rtf"));
  json j = toJson(r);
  std::vector<std::string> texts;
  for (const auto& b : j["blocks"])
    texts.push_back(b["inline"].empty() ? "" : b["inline"][0]["content"].get<std::string>());
  std::vector<std::string> want = {
      "Quarterly Field Report",
      "The survey covered three districts along the river. Samples were taken weekly.",
      "Centred summary line.",
      "中文部分",
      "这是一个中文段落，用于测试编码。调查覆盖了三个地区。",
      "See the online report for details.",
      "Name Count Note",
      "Merged north wide",
      "South 42 dry",
      "After the table.",
      "Second page text with an embedded object below.",
      "",
      "Closing paragraph.",
      "",
  };
  EXPECT_EQ(texts, want);
  // The heading's bold is its own, and does not leak into the body.
  EXPECT_EQ(j["blocks"][0]["inline"][0].value("bold", false), true);
  EXPECT_EQ(j["blocks"][1]["inline"][0].value("bold", false), false);
  EXPECT_FALSE(j.contains("pageNumber"));
  EXPECT_TRUE(r.warnings.empty());
}

}  // namespace
