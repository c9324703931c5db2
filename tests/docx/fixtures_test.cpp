// Packages made by other tools (tests/fixtures/make-docx.sh), each compared
// with its committed golden model. QM_UPDATE_GOLDEN=1 rewrites the goldens;
// review the difference before committing it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/packages.h"
#include "base/files.h"
#include "helpers.h"

namespace docx = quillmere::parser::docx;
using nlohmann::json;

namespace {

std::string fixture(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/" + name; }

json modelOf(const std::string& docxName) {
  auto bytes = quillmere::base::readFile(fixture(docxName));
  EXPECT_TRUE(bytes.ok()) << docxName;
  auto r = docx::readDocx(bytes.ok() ? *bytes : "");
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? qmtest::modelJson(r) : json(nullptr);
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesTheCommittedModel) {
  const std::string base = GetParam();
  qmtest::expectGolden(modelOf(base + ".docx"), fixture(base + ".json"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden, ::testing::Values("pandoc", "lo", "breaks"));

// What the goldens must show, stated plainly so a careless regeneration
// cannot hide a regression.
TEST(Fixtures, PandocPackage) {
  json doc = modelOf("pandoc.docx")["document"];
  EXPECT_EQ(doc["meta"]["title"], "Quarterly Field Notes");
  EXPECT_EQ(doc["meta"]["author"], "Ada Marlow");
  std::string kinds;
  for (const auto& b : doc["blocks"]) {
    kinds += b.contains("type")        ? "F"
             : b.contains("level")     ? "H"
             : b.contains("items")     ? (b["ordered"].get<bool>() ? "O" : "U")
             : b.contains("rows")      ? "T"
             : b.contains("formula")   ? "M"
                                       : "P";
  }
  // Each inline formula stands between the text before and after it; the
  // set and the norm: two formulas.
  EXPECT_EQ(kinds, "PPHPHOUHTHPMPMMPMPMPHPPF");
  const json& intro = doc["blocks"][3]["inline"];
  EXPECT_EQ(intro[2], json::parse(R"({"content":"bold words","bold":true})"));
  EXPECT_EQ(intro[5], json::parse(R"({"content":"italic words","italic":true})"));
  EXPECT_EQ(doc["blocks"][5]["items"].size(), 3u);
  EXPECT_EQ(doc["blocks"][8]["rows"].size(), 3u);
  EXPECT_EQ(doc["blocks"][11]["formula"], "\\alpha x+\\beta=\\frac{a}{b}");
  EXPECT_EQ(doc["blocks"][11]["inline"], true);
  EXPECT_EQ(doc["blocks"][13].value("inline", false), false);  // a display formula
  EXPECT_EQ(doc["blocks"][16]["formula"], "\\{x∣x\\in A\\}");
  EXPECT_EQ(doc["blocks"][18]["formula"], "∥v∥");
  EXPECT_EQ(doc["blocks"][19]["inline"][1]["content"], "close this part.");
  const json& pic = doc["blocks"][21]["inline"][0];
  EXPECT_EQ(pic["src"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(pic["width"], 40);
  EXPECT_EQ(pic["height"], 20);
  EXPECT_EQ(doc["blocks"][23]["items"][1]["inline"][0]["content"], "The second note, with emphasis.");
}

TEST(Fixtures, LibreOfficePackage) {
  json doc = modelOf("lo.docx")["document"];
  EXPECT_EQ(doc["pageNumber"], json::parse(R"({"enabled":true,"format":"Page {n} of {total}","align":"center"})"));
  // The footer holds only the numbering: no footer text of its own.
  EXPECT_FALSE(doc.contains("footer"));
  EXPECT_EQ(doc["pageSetup"]["orientation"], "landscape");
  EXPECT_EQ(doc["pageSetup"]["widthTwips"], 16838);
  EXPECT_EQ(doc["comments"][0]["content"], "Check the district names.\nSecond line.");  // two paragraphs
  const json& rows = doc["blocks"][2]["rows"];
  EXPECT_EQ(rows[0][0]["colSpan"], 2);
  EXPECT_EQ(rows[0][0]["borders"], "1111");
  EXPECT_EQ(rows[1][2]["rowSpan"], 1);
  EXPECT_EQ(doc["blocks"][0]["level"], 1);
}

// Line breaks inside a paragraph, a list Word continues after a paragraph,
// and lists that start again (LibreOffice writes those as a new instance for
// the first item, with a start override, and the definition's own instance
// for the rest).
TEST(Fixtures, LibreOfficeBreaksAndListNumbers) {
  json blocks = modelOf("breaks.docx")["document"]["blocks"];
  ASSERT_GE(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]["inline"][0]["content"], "Address: 12 Mill Lane\nNorthford\nNF3 2AB");
  std::string lists;
  for (const auto& b : blocks) {
    if (!b.contains("items")) continue;
    lists += "[" + std::to_string(b.value("start", 1));
    for (const auto& it : b["items"]) lists += " " + it[0]["inline"][0]["content"].get<std::string>();
    lists += "]";
  }
  EXPECT_EQ(lists,
            "[1 Alpha step Beta step Gamma step][4 Delta step Epsilon step][1 Fresh one][2 Fresh two]"
            "[1 Other one][2 Other two]");
}

}  // namespace

// A package whose main part is not word/document.xml is found through its
// officeDocument relationship, pictures and all (the text as LibreOffice
// reads it: mainpart.docx.txt).
TEST(Fixtures, MainPartFoundThroughThePackageRelationships) {
  auto bytes = quillmere::base::readFile(fixture("mainpart.docx"));
  ASSERT_TRUE(bytes.ok());
  auto r = docx::readDocx(*bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  json doc = qmtest::modelJson(r)["document"];
  EXPECT_EQ(doc["meta"]["title"], "Main part elsewhere");
  ASSERT_EQ(doc["blocks"].size(), 3u);
  EXPECT_EQ(doc["blocks"][0]["level"], 1);
  EXPECT_EQ(doc["blocks"][0]["inline"][0]["content"], "Found through the relationships");
  EXPECT_EQ(doc["blocks"][1]["inline"][0]["content"], "The body sits in word/main.xml.");
  EXPECT_TRUE(doc["blocks"][2]["inline"][0]["src"].get<std::string>().rfind("data:image/png;base64,", 0) == 0);
  ASSERT_EQ(r->warnings.size(), 1u);
  EXPECT_EQ(r->warnings[0].message, "document.xml path is non-standard: word/main.xml");
}
