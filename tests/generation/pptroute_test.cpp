// POST /api/lib/ppt/create through the real server: the example deck, the
// route's steps (layouts, themes, backgrounds, cards and the family order),
// bad bodies; every deck it returns checked from outside by the strict
// package checker and xmllint, and drawn by LibreOffice with all its texts.
#include <gtest/gtest.h>

#include <fstream>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include "../support/readers.h"
#include "../support/libreoffice.h"
#include "support.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using qmgen::all;
using qmgen::attr;
using qmgen::first;
using qmgen::Node;

// A folder of this process's own: the test runner starts one process per
// test, side by side.
std::string ownDir(const std::string& name) {
  // mkdtemp writes the six random characters over the X's in this buffer, so it has to be a
  // writable string, and the returned pointer leads into it.
  std::string tmpl = std::string(QM_BINARY_DIR) + "/" + name + "-XXXXXX";
  const char* made = mkdtemp(tmpl.data());
  EXPECT_NE(made, nullptr) << tmpl;
  // The path is copied out before tmpl is destroyed. A failed mkdtemp is recorded as a test
  // failure above, and the run goes on with /tmp.
  return made ? std::string(made) : std::string("/tmp");
}

// The folder is made on the first call and shared by every later one, so a process that writes no
// deck makes no folder.
const std::string& deckDir() {
  static const std::string dir = ownDir("pptroute-decks");
  return dir;
}

// Every deck the route returned, checked together when the program ends.
class CheckReturnedDecks : public ::testing::Environment {
 public:
  // create() appends each deck it saves, and TearDown() reads the list. The list only grows, so
  // its size also serves as the next free number for a deck without a name.
  static std::vector<std::string>& files() {
    static std::vector<std::string> f;
    return f;
  }
  // googletest calls this once, after the last test of the process. A run whose tests saved no
  // deck, such as the one for bad bodies, returns at once without starting any tool.
  void TearDown() override {
    if (files().empty()) return;
    std::string list;
    // Each path gets a leading space and single quotes, so the list can be appended straight to
    // the checker's command line.
    for (const auto& f : files()) list += " '" + f + "'";
    // EXPECT rather than ASSERT, so a fault found here does not keep xmllint from running too.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + std::string(QM_SOURCE_DIR) + "/tests/pptxwriter/check_package.py" + list).c_str()), 0)
        << "the package checker found faults (printed above)";
    // xmllint over every part of every deck, in one call.
    std::string parts = deckDir() + "/parts";
    // The commands are joined by && into one shell line: the first step that fails stops the rest
    // and gives the status asserted below.
    std::string unzip = "rm -rf '" + parts + "' && mkdir -p '" + parts + "'";
    // Each deck is unpacked into a folder named after its place in the list, because decks hold
    // parts of the same name, such as ppt/presentation.xml, which would overwrite each other.
    for (size_t i = 0; i < files().size(); ++i)
      unzip += " && /usr/bin/python3 -c 'import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" +
               files()[i] + "' '" + parts + "/" + std::to_string(i) + "'";
    ASSERT_EQ(std::system(unzip.c_str()), 0);
    // The zero-separated names let xargs pass any file name through unchanged. Every file goes to
    // xmllint, whatever its extension, so a deck with a part that is not XML would fail here. One
    // refused file is enough to make xargs return non-zero.
    std::string lint = "cd '" + parts + "' && find . -type f -print0 | xargs -0 xmllint --noout";
    EXPECT_EQ(std::system(lint.c_str()), 0) << "xmllint refused a part (printed above)";
    // Setting the variable to any value keeps the files. When it is unset, the whole folder goes,
    // with the decks, the unpacked parts and the LibreOffice output; a failed delete does not fail
    // the run.
    if (!std::getenv("QM_KEEP_TEST_FILES")) {
      int rc = std::system(("rm -rf '" + deckDir() + "'").c_str());
      (void)rc;
    }
  }
};
::testing::Environment* const kCheckEnv = ::testing::AddGlobalTestEnvironment(new CheckReturnedDecks);

// The reply of the route together with its unpacked package. parts stays empty when the status was
// not 200. slide() counts from 1, like the part names, and parses the part again on each call.
struct Deck {
  qmtest::Reply reply;
  qmgen::Parts parts;
  Node slide(int n) const { return qmgen::parse(parts.at("ppt/slides/slide" + std::to_string(n) + ".xml")); }
};

// Posts the spec, saves the returned deck for the checks at the end and unpacks it. A status other
// than 200 is recorded as a failure and only the reply is filled in. A name given in file must be
// unique within the process, or the second deck overwrites the first.
Deck create(const json& spec, const std::string& file = "") {
  Deck d;
  d.reply = qmgen::post("/api/lib/ppt/create", spec.dump());
  EXPECT_EQ(d.reply.status, 200) << d.reply.body;
  if (d.reply.status != 200) return d;
  std::string path = deckDir() + "/" + (file.empty() ? "deck" + std::to_string(CheckReturnedDecks::files().size()) : file) + ".pptx";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before any outside tool opens it.
  std::ofstream(path, std::ios::binary) << d.reply.body;
  CheckReturnedDecks::files().push_back(path);
  d.parts = qmgen::unzip(d.reply.body);
  return d;
}

// json::array is spelled out because a single value in bare braces can be taken for the value
// itself instead of a list of one.
json oneSlide(json slide) { return {{"title", "t"}, {"slides", json::array({std::move(slide)})}}; }

// The pointers lead into the given slide, so it must outlive them. Tests that use them over
// several statements keep the slide in a variable first.
std::vector<const Node*> shapes(const Node& slide) { return all(slide, "p:sp"); }

// Returns x, y, width and height in the file's own unit, 914400 to the inch. The shape must have
// both an offset and an extent, as neither pointer is checked.
std::vector<std::int64_t> box(const Node& sp) {
  const Node* off = first(sp, "a:off");
  const Node* ext = first(sp, "a:ext");
  return {std::stoll(attr(*off, "x")), std::stoll(attr(*off, "y")), std::stoll(attr(*ext, "cx")),
          std::stoll(attr(*ext, "cy"))};
}

// Only direct children of p:spPr count. A search through the whole shape could return the colour
// of the outline or of the text instead. A shape without a solid fill gives an empty string.
std::string fillColor(const Node& sp) {
  for (const auto& k : first(sp, "p:spPr")->kids)
    if (k.name == "a:solidFill") return attr(k.kids.at(0), "val");
  return "";
}

// Puts a background into one comparable string, such as "solid 1e293b" or "gradient
// 020617,0F172A", with the colours in file order and their case unchanged. A slide without p:bg
// gives "none".
std::string bgFill(const Node& slide) {
  const Node* bg = first(slide, "p:bg");
  if (!bg) return "none";
  std::string out;
  for (const Node* c : all(*bg, "a:srgbClr")) out += (out.empty() ? "" : ",") + attr(*c, "val");
  return (first(*bg, "a:gradFill") ? "gradient " : "solid ") + out;
}

TEST(PptRoute, TheExampleDeck) {
  auto examples = ordered_json::parse(qmgen::get("/api/lib/examples").body);
  Deck d = create(examples["ppt"], "example");
  EXPECT_EQ(d.reply.header("Content-Type"), "application/vnd.openxmlformats-officedocument.presentationml.presentation");
  // The title has four characters outside ASCII. The plain name shows one underscore for each of
  // them, while filename* carries their twelve UTF-8 bytes percent-encoded.
  EXPECT_EQ(d.reply.header("Content-Disposition"),
            "attachment; filename=\"____.pptx\"; "
            "filename*=UTF-8''%E7%A4%BA%E4%BE%8B%E6%BC%94%E7%A4%BA.pptx");
  EXPECT_EQ(all(qmgen::parse(d.parts.at("ppt/presentation.xml")), "p:sldId").size(), 2u);
  Node core = qmgen::parse(d.parts.at("docProps/core.xml"));
  EXPECT_EQ(first(core, "dc:title")->text, "示例演示");
  EXPECT_EQ(first(core, "dc:creator")->text, "Kovra");
  Node s1 = d.slide(1);
  // The title box is centred on a slide 12192000 wide: 1838400 + 8515200 + 1838400 = 12192000.
  EXPECT_EQ(box(*shapes(s1)[0]), (std::vector<std::int64_t>{1838400, 2286000, 8515200, 1828800})) << "title layout";
  EXPECT_EQ(first(s1, "p:transition"), nullptr);
  Node s2 = d.slide(2);
  // ASSERT, because the next line dereferences the result.
  ASSERT_NE(first(s2, "p:transition"), nullptr);
  EXPECT_NE(first(*first(s2, "p:transition"), "p:fade"), nullptr);
  auto sps = shapes(s2);
  ASSERT_EQ(sps.size(), 2u);
  EXPECT_EQ(first(*sps[0], "a:t")->text, "内容页");
  auto bullets = all(*sps[1], "a:t");
  ASSERT_EQ(bullets.size(), 2u);
  EXPECT_EQ(bullets[0]->text, "要点1");
  EXPECT_EQ(bullets[1]->text, "要点2");
}

// With every key left out, the defaults must apply, and they differ: the download is called
// "untitled" while the document title is "Untitled Presentation". The deck also goes through the
// package checks at the end, like any other made by create().
TEST(PptRoute, ADeckWithoutSlidesIsStillAPackage) {
  Deck d = create(json::object(), "empty");
  EXPECT_EQ(d.reply.header("Content-Disposition"), "attachment; filename=\"untitled.pptx\"; filename*=UTF-8''untitled.pptx");
  EXPECT_TRUE(all(qmgen::parse(d.parts.at("ppt/presentation.xml")), "p:sldId").empty());
  EXPECT_EQ(first(qmgen::parse(d.parts.at("docProps/core.xml")), "dc:title")->text, "Untitled Presentation");
  EXPECT_TRUE(d.parts.count("ppt/slideMasters/slideMaster1.xml"));
}

TEST(PptRoute, BadBodiesAre400WithAnError) {
  // Not JSON at all, JSON of the wrong top-level type, then wrong types at growing depth: an
  // object for slides, a string for bullets, a fraction for x, a number for shadow and a string
  // for alpha inside a glow.
  const char* bodies[] = {"", "not json", "[]", R"({"slides": {}})", R"({"slides": [{"bullets": "x"}]})",
                          R"({"slides": [{"shapes": [{"x": 1.5}]}]})", R"({"slides": [{"cards": [{"shadow": 1}]}]})",
                          R"({"slides": [{"bgAurora": {"glows": [{"alpha": "3"}]}}]})"};
  for (const char* b : bodies) {
    SCOPED_TRACE(b);
    // Posted directly, since create() expects a 200 and would save the reply as a deck.
    auto r = qmgen::post("/api/lib/ppt/create", b);
    EXPECT_EQ(r.status, 400) << r.body;
    // With exceptions switched off, an unreadable reply becomes a discarded value, which fails the
    // is_object() check below instead of throwing out of the test.
    auto j = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(j.is_object() && j["error"].is_string()) << r.body;
    EXPECT_FALSE(j["error"].get<std::string>().empty());
    // An error must not arrive as a file download.
    EXPECT_FALSE(r.hasHeader("Content-Disposition"));
  }
}

TEST(PptRoute, LayoutsThemesAndBackgrounds) {
  // Each row gives a deck theme, the keys of its one slide and the background expected. Together
  // the rows fix the precedence: aurora, then the slide's theme, then the deck's theme, then a
  // gradient of two colours, then bgColor. An unknown theme still gives a gradient, not white.
  struct Case {
    const char* name;
    json deckTheme;
    json slide;
    std::string bg;
  } cases[] = {
      {"no background keys", "", json::object(), "solid FFFFFF"},
      {"slide theme in capitals", "", {{"theme", "MIDNIGHT"}}, "gradient 020617,0F172A"},
      {"deck theme", "ocean", json::object(), "gradient 0C4A6E,0E7490"},
      {"slide theme wins", "ocean", {{"theme", "sunset"}}, "gradient 431407,9A3412"},
      {"unknown theme", "forest", json::object(), "gradient 0B1120,131C30"},
      {"colour kept as given", "", {{"bgColor", "1e293b"}}, "solid 1e293b"},
      {"one gradient colour falls back", "", {{"bgColor", "#123456"}, {"bgGradient", {"FF0000"}}}, "solid 123456"},
      {"two gradient colours", "", {{"bgColor", "#123456"}, {"bgGradient", {"FF0000", "00FF00"}}}, "gradient FF0000,00FF00"},
      {"theme gradient beats a colour", "ocean", {{"bgColor", "#123456"}}, "gradient 0C4A6E,0E7490"},
      {"aurora beats the theme", "ocean", {{"bgAurora", {{"baseColor", "101010"}, {"glows", json::array()}}}}, "solid 101010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json spec = oneSlide(c.slide);
    spec["theme"] = c.deckTheme;
    EXPECT_EQ(bgFill(create(spec).slide(1)), c.bg);
  }
  // Layout names are exact: "Title" is the content layout.
  Deck d = create({{"slides", {{{"layout", "Title"}, {"title", "A"}}, {{"layout", "title"}, {"title", "B"}},
                               {{"layout", "blank"}, {"title", "C"}}}}});
  // Shape 0 is the title box. The content layout leaves equal margins, 914400 + 10363200 + 914400
  // = 12192000, and the blank layout puts a given title in the same place.
  EXPECT_EQ(box(*shapes(d.slide(1))[0]), (std::vector<std::int64_t>{914400, 457200, 10363200, 1143000}));
  EXPECT_EQ(box(*shapes(d.slide(2))[0]), (std::vector<std::int64_t>{1838400, 2286000, 8515200, 1828800}));
  EXPECT_EQ(box(*shapes(d.slide(3))[0]), (std::vector<std::int64_t>{914400, 457200, 10363200, 1143000}));
  // The aurora's gradient of glows on a theme.
  Deck a = create(oneSlide({{"theme", "ocean"},
                            {"bgAurora", {{"baseColor", ""}, {"glows", {{{"x", 1000000}, {"y", 1000000}, {"r", 500000},
                                                                          {"color", "6366F1"}, {"alpha", 30}}}}}}}));
  Node s = a.slide(1);
  EXPECT_EQ(bgFill(s), "solid 0B1120");
  // A glow is given by its centre and radius: 1000000 - 500000 = 500000 for the left and top
  // edges, and 2 * 500000 = 1000000 for the size.
  EXPECT_EQ(box(*shapes(s)[0]), (std::vector<std::int64_t>{500000, 500000, 1000000, 1000000}));
}

// The colour of each run of the title, subtitle and bullet boxes, in order;
// "-" for a run without one.
std::vector<std::string> textColors(const Node& slide) {
  std::vector<std::string> out;
  for (const Node* sp : shapes(slide))
    for (const Node* r : all(*sp, "a:rPr")) {
      // A run without a colour still adds an entry, so a missing colour shows at its own position
      // instead of shifting the later ones.
      const Node* c = first(*r, "a:srgbClr");
      out.push_back(c ? attr(*c, "val") : "-");
    }
  return out;
}

TEST(PptRoute, ThemedSlidesWriteTheThemesTextColours) {
  json slide = {{"title", "Quarter"}, {"subtitle", "Review"}, {"bullets", {"one", "two"}}};
  json deck = oneSlide(slide);
  deck["theme"] = "ocean";
  // Four runs: title, subtitle and two bullets. The bullets take the title's colour, and the
  // subtitle has one of its own.
  EXPECT_EQ(textColors(create(deck).slide(1)),
            (std::vector<std::string>{"F0FDFF", "A5F3FC", "F0FDFF", "F0FDFF"}));
  // The same slide with the theme on the slide instead of the deck must get its text colours in
  // the same way.
  json own = slide;
  own["theme"] = "minimal";
  EXPECT_EQ(textColors(create(oneSlide(own)).slide(1)),
            (std::vector<std::string>{"0F172A", "475569", "0F172A", "0F172A"}));
  EXPECT_EQ(textColors(create(oneSlide(slide)).slide(1)), (std::vector<std::string>{"-", "-", "-", "-"}))
      << "without a theme the viewer's colours stay";
}

TEST(PptRoute, CardsTextsAndTheFamilyOrder) {
  json slide = {
      {"pills", {{{"x", 1}, {"y", 1}, {"w", 100}, {"h", 260000}, {"text", "P"}, {"color", "EC4899"}}}},
      {"texts", {{{"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}, {"text", "glowing"}, {"glow", true}},
                 {{"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}, {"text", ""}, {"glow", true}, {"glowColor", "#22D3EE"},
                  {"fontSize", 20}, {"align", "r"}, {"anchor", "b"}}}},
      {"codeBlocks", {{{"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}, {"lines", {"a", "b"}}, {"fontSize", 10}, {"bgColor", "#0B1120"}}}},
      {"kpiCards", {{{"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}, {"value", "9"}, {"label", "L"}}}},
      {"cards", {{{"x", 0}, {"y", 0}, {"w", 1000000}, {"h", 500000}, {"title", "Card"}, {"body", "Body"},
                  {"accent", "#22D3EE"}},
                 {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"shadow", true}, {"titleSize", -5}, {"title", "x"}},
                 {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"shadow", true}, {"cornerRadius", 50000}, {"glass", true},
                  {"glassAlpha", 30}, {"stroke", "334155"}}}},
      {"shapes", {{{"type", "star"}, {"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"stroke", "#000000"}, {"strokeW", 0},
                   {"multiText", {{{"text", "r1"}, {"size", 20}}, {{"text", "r2"}, {"size", 0}}}}, {"rotation", -30}}}},
  };
  Node s = create(oneSlide(slide)).slide(1);
  // Each shape is noted as its preset, plus its first text if it has one, so one comparison covers
  // both the drawing order and which boxes exist.
  std::vector<std::string> order;
  for (const Node* sp : shapes(s)) {
    auto texts = all(*sp, "a:t");
    order.push_back(attr(*first(*sp, "a:prstGeom"), "prst") + (texts.empty() ? "" : ":" + texts[0]->text));
  }
  // Families come out as shapes, cards, KPI cards, code blocks, texts and pills, whatever the
  // order in the request. The indices used below follow from this list: 0 is the star, 1 to 4 card
  // 1, 5 and 6 card 2, 7 card 3, 8 to 11 the KPI card, 12 the code block, 13 and 14 the texts, 15
  // the pill.
  EXPECT_EQ(order, (std::vector<std::string>{"star5:r1", "roundRect", "rect", "rect:Card", "rect:Body", "roundRect",
                                             "rect:x", "roundRect", "roundRect", "rect", "rect:9", "rect:L",
                                             "roundRect:a", "rect:glowing", "rect", "roundRect:P"}));
  auto sps = shapes(s);
  // The free shape: outline of width 0, runs in hundredths, rotation kept in one turn.
  EXPECT_EQ(attr(*first(*sps[0], "a:ln"), "w"), "0");
  EXPECT_EQ(attr(*all(*sps[0], "a:rPr")[0], "sz"), "2000");
  // A run size of 0 falls back to 12 points.
  EXPECT_EQ(attr(*all(*sps[0], "a:rPr")[1], "sz"), "1200");
  // Angles are stored in 60000ths of a degree: -30 becomes 330, and 330 * 60000 = 19800000.
  EXPECT_EQ(attr(*first(*sps[0], "a:xfrm"), "rot"), "19800000");
  // Card 1: no shadow when it is absent; accent bar, title and body boxes.
  EXPECT_EQ(first(*sps[1], "a:outerShdw"), nullptr);
  // The corner value is the radius divided by 1000. This card names no radius, so the default of
  // 160000 gives 160; card 3 asks for 50000 and gets 50.
  EXPECT_EQ(attr(*first(*sps[1], "a:gd"), "fmla"), "val 160");
  // Measured against the card's 1000000 by 500000, the accent bar starts 8% in and 10% down, and
  // is 12% wide and 6% high.
  EXPECT_EQ(box(*sps[2]), (std::vector<std::int64_t>{80000, 50000, 120000, 30000}));
  // The title starts 22% down and is 25% high, so it ends at 235000, just above the body box at
  // 250000.
  EXPECT_EQ(box(*sps[3]), (std::vector<std::int64_t>{80000, 110000, 840000, 125000}));
  const Node& title = *first(*sps[3], "a:rPr");
  EXPECT_EQ(attr(title, "sz"), "1800");
  EXPECT_EQ(attr(title, "b"), "1");
  EXPECT_EQ(attr(*first(title, "a:srgbClr"), "val"), "F8FAFC");
  EXPECT_EQ(attr(*first(title, "a:latin"), "typeface"), "Space Grotesk");
  EXPECT_EQ(attr(*first(*sps[3], "a:pPr"), "algn"), "l");
  EXPECT_EQ(attr(*first(*sps[3], "a:bodyPr"), "anchor"), "t");
  EXPECT_EQ(box(*sps[4]), (std::vector<std::int64_t>{80000, 250000, 840000, 200000}));
  const Node& body = *first(*sps[4], "a:rPr");
  EXPECT_EQ(attr(body, "sz"), "1100");
  EXPECT_EQ(attr(body, "b"), "1") << "bold keeps the shape default";
  EXPECT_EQ(attr(*first(body, "a:srgbClr"), "val"), "94A3B8");
  EXPECT_EQ(attr(*first(body, "a:latin"), "typeface"), "Inter");
  // Card 2: shadow kept, corner 160000; a negative title size is the default.
  EXPECT_NE(first(*sps[5], "a:outerShdw"), nullptr);
  // Not the same fallback as for a missing size: card 1 gives no titleSize and gets 18 points,
  // while -5 here gets 14.
  EXPECT_EQ(attr(*first(*sps[6], "a:rPr"), "sz"), "1400");
  // Card 3: glass with its own corner and outline.
  EXPECT_EQ(attr(*first(*sps[7], "a:gd"), "fmla"), "val 50");
  // The order matters as well as the names: the schema for effect lists is a fixed sequence with
  // blur before the outer shadow.
  EXPECT_EQ(qmgen::childNames(*first(*sps[7], "a:effectLst")), (std::vector<std::string>{"a:blur", "a:outerShdw"}));
  // Percentages are stored in thousandths, so a glassAlpha of 30 is written as 30000.
  EXPECT_EQ(attr(*first(*sps[7], "a:alpha"), "val"), "30000");
  EXPECT_EQ(attr(*first(*sps[7], "a:ln"), "w"), "6000");
  // Code block: "#" before its colour is no second "#".
  EXPECT_EQ(attr(*first(*first(*sps[12], "p:spPr"), "a:srgbClr"), "val"), "0B1120");
  EXPECT_EQ(attr(*first(*sps[12], "a:rPr"), "sz"), "1000");
  // Texts: a glow without colour is left out; the other glows at 60000.
  EXPECT_EQ(first(*sps[13], "a:glow"), nullptr);
  EXPECT_EQ(fillColor(*sps[13]), "4f46e5");
  EXPECT_EQ(attr(*first(*sps[14], "a:glow"), "rad"), "60000");
  EXPECT_EQ(first(*sps[14], "p:txBody"), nullptr) << "an empty text writes no body";
}

// Every family, theme and background in one deck, drawn by LibreOffice.
json showcase() {
  // The texts here are repeated in the page lists of LibreOfficeDrawsEveryText, so a change to one
  // needs the same change in the other.
  json slides = json::array();
  // The notes hold an ampersand and a line break, so they must be escaped for the part to stay
  // well-formed XML.
  slides.push_back({{"layout", "title"}, {"title", "Harbour Review"}, {"subtitle", "Third quarter"},
                    {"theme", "midnight"}, {"notes", "Welcome & thanks\nKeep it short"}});
  slides.push_back({{"title", "Tide Gauges"}, {"bullets", {"North basin steady", "South basin rising", "Two gauges replaced"}},
                    {"transition", "morph"}, {"theme", "ocean"}});
  slides.push_back({{"title", "Key Figures"},
                    {"bgAurora", {{"baseColor", "0B1120"},
                                  {"glows", {{{"x", 2000000}, {"y", 2000000}, {"r", 1500000}, {"color", "6366F1"}, {"alpha", 60}}}}}},
                    {"kpiCards", {{{"x", 914400}, {"y", 1800000}, {"w", 3000000}, {"h", 1600000}, {"value", "98%"},
                                   {"label", "Uptime"}, {"valueColor", "22D3EE"}, {"accentColor", "#6366F1"}},
                                  {{"x", 4500000}, {"y", 1800000}, {"w", 3000000}, {"h", 1600000}, {"value", "1204"},
                                   {"label", "Ships berthed"}, {"valueColor", ""}, {"accentColor", ""}}}},
                    {"pills", {{{"x", 914400}, {"y", 4000000}, {"w", 1400000}, {"h", 400000}, {"text", "ON TRACK"}, {"color", "10B981"}}}}});
  slides.push_back({{"title", "Work Streams"}, {"theme", "sunset"}, {"transition", "push"},
                    {"cards", {{{"x", 914400}, {"y", 1700000}, {"w", 4800000}, {"h", 2400000}, {"title", "Dredging"},
                                {"body", "Channel depth restored to plan"}, {"accent", "F59E0B"}, {"shadow", true}},
                               {{"x", 6200000}, {"y", 1700000}, {"w", 4800000}, {"h", 2400000}, {"title", "Lighting"},
                                {"body", "New beacons on both moles"}, {"glass", true}, {"glassAlpha", 40}}}},
                    {"notes", "Ask about budget"}});
  // The code lines bring quotes and a less-than sign, which have to survive the XML and come out
  // unchanged in the drawn page.
  slides.push_back({{"layout", "blank"}, {"theme", "minimal"},
                    {"codeBlocks", {{{"x", 914400}, {"y", 914400}, {"w", 7000000}, {"h", 2000000},
                                     {"lines", {"depth = survey(\"north\")", "if depth < 12: alert()"}}, {"fontSize", 16},
                                     {"bgColor", "#0B1120"}}}},
                    {"texts", {{{"x", 914400}, {"y", 3500000}, {"w", 7000000}, {"h", 800000}, {"text", "Survey script"},
                                {"fontSize", 24}, {"fontColor", "0F172A"}, {"align", "l"}, {"glow", true}}}},
                    {"shapes", {{{"type", "callout"}, {"x", 8500000}, {"y", 914400}, {"w", 2500000}, {"h", 1200000},
                                 {"text", "Runs nightly"}, {"gradient", "6366F1,22D3EE"}, {"shadow", true}},
                                {{"type", "roundRect"}, {"x", 8500000}, {"y", 3000000}, {"w", 2500000}, {"h", 1500000},
                                 {"multiText", {{{"text", "Owner: Port Ops"}, {"size", 14}, {"bold", true}},
                                                {{"text", "Since 2024"}, {"size", 12}, {"italic", true}, {"color", "CBD5E1"}}}}}}}});
  return {{"title", "Harbour Review"}, {"author", "Port Office"}, {"slides", slides}};
}

TEST(PptRoute, LibreOfficeDrawsEveryText) {
  // Missing tools fail the test instead of skipping it.
  ASSERT_TRUE(qmtest::haveCommands("soffice pdftotext"))
      << "soffice and pdftotext are installed by scripts/setup";
  // Inside the deck folder, so it is removed along with the decks at the end.
  std::string dir = deckDir() + "/lo";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  auto examples = ordered_json::parse(qmgen::get("/api/lib/examples").body);
  // pages holds one list per slide, in slide order. Its length is also the page count expected of
  // the PDF.
  struct Item {
    std::string name;
    json spec;
    std::vector<std::vector<std::string>> pages;
  } items[] = {
      {"example", examples["ppt"], {{"标题页", "副标题"}, {"内容页", "要点1", "要点2"}}},
      {"showcase", showcase(),
       {{"Harbour Review", "Third quarter"},
        {"Tide Gauges", "North basin steady", "South basin rising", "Two gauges replaced"},
        {"Key Figures", "98%", "Uptime", "1204", "Ships berthed", "ON TRACK"},
        {"Work Streams", "Dredging", "Channel depth restored to plan", "Lighting", "New beacons on both moles"},
        {"depth = survey(\"north\")", "if depth < 12: alert()", "Survey script", "Runs nightly", "Owner: Port Ops",
         "Since 2024"}}},
  };
  std::string files;
  for (const auto& it : items) {
    // create() keeps its own copy under the "lo-" name for the package checks. The copy written
    // next is the one LibreOffice converts, and its plain name decides the name of the PDF.
    Deck d = create(it.spec, "lo-" + it.name);
    std::ofstream(dir + "/" + it.name + ".pptx", std::ios::binary) << d.reply.body;
    files += " " + it.name + ".pptx";
  }
  // Both decks are converted in one start of LibreOffice. Its output is dropped and its result is
  // not looked at here; the test for a non-empty PDF below is what notices a failed conversion.
  qmtest::runCommand(qmtest::libreOfficeIn(dir) + " --convert-to pdf" + files + " > /dev/null 2>&1");
  // Drawn text may wrap anywhere its box requires, and pdftotext ends a page with a form feed.
  // Removing these characters from both sides lets "North basin steady" match even when it is
  // split over two lines.
  auto squeeze = [](std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return s;
  };
  for (const auto& it : items) {
    SCOPED_TRACE(it.name);
    std::string pdf = dir + "/" + it.name + ".pdf";
    ASSERT_EQ(std::system(("test -s '" + pdf + "'").c_str()), 0) << "LibreOffice made no PDF";
    // The spaces copy pdfinfo's column layout, and the line break at the end keeps a count of 2
    // from matching 25.
    EXPECT_NE(qmtest::runCommand("pdfinfo '" + pdf + "'").find("Pages:           " + std::to_string(it.pages.size()) + "\n"),
              std::string::npos);
    for (size_t p = 0; p < it.pages.size(); ++p) {
      // pdftotext counts pages from 1. Reading one page at a time proves that a text stands on its
      // own slide, not just somewhere in the deck.
      std::string text = squeeze(qmtest::runCommand("pdftotext -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) + " '" +
                                     pdf + "' -"));
      for (const auto& t : it.pages[p]) EXPECT_NE(text.find(squeeze(t)), std::string::npos) << "page " << p + 1 << ": " << t;
    }
  }
}

}  // namespace

// Cards and KPI cards at the far end of the coordinate range: their inner
// boxes are held at the end instead of wrapping round to the far side.
TEST(PptRoute, CardsNearTheEndOfTheRangeKeepTheirInnerBoxesThere) {
  // Only 1000 below the largest 64-bit value, so a larger inner offset, such as 8% of the card's
  // width (80000), would overflow if simply added.
  const std::int64_t far = INT64_MAX - 1000;
  json slide = {{"cards", {{{"x", far}, {"y", far}, {"w", 1000000}, {"h", 1000000}, {"title", "T"}, {"body", "B"},
                            {"accent", "22D3EE"}}}},
                {"kpiCards", {{{"x", far}, {"y", far}, {"w", 1000000}, {"h", 1000000}, {"value", "9"}, {"label", "L"}}}}};
  // Posted directly instead of through create(), so this deck is not among those given to the
  // package checker and xmllint.
  auto reply = qmgen::post("/api/lib/ppt/create", oneSlide(slide).dump());
  ASSERT_EQ(reply.status, 200) << reply.body;
  Node s = qmgen::parse(qmgen::unzip(reply.body).at("ppt/slides/slide1.xml"));
  auto sps = shapes(s);
  // Four shapes for each card: panel, bar, title and body for the first; panel, bar, value and
  // label for the KPI card. The slide has no title, so nothing else is drawn.
  ASSERT_EQ(sps.size(), 8u);
  // Every box is written at the largest coordinate a package may hold.
  for (const Node* sp : sps) {
    // Only the position is compared, not the size. The panels are held at the limit too, since
    // their own x and y already lie far beyond it.
    auto b = box(*sp);
    EXPECT_EQ(b[0], 27273042316900) << qmgen::canon(*sp);
    EXPECT_EQ(b[1], 27273042316900) << qmgen::canon(*sp);
  }
}
