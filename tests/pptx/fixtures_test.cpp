// Packages made by other tools (tests/fixtures/make-pptx.sh), each compared
// with its committed golden model (QM_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "../support/packages.h"
#include "base/files.h"
#include "helpers.h"

namespace pptx = quillmere::parser::pptx;
using nlohmann::json;

namespace {

// Runs the reader over whole packages from disk and checks its model in two layers. The Golden
// suite compares the entire JSON with a stored file, and the Fixtures tests pin chosen facts by
// hand. Data goes from modelOf(), which reads and parses a package, through slidesOf(), which
// keeps the data of the slide blocks, to shapeWithText(), which finds a shape by its text. The
// last test looks outside the reader and compares its words, slide by slide, with the text
// LibreOffice shows for the same decks.
std::string fixture(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/pptx/" + name; }

// A refused package gives JSON too, an object with the error, so failures can be compared like any
// other model. An unreadable file is recorded as a test failure and then parsed as empty input,
// because a failed result must not be dereferenced.
json modelOf(const std::string& name) {
  auto bytes = quillmere::base::readFile(fixture(name));
  EXPECT_TRUE(bytes.ok()) << name;
  return qmtest::modelJson(pptx::readPptx(bytes.ok() ? *bytes : ""));
}

class Golden : public ::testing::TestWithParam<std::string> {};

// The parameter is a name without extension, from which both the package and the JSON next to it
// are found.
TEST_P(Golden, MatchesTheCommittedModel) {
  const std::string base = GetParam();
  qmtest::expectGolden(modelOf(base + ".pptx"), fixture(base + ".json"));
}

// A new fixture needs its name here and a stored JSON file. Packages that fail wholly or in part
// belong in the list as well: the model of noslides is just its error, and that of bomb carries a
// warning.
INSTANTIATE_TEST_SUITE_P(Fixtures, Golden,
                         ::testing::Values("deck", "reordered", "twomasters", "encrypted", "altcontent", "emf",
                                           "noslides", "bomb", "colours", "themed", "smartart", "talk", "inherit"));

// What the goldens must show, stated plainly so a careless regeneration
// cannot hide a regression.
json slidesOf(const json& model) {
  json out = json::array();
  // The default for kind lets blocks without one pass by instead of throwing. Positions in the
  // result follow the blocks and are not slide numbers.
  for (const auto& b : model["document"]["blocks"])
    if (b.value("kind", "") == "slide") out.push_back(b["data"]);
  return out;
}

// The text must match in full, line breaks included, and the first such shape wins. The shape is
// returned as a copy.
json shapeWithText(const json& slide, const std::string& text) {
  for (const auto& s : slide["shapes"])
    if (s.value("text", "") == text) return s;
  // This records a failure without stopping the test, so the caller goes on with a null value.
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
  // Lengths are in EMU, 360000 to a centimetre, so the page is about 28 by 15.75 cm.
  EXPECT_EQ(slides[0]["pageW"], 10080625);
  EXPECT_EQ(slides[0]["pageH"], 5670550);
  EXPECT_EQ(slides[0]["title"], "Harbour Survey 2024");
  EXPECT_EQ(slides[0]["notes"], "Welcome everyone.\nMention the new gauges.");  // body placeholder
  EXPECT_EQ(slides[1]["notes"], "The east basin needs dredging.\nAsk about the budget.");  // plain text box
  EXPECT_EQ(slides[0]["shapes"][1]["ph"], "subTitle");
  EXPECT_EQ(slides[0]["shapes"][1]["paras"][0]["runs"][1], json::parse(R"({"text":"silt","italic":true,"sizePt":20,
      "font":"Times New Roman","color":"#000000"})"));
  EXPECT_EQ(slides[0]["shapes"][0]["color"], "#1F3B73");  // the title's colour, upper case

  const json& list = slides[1]["shapes"][1];
  EXPECT_EQ(list["bullet"], true);
  EXPECT_EQ(list["text"], "Silt rose by 12 cm\nmostly in the east\nTwo gauges failed\nand were replaced");
  // A line break inside a paragraph is a run of its own. The four lines of the text above are
  // therefore three paragraphs, the last of them broken in two.
  EXPECT_EQ(list["paras"][2]["runs"][1], json::parse(R"({"text":"\n"})"));
  EXPECT_EQ(slides[1]["shapes"][2]["link"], "https://example.org/harbour/report");
  EXPECT_EQ(slides[1]["shapes"][2]["align"], "r");

  const json& plan = slides[2];
  // The gradient background gives its first colour; the others the master's
  // white; the fade is the only transition.
  EXPECT_EQ(plan["bg"], "#1F3B73");
  EXPECT_EQ(plan["transition"], "fade");
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(slides[i]["bg"], "#FFFFFF") << i;
    EXPECT_EQ(slides[i]["transition"], "") << i;
  }
  EXPECT_EQ(shapeWithText(plan, "Pier")["fill"], "#ED7D31");
  EXPECT_EQ(shapeWithText(plan, "Pier")["lineColor"], "#3465A4");
  EXPECT_EQ(shapeWithText(plan, "Buoy")["fill"], "#70AD47");
  // Rotation comes out in degrees, whereas the package stores 60000ths of a degree: 1800000 there
  // is 30 here.
  EXPECT_EQ(shapeWithText(plan, "Pier")["rotation"], 30);
  EXPECT_EQ(shapeWithText(plan, "Buoy")["geom"], "ellipse");
  EXPECT_EQ(shapeWithText(plan, "Shed A")["groupId"], "grp1");
  EXPECT_EQ(shapeWithText(plan, "Shed B")["groupId"], "grp1");
  // 720000 EMU are 2 cm. The negative offset has to survive and not be clamped to the slide's
  // edge.
  EXPECT_EQ(shapeWithText(plan, "Breakwater")["x"], -720000);  // left of the slide
  const json& pic = plan["shapes"][5];
  EXPECT_EQ(pic["kind"], "pic");
  // Comparing the start is enough to pin the media type and the first bytes, without a whole
  // picture in the test.
  EXPECT_EQ(pic["img"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(plan["bullets"].size(), 5u);

  EXPECT_EQ(slides[3]["title"], "");
  // A slide without content has an empty string for its title, but null and not an empty array for
  // its lists.
  EXPECT_TRUE(slides[3]["bullets"].is_null());
  EXPECT_TRUE(slides[3]["shapes"].is_null());
  for (const auto& s : slides) {
    // Eleven keys are present on every slide, and bgGradient and hidden come on top where they
    // apply: a slide with one of them has 12. A new key in the record means changing this sum.
    EXPECT_EQ(s.size(), 11u + s.count("bgGradient") + s.count("hidden"));
    EXPECT_EQ(s["masterShapes"], slides[0]["masterShapes"]);
  }
  EXPECT_EQ(slides[0]["masterShapes"][0]["text"], "Click to edit the title text format");
}

TEST(Fixtures, ATalkNamesWhatASaveCannotKeep) {
  // LibreOffice's deck of tables, a chart, hidden slides and a master with a
  // picture (make-decks.sh).
  json model = modelOf("talk.pptx");
  std::vector<std::string> messages;
  for (const auto& w : model["warnings"]) {
    // The default is false, so a warning that lacks the mark fails just like one that denies it.
    EXPECT_EQ(w.value("unkept", false), true) << w;
    messages.push_back(w["message"]);
  }
  // Comparing whole vectors pins the order and the number of warnings too, so an additional one
  // fails here.
  EXPECT_EQ(messages, (std::vector<std::string>{"tables (3) are not kept", "charts (1) are not kept",
                                                "layouts (11) are not kept: only the slides' own look is saved",
                                                "master decoration (shapes, pictures) is not kept"}));
  json slides = slidesOf(model);
  ASSERT_EQ(slides.size(), 7u);
  // A visible slide may lack the key, which counts as false. Indexes 2 and 5 are the third and
  // sixth slides.
  for (size_t i = 0; i < slides.size(); ++i)
    EXPECT_EQ(slides[i].value("hidden", false), i == 2 || i == 5) << "slide " << i + 1;
  EXPECT_EQ(slides[2]["title"], "Draft numbers (hidden)");
}

TEST(Fixtures, AlignmentAndBulletsThroughLayoutAndMaster) {
  // make-decks.sh moved them out of the slides into the layout and the master.
  json slides = slidesOf(modelOf("inherit.pptx"));
  ASSERT_EQ(slides.size(), 7u);
  auto paraAlign = [](const json& shape) { return shape["paras"][0].value("align", "(none)"); };
  EXPECT_EQ(paraAlign(shapeWithText(slides[0], "Harbour Talk 2025")), "c") << "the master's title style";
  EXPECT_EQ(paraAlign(shapeWithText(slides[0], "Gauges, silt and the new breakwater")), "r") << "the layout's subtitle";
  EXPECT_EQ(paraAlign(shapeWithText(slides[6], "Thank you")), "c");
  const json body = shapeWithText(slides[6], "Questions welcome");
  EXPECT_EQ(paraAlign(body), "(none)") << "nothing on the way sets one";
  EXPECT_EQ(body.value("bullet", false), true) << "the master's body style";
  const json note = shapeWithText(slides[6], "Slides on the website");
  EXPECT_EQ(paraAlign(note), "(none)");
  EXPECT_EQ(note.value("bullet", false), false);
}

TEST(Fixtures, EditedDecks) {
  // slideNum is not the position in the list: the reordered deck starts with 3, and a deck that
  // loses its second slide goes on from 1 to 3 without renumbering.
  auto order = [](const json& model) {
    std::vector<int> nums;
    for (const auto& s : slidesOf(model)) nums.push_back(s["slideNum"]);
    return nums;
  };
  EXPECT_EQ(order(modelOf("reordered.pptx")), (std::vector<int>{3, 1, 4, 2, 5}));

  json two = slidesOf(modelOf("twomasters.pptx"));
  EXPECT_EQ(two[0]["shapes"][0]["y"], 216000);  // the layout's title box
  // The whole record is compared, so the footer must also have no further key, such as a size or a
  // colour.
  EXPECT_EQ(two[3]["shapes"][0], json::parse(R"({"kind":"text","x":3420000,"y":5040000,"cx":3240000,"cy":360000,
      "ph":"ftr","text":"Harbour board","vanchor":"b","paras":[{"runs":[{"text":"Harbour board"}]}]})"));
  EXPECT_EQ(two[0]["masterShapes"][0]["text"], "Click to edit the title text format");

  json encrypted = modelOf("encrypted.pptx");
  // A slide that cannot be read costs itself and a warning. The others are still delivered.
  EXPECT_EQ(order(encrypted), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(encrypted["warnings"][0]["message"],
            "open ppt/slides/slide2.xml: read ppt/slides/slide2.xml: no password provided");

  json alt = slidesOf(modelOf("altcontent.pptx"));
  int buoys = 0;
  // Alternate content can offer one shape in several branches. Counting the texts that begin with
  // Buoy catches a second branch that was read as well, which would show the shape twice.
  for (const auto& s : alt[2]["shapes"]) buoys += s.value("text", "").rfind("Buoy", 0) == 0;
  EXPECT_EQ(buoys, 1);
  EXPECT_EQ(shapeWithText(alt[2], "Buoy")["geom"], "ellipse");

  json emf = slidesOf(modelOf("emf.pptx"));
  // The metafile is passed on under its own media type and not turned into a PNG.
  EXPECT_EQ(emf[2]["shapes"][5]["img"].get<std::string>().rfind("data:image/x-emf;base64,AQAAAFgAAAA", 0), 0u);

  EXPECT_EQ(modelOf("noslides.pptx"), json::parse(R"({"error":"no slides found in pptx"})"));

  json bomb = modelOf("bomb.pptx");
  // The limit of 268435456 bytes is 256 MiB. An entry above it drops its own slide, and the
  // remaining three are read as usual.
  EXPECT_EQ(order(bomb), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(bomb["warnings"][0]["message"],
            "open ppt/slides/slide2.xml: entry too large: ppt/slides/slide2.xml (more than 268435456 bytes)");
}

TEST(Fixtures, LibreOfficeColours) {
  json slides = slidesOf(modelOf("colours.pptx"));
  ASSERT_EQ(slides.size(), 4u);
  const json& palette = slides[0];
  EXPECT_EQ(palette["bg"], "#FDF2D0");
  EXPECT_EQ(palette["transition"], "fade");
  const json quay = shapeWithText(palette, "Quay");
  EXPECT_EQ(quay["fill"], "#70AD47");
  EXPECT_EQ(quay["lineColor"], "#C00000");
  EXPECT_EQ(quay["lineWpt"], 3);
  const json channel = shapeWithText(palette, "Channel");
  EXPECT_EQ(channel["fill"], "#4472C4");  // the gradient's first stop
  // The gradient lists its stops without number signs and joined by a comma, unlike fill, which
  // has the sign.
  EXPECT_EQ(channel["gradient"], "4472C4,ED7D31");
  EXPECT_EQ(channel["color"], "#FFFFFF");
  EXPECT_EQ(shapeWithText(palette, "Lighthouse")["shadow"], true);
  // The shape is kept in a local because runs, below, refers into it. Bound straight to the
  // returned temporary, that reference would dangle.
  const json text = shapeWithText(palette, "Low water falling and rising tide");
  const json& runs = text["paras"][0]["runs"];
  EXPECT_EQ(runs[1], json::parse(R"({"text":"falling","italic":true,"color":"#C00000","sizePt":18,
      "font":"Times New Roman"})"));
  EXPECT_EQ(runs[3]["bold"], true);
  EXPECT_EQ(runs[3]["color"], "#00B050");
  EXPECT_EQ(palette["shapes"][0]["color"], "#7030A0");  // the master's title style
  EXPECT_EQ(palette["shapes"][0]["sizePt"], 36);

  const json& dusk = slides[1];
  EXPECT_EQ(dusk["bg"], "#1F3B73");  // a gradient background's first colour
  EXPECT_EQ(dusk["transition"], "");
  const json beacon = shapeWithText(dusk, "Beacon");
  EXPECT_EQ(beacon["glow"], true);
  EXPECT_EQ(beacon["glowColor"], "#FFC000");
  for (int i : {2, 3}) EXPECT_EQ(slides[i]["bg"], "#EEF3FA") << i;  // the master's
}

TEST(Fixtures, ThemeColoursOutlinesAndBackgroundStyles) {
  json slides = slidesOf(modelOf("themed.pptx"));
  ASSERT_EQ(slides.size(), 4u);
  const json& palette = slides[0];
  // 4F81BD has a lightness of about 0.525, and 75 % of that is 0.394. With hue and saturation
  // kept, this gives 376092.
  EXPECT_EQ(shapeWithText(palette, "Quay")["fill"], "#376092");          // accent1 4F81BD, lumMod 75 %
  // The factor comes before the offset: a lightness of 0.527 times 0.2, plus 0.8, is about 0.905,
  // hence the pale red.
  EXPECT_EQ(shapeWithText(palette, "Lighthouse")["fill"], "#F2DCDB");    // accent2 C0504D, lumMod 20 % + lumOff 80 %
  const json text = shapeWithText(palette, "Low water falling and rising tide");
  EXPECT_EQ(text["paras"][0]["runs"][1]["color"], "#C00000");  // its own fill, not the blue outline before it
  // The outline belongs to the run's letters, so the shape must gain neither a line width nor a
  // line colour from it.
  EXPECT_FALSE(text.contains("lineWpt"));
  EXPECT_FALSE(text.contains("lineColor"));
  EXPECT_EQ(text["paras"][0]["runs"][3]["color"], "#984807");  // accent6 F79646, lumMod 50 %
  // The master's background names the theme's third style, a duotone of a
  // dark picture in accent1: nearer the duotone's dark colour than its light.
  for (int i : {2, 3}) EXPECT_EQ(slides[i]["bg"], "#3D4F65") << i;
  EXPECT_EQ(palette["bg"], "#FDF2D0");  // the slide's own
}

TEST(Fixtures, DiagramsFindTheirOwnDrawings) {
  json slides = slidesOf(modelOf("smartart.pptx"));
  ASSERT_EQ(slides.size(), 4u);
  // Picks the shapes of kind rect in slide order, which is the order the texts are compared in
  // below. The title and other text shapes drop out.
  auto boxes = [](const json& slide) {
    std::vector<json> out;
    for (const auto& s : slide["shapes"])
      if (s["kind"] == "rect") out.push_back(s);
    return out;
  };
  // Diagram 2 (listed first, its drawing found by its number) stacks two
  // boxes in its frame; diagram 1 (named by its data part) lays three side
  // by side in its own.
  std::vector<json> steps = boxes(slides[2]);
  // Two boxes of the one diagram and three of the other. The indexes below rely on that order.
  ASSERT_EQ(steps.size(), 5u);
  std::vector<std::string> texts;
  for (const auto& b : steps) texts.push_back(b["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"Plan", "Sail", "Measure", "Record", "Report"}));
  for (int i : {0, 1}) {
    EXPECT_GE(steps[i]["x"].get<int64_t>(), 5400000) << i;
    // The right edge is the offset plus the width and must stay within the frame, 5400000 +
    // 4000000 = 9400000. Boxes placed in the other diagram's frame would fail the lower bound
    // above.
    EXPECT_LE(steps[i]["x"].get<int64_t>() + steps[i]["cx"].get<int64_t>(), 5400000 + 4000000) << i;
  }
  // Equal x with growing y means that the two boxes stand one below the other.
  EXPECT_EQ(steps[0]["x"], steps[1]["x"]);
  EXPECT_LT(steps[0]["y"].get<int64_t>(), steps[1]["y"].get<int64_t>());
  for (int i : {2, 3, 4}) {
    EXPECT_GE(steps[i]["x"].get<int64_t>(), 300000) << i;
    EXPECT_LE(steps[i]["x"].get<int64_t>() + steps[i]["cx"].get<int64_t>(), 300000 + 4800000) << i;
    // The same y throughout means one row.
    EXPECT_EQ(steps[i]["y"], steps[2]["y"]) << i;
    EXPECT_EQ(steps[i]["fill"], "#4F81BD") << i;  // accent1 of the theme
    EXPECT_EQ(steps[i]["geom"], "roundRect") << i;
  }
  EXPECT_EQ(slides[2]["title"], "Survey steps");
  EXPECT_TRUE(slides[2]["bullets"].is_null());  // boxes are never bullets

  // Diagram 3 has no drawing: its node texts stacked in the frame.
  std::vector<json> tide = boxes(slides[3]);
  ASSERT_EQ(tide.size(), 3u);
  // Boxes of height 1200000 follow one another without a gap from 1400000, so y is 1400000,
  // 2600000 and 3800000. Whole records are compared, including the colours and the centring that
  // these boxes are given.
  for (size_t i = 0; i < tide.size(); ++i)
    EXPECT_EQ(tide[i], json({{"kind", "rect"}, {"x", 1000000}, {"y", 1400000 + 1200000 * static_cast<int64_t>(i)},
                             {"cx", 8000000}, {"cy", 1200000}, {"text", std::vector<std::string>{"High", "Low", "Slack"}[i]},
                             {"fill", "#A5B592"}, {"color", "#FFFFFF"}, {"align", "c"}, {"vanchor", "ctr"}}))
        << i;
}

// The words of each slide, ours (the slide's shapes) and LibreOffice's (its
// PDF of the fixture as text, one page a slide).
std::vector<std::set<std::string>> wordsOf(const std::string& text, char pageBreak) {
  // Sets make the comparison blind to the order and repetition of words, which two programs need
  // not share. There is one page from the start, even for empty text.
  std::vector<std::set<std::string>> pages(1);
  std::string word;
  // The added space ends the last word, which would otherwise never be stored.
  for (char c : text + ' ') {
    if (c == pageBreak) pages.emplace_back();
    if (std::isspace(static_cast<unsigned char>(c)) || c == pageBreak) {
      if (!word.empty()) pages.back().insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // A text that ends in a page break has opened one page too many: two slides with a break after
  // each make three sets, and the empty third is dropped.
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

// The order of the arguments matters: the result holds the words of a that b lacks, and the test
// below asks in both directions.
std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  for (const auto& w : a)
    if (!b.count(w)) out.insert(w);
  return out;
}

TEST(Fixtures, TheTextsLibreOfficeShows) {
  // LibreOffice lays a diagram out itself unless its data part names the
  // drawing, and shows nothing for these small layouts: the diagrams found
  // by number and without a drawing are the texts only we show.
  const std::map<std::string, std::vector<std::set<std::string>>> onlyOurs = {
      {"colours", {{}, {}, {}, {}}},
      {"themed", {{}, {}, {}, {}}},
      {"smartart", {{}, {}, {"Plan", "Sail"}, {"High", "Low", "Slack"}}},
  };
  for (const auto& [name, extra] : onlyOurs) {
    auto lo = quillmere::base::readFile(fixture(name + ".lo.txt"));
    ASSERT_TRUE(lo.ok()) << name;
    std::vector<std::set<std::string>> theirs = wordsOf(*lo, '\f');
    std::string ours;
    for (const auto& slide : slidesOf(modelOf(name + ".pptx"))) {
      // The space keeps the last word of one shape apart from the first word of the next.
      for (const auto& s : slide["shapes"]) ours += s.value("text", "") + ' ';
      ours += '\f';
    }
    std::vector<std::set<std::string>> mine = wordsOf(ours, '\f');
    // This has to stop the test on a mismatch, because the loop indexes both lists with one
    // counter.
    ASSERT_EQ(mine.size(), theirs.size()) << name;
    for (size_t i = 0; i < mine.size(); ++i) {
      SCOPED_TRACE(name + " slide " + std::to_string(i + 1));
      EXPECT_EQ(minus(theirs[i], mine[i]), std::set<std::string>{});
      // The extras must match exactly, so a listed word that we no longer show fails here just as
      // an unlisted one does. The table needs one set per slide, empty ones included.
      EXPECT_EQ(minus(mine[i], theirs[i]), extra[i]);
    }
  }
}

}  // namespace
