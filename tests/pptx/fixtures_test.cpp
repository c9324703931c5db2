// Packages made by other tools (tests/fixtures/make-pptx.sh), each compared
// with its committed golden model (QM_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include "../support/packages.h"
#include "base/files.h"
#include "helpers.h"

namespace pptx = quillmere::parser::pptx;
using nlohmann::json;

namespace {

std::string fixture(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/pptx/" + name; }

json modelOf(const std::string& name) {
  auto bytes = quillmere::base::readFile(fixture(name));
  EXPECT_TRUE(bytes.ok()) << name;
  return qmtest::modelJson(pptx::readPptx(bytes.ok() ? *bytes : ""));
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesTheCommittedModel) {
  const std::string base = GetParam();
  qmtest::expectGolden(modelOf(base + ".pptx"), fixture(base + ".json"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden,
                         ::testing::Values("deck", "reordered", "twomasters", "encrypted", "altcontent", "emf",
                                           "noslides", "bomb"));

// What the goldens must show, stated plainly so a careless regeneration
// cannot hide a regression.
json slidesOf(const json& model) {
  json out = json::array();
  for (const auto& b : model["document"]["blocks"])
    if (b.value("kind", "") == "slide") out.push_back(b["data"]);
  return out;
}

json shapeWithText(const json& slide, const std::string& text) {
  for (const auto& s : slide["shapes"])
    if (s.value("text", "") == text) return s;
  ADD_FAILURE() << "no shape with text " << text;
  return {};
}

TEST(Fixtures, LibreOfficeDeck) {
  json model = modelOf("deck.pptx");
  const json& doc = model["document"];
  EXPECT_EQ(doc["meta"], json::parse(R"({"title":"Harbour Survey","author":"Ada Marlow","subject":"Tide gauges",
      "language":"en-GB","description":"A small deck for the reader's tests."})"));
  json slides = slidesOf(model);
  ASSERT_EQ(slides.size(), 4u);
  EXPECT_EQ(slides[0]["pageW"], 10080625);
  EXPECT_EQ(slides[0]["pageH"], 5670550);
  EXPECT_EQ(slides[0]["title"], "Harbour Survey 2024");
  EXPECT_EQ(slides[0]["notes"], "Welcome everyone.\nMention the new gauges.");  // body placeholder
  EXPECT_EQ(slides[1]["notes"], "The east basin needs dredging.\nAsk about the budget.");  // plain text box
  EXPECT_EQ(slides[0]["shapes"][1]["ph"], "subTitle");
  EXPECT_EQ(slides[0]["shapes"][1]["paras"][0]["runs"][1], json::parse(R"({"text":"silt","italic":true,"sizePt":20,
      "font":"Times New Roman"})"));

  const json& list = slides[1]["shapes"][1];
  EXPECT_EQ(list["bullet"], true);
  EXPECT_EQ(list["text"], "Silt rose by 12 cm\nmostly in the east\nTwo gauges failed\nand were replaced");
  EXPECT_EQ(list["paras"][2]["runs"][1], json::parse(R"({"text":"\n"})"));
  EXPECT_EQ(slides[1]["shapes"][2]["link"], "https://example.org/harbour/report");
  EXPECT_EQ(slides[1]["shapes"][2]["align"], "r");

  const json& plan = slides[2];
  EXPECT_EQ(shapeWithText(plan, "Pier")["rotation"], 30);
  EXPECT_EQ(shapeWithText(plan, "Buoy")["geom"], "ellipse");
  EXPECT_EQ(shapeWithText(plan, "Shed A")["groupId"], "grp1");
  EXPECT_EQ(shapeWithText(plan, "Shed B")["groupId"], "grp1");
  EXPECT_EQ(shapeWithText(plan, "Breakwater")["x"], -720000);  // left of the slide
  const json& pic = plan["shapes"][5];
  EXPECT_EQ(pic["kind"], "pic");
  EXPECT_EQ(pic["img"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(plan["bullets"].size(), 5u);

  EXPECT_EQ(slides[3]["title"], "");
  EXPECT_TRUE(slides[3]["bullets"].is_null());
  EXPECT_TRUE(slides[3]["shapes"].is_null());
  for (const auto& s : slides) {
    EXPECT_EQ(s.size(), 11u);
    EXPECT_EQ(s["masterShapes"], slides[0]["masterShapes"]);
  }
  EXPECT_EQ(slides[0]["masterShapes"][0]["text"], "Click to edit the title text format");
}

TEST(Fixtures, EditedDecks) {
  auto order = [](const json& model) {
    std::vector<int> nums;
    for (const auto& s : slidesOf(model)) nums.push_back(s["slideNum"]);
    return nums;
  };
  EXPECT_EQ(order(modelOf("reordered.pptx")), (std::vector<int>{3, 1, 4, 2, 5}));

  json two = slidesOf(modelOf("twomasters.pptx"));
  EXPECT_EQ(two[0]["shapes"][0]["y"], 216000);  // the layout's title box
  EXPECT_EQ(two[3]["shapes"][0], json::parse(R"({"kind":"text","x":3420000,"y":5040000,"cx":3240000,"cy":360000,
      "ph":"ftr","text":"Harbour board","vanchor":"b","paras":[{"runs":[{"text":"Harbour board"}]}]})"));
  EXPECT_EQ(two[0]["masterShapes"][0]["text"], "Click to edit the title text format");

  json encrypted = modelOf("encrypted.pptx");
  EXPECT_EQ(order(encrypted), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(encrypted["warnings"][0]["message"],
            "open ppt/slides/slide2.xml: read ppt/slides/slide2.xml: no password provided");

  json alt = slidesOf(modelOf("altcontent.pptx"));
  int buoys = 0;
  for (const auto& s : alt[2]["shapes"]) buoys += s.value("text", "").rfind("Buoy", 0) == 0;
  EXPECT_EQ(buoys, 1);
  EXPECT_EQ(shapeWithText(alt[2], "Buoy")["geom"], "ellipse");

  json emf = slidesOf(modelOf("emf.pptx"));
  EXPECT_EQ(emf[2]["shapes"][5]["img"].get<std::string>().rfind("data:image/x-emf;base64,AQAAAFgAAAA", 0), 0u);

  EXPECT_EQ(modelOf("noslides.pptx"), json::parse(R"({"error":"no slides found in pptx"})"));

  json bomb = modelOf("bomb.pptx");
  EXPECT_EQ(order(bomb), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(bomb["warnings"][0]["message"],
            "open ppt/slides/slide2.xml: entry too large: ppt/slides/slide2.xml (more than 268435456 bytes)");
}

}  // namespace
