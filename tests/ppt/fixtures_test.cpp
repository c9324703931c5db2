// LibreOffice-made decks (tests/fixtures/make-ppt.sh, make-decks.sh) against
// their golden models, and what each must show.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/packages.h"
#include "base/files.h"
#include "parser/ppt/reader.h"

using nlohmann::json;

namespace {

json model(const std::string& name) {
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/ppt/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return qmtest::modelJson(quillmere::parser::ppt::readPpt(bytes.ok() ? *bytes : ""));
}

}  // namespace

TEST(PptFixtures, GoldenModels) {
  for (const char* name : {"deck", "slidelist", "talk", "breaks", "titlemaster", "incremental"})
    qmtest::expectGolden(model(std::string(name) + ".ppt"),
                         std::string(QM_SOURCE_DIR) + "/tests/fixtures/ppt/" + std::string(name) + ".json");
}

TEST(PptFixtures, EachTextOnItsOwnSlide) {
  for (const char* name : {"deck.ppt", "slidelist.ppt"}) {
    json m = model(name);
    const auto& b = m["document"]["blocks"];
    ASSERT_EQ(b.size(), 4u) << name;
    EXPECT_EQ(b[0]["data"]["title"], "Harbour Survey 2024") << name;
    EXPECT_EQ(b[0]["data"]["bullets"], json({"Tide gauges and silt", "North basin"})) << name;
    EXPECT_EQ(b[0]["data"]["notes"], "Welcome everyone.\nMention the new gauges.") << name;
    EXPECT_EQ(b[1]["data"]["title"], "Findings") << name;
    EXPECT_EQ(b[1]["data"]["notes"], "The east basin needs dredging.\nAsk about the budget.") << name;
    EXPECT_EQ(b[2]["data"]["title"], "港口平面图 Site plan") << name;
    bool emoji = false;
    for (const auto& line : b[2]["data"]["bullets"]) emoji |= line.get<std::string>() == "防波堤 Breakwater 🌊";
    EXPECT_TRUE(emoji) << b[2]["data"]["bullets"];
    EXPECT_EQ(b[3]["data"]["notes"], "") << name;
    // The notes pages' texts are nobody's body lines.
    EXPECT_TRUE(b[3]["data"]["bullets"].is_null()) << name << b[3];
  }
}

TEST(PptFixtures, SlideCountsAreLibreOfficesCounts) {
  // Recorded by make-decks.sh from LibreOffice's own reading of each deck.
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/tests/fixtures/ppt/lo-slides.txt");
  std::string line;
  int decks = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    size_t count = 0;
    fields >> name >> count;
    json m = model(name);
    EXPECT_EQ(m["document"]["blocks"].size(), count) << name;
    ++decks;
  }
  EXPECT_EQ(decks, 6);
}

TEST(PptFixtures, TheSlidesTheFileHas) {
  // A title master is no slide; the slides keep their places.
  json master = model("titlemaster.ppt")["document"]["blocks"];
  ASSERT_EQ(master.size(), 4u);
  EXPECT_EQ(master[0]["data"]["title"], "Harbour Survey 2024");
  for (const auto& b : master) EXPECT_EQ(b["data"]["title"].get<std::string>().find("Master"), std::string::npos);
  // The copy of slide 2 saved last replaces the older one, in slide 2's place.
  json saved = model("incremental.ppt")["document"]["blocks"];
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[1]["data"]["title"], "Findings (revised)");
  EXPECT_EQ(saved[2]["data"]["title"], "港口平面图 Site plan");
  EXPECT_EQ(saved[1]["data"]["notes"], "The east basin needs dredging.\nAsk about the budget.");
}

TEST(PptFixtures, ParagraphBreaksAreKept) {
  json b = model("breaks.ppt")["document"]["blocks"];
  ASSERT_EQ(b.size(), 3u);
  // A title's paragraphs stay in it, one a line; a body's are lines of their
  // own, a line break inside one a line feed.
  EXPECT_EQ(b[0]["data"]["title"], "Harbour\nSurvey 2025");
  EXPECT_EQ(b[0]["data"]["bullets"], json({"First point", "Second point\nand more", "Third point"}));
  EXPECT_EQ(b[0]["data"]["shapes"][0]["text"], "Harbour\nSurvey 2025");
  EXPECT_EQ(b[1]["data"]["title"], "text box\nWith bullets");
  EXPECT_EQ(b[2]["data"]["title"], "港口调查\n第一部分\n二〇二五年");
  EXPECT_EQ(b[2]["data"]["bullets"], json({"潮位计", "淤泥"}));
}

TEST(PptFixtures, APowerPoint95DeckIsRefusedByName) {
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/ppt/ppt95.ppt");
  ASSERT_TRUE(bytes.ok());
  auto r = quillmere::parser::ppt::readPpt(*bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unsupported ppt version: PowerPoint 95 or older (only PowerPoint 97 and later are read)");
}
