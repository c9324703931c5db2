// LibreOffice-made decks (tests/fixtures/make-ppt.sh) against their golden
// models, and what each must show.
#include <gtest/gtest.h>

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
  for (const char* name : {"deck", "slidelist"})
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
