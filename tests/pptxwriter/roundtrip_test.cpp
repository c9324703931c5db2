// Decks made by another program, read, saved the way the page saves them,
// and read again: texts, boxes, fills, runs, notes and transitions survive,
// and a deck of ours is stable through a second save.
#include <cmath>

#include "../support/packages.h"
#include "helpers.h"
#include "builders/pptbuilder/presentation.h"
#include "parser/pptx/reader.h"

namespace rp = quillmere::renderer::pptx;
using namespace pptxw;

namespace {

// Parses a package and keeps the data of its "slide" blocks in document order. A reader error
// fails the expectation but does not stop the caller, and a model without blocks gives an empty
// array.
json readDeck(const std::string& bytes) {
  auto model = qmtest::modelJson(quillmere::parser::pptx::readPptx(bytes));
  EXPECT_FALSE(model.contains("error")) << model.dump();
  json slides = json::array();
  for (const auto& b : model["document"]["blocks"])
    if (b.value("kind", "") == "slide") slides.push_back(b["data"]);
  return slides;
}

// What the page sends for the slides it was handed: the editor's shape type
// from the file's geometry, the master without its placeholders (their prompts).
json saveForm(const json& slides) {
  json out = json::array();
  for (json s : slides) {
    for (auto& shape : s["shapes"].is_array() ? s["shapes"] : json::array())
      if (shape.contains("geom")) shape["type"] = shape["geom"];
    json master = json::array();
    if (s["masterShapes"].is_array())
      for (const auto& m : s["masterShapes"])
        if (!m.contains("ph")) master.push_back(m);
    // The list is replaced even where the slide had none, so the writer is handed an array in
    // either case. The slide is a copy, so the caller's deck stays as it was read and can be
    // compared afterwards.
    s["masterShapes"] = master;
    out.push_back(s);
  }
  // The page size of the whole request comes from the first slide, so there must be at least one.
  return {{"pageW", slides[0]["pageW"]}, {"pageH", slides[0]["pageH"]}, {"slides", out}};
}

// Writes to a path of its own, so no two saves share a file, lists that path for the checker that
// runs at the end, and returns the bytes for reading back. A file that cannot be read gives "".
std::string save(const json& request) {
  std::string path = newDeckPath();
  auto st = rp::WritePPTX(path, request.dump());
  EXPECT_TRUE(st.ok()) << st.error();
  CheckWrittenDecks::written().push_back(path);
  auto bytes = quillmere::base::readFile(path);
  return bytes.ok() ? *bytes : std::string();
}

// An unreadable fixture is reported by name and returned as "", and the test goes on with that.
std::string fixture(const std::string& name) {
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/pptx/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

// Brings runs into a form that can be compared before and after a save. The runs of all paragraphs
// go into one list, so paragraph breaks are not seen here. A run without a size in a shape of 28
// pt gets 28; where the shape has none either, it gets 18 and #1F2937, the writer's defaults.
json runsOf(const json& shape) {
  json runs = json::array();
  if (!shape.contains("paras")) return runs;
  // A run without a size or colour of its own is saved with the one it showed.
  json shown = shape.value("sizePt", 0) > 0 ? shape["sizePt"] : json(18);
  json shownColour = shape.value("color", "").empty() ? json("#1F2937") : shape["color"];
  for (const auto& p : shape["paras"])
    if (p["runs"].is_array())
      for (const auto& r : p["runs"]) {
        json k = r;
        k.erase("font");  // theme font references are not written
        if (!k.contains("sizePt")) k["sizePt"] = shown;
        if (!k.contains("color")) k["color"] = shownColour;
        runs.push_back(k);
      }
  return runs;
}

// Each paragraph's alignment, "" where it has none.
std::vector<std::string> alignsOf(const json& shape) {
  // One entry per paragraph, so comparing two of these lists also compares the paragraph counts
  // that runsOf flattens away.
  std::vector<std::string> out;
  if (shape.contains("paras"))
    for (const auto& p : shape["paras"]) out.push_back(p.value("align", ""));
  return out;
}

// Compares a deck as first read (a) with the same deck after a save (b). Most fields are read with
// a default, so a missing key equals an empty one. An ASSERT here leaves only this function; the
// calling loop goes on with its next deck.
void expectSameDeck(const json& a, const json& b, const std::string& name) {
  ASSERT_EQ(a.size(), b.size()) << name;
  for (size_t i = 0; i < a.size(); ++i) {
    std::string where = name + " slide " + std::to_string(i + 1);
    EXPECT_EQ(a[i].value("notes", ""), b[i].value("notes", "")) << where;
    EXPECT_EQ(a[i].value("transition", ""), b[i].value("transition", "")) << where;
    EXPECT_EQ(a[i]["pageW"], b[i]["pageW"]) << where;
    EXPECT_EQ(a[i]["pageH"], b[i]["pageH"]) << where;
    EXPECT_EQ(a[i].value("hidden", false), b[i].value("hidden", false)) << where;
    EXPECT_EQ(a[i].value("bgGradient", json()), b[i].value("bgGradient", json())) << where;
    // The plain colour is compared only without a gradient; where there is one, the line above has
    // compared it.
    if (!a[i].contains("bgGradient")) EXPECT_EQ(a[i]["bg"], b[i]["bg"]) << where;
    // A named constant lets both references below bind to existing values, with no copy of the
    // shape list.
    const json none = json::array();
    const json& sa = a[i]["shapes"].is_array() ? a[i]["shapes"] : none;
    const json& sb = b[i]["shapes"].is_array() ? b[i]["shapes"] : none;
    ASSERT_EQ(sa.size(), sb.size()) << where;
    for (size_t k = 0; k < sa.size(); ++k) {
      // Places and sizes may move by 1 EMU, which leaves room for rounding; the string fields
      // after them must match exactly.
      std::string at = where + " shape " + std::to_string(k);
      for (const char* key : {"x", "y", "cx", "cy"})
        EXPECT_LE(std::llabs(sa[k].value(key, 0LL) - sb[k].value(key, 0LL)), 1) << at << " " << key;
      for (const char* key : {"text", "fill", "gradient", "img", "lineColor", "link", "groupId"})
        EXPECT_EQ(sa[k].value(key, ""), sb[k].value(key, "")) << at << " " << key;
      // Only picture or not is compared, so a change between two other kinds passes.
      EXPECT_EQ(sa[k].value("kind", "") == "pic", sb[k].value("kind", "") == "pic") << at;
      // The file holds angles in 60000ths of a degree, a step of about 0.00002, so the tolerance
      // covers rounding and little more.
      EXPECT_NEAR(sa[k].value("rotation", 0.0), sb[k].value("rotation", 0.0), 1e-4) << at;
      EXPECT_EQ(runsOf(sa[k]), runsOf(sb[k])) << at;
      EXPECT_EQ(alignsOf(sa[k]), alignsOf(sb[k])) << at;
    }
  }
}

}  // namespace

TEST(PptxWriterRoundTrip, ForeignDecksKeepWhatTheyHold) {
  for (const char* name : {"deck.pptx", "emf.pptx", "altcontent.pptx", "reordered.pptx", "twomasters.pptx",
                           "talk.pptx", "inherit.pptx", "colours.pptx"}) {
    json first = readDeck(fixture(name));
    // saveForm takes the page size from the first slide, so an empty deck has to stop here.
    ASSERT_FALSE(first.empty()) << name;
    json again = readDeck(save(saveForm(first)));
    expectSameDeck(first, again, name);
  }
}

TEST(PptxWriterRoundTrip, OurOwnDeckIsStable) {
  // The first save may change a foreign deck, for instance by dropping theme fonts, so the
  // comparison starts from the saved deck. From there the whole JSON must match, with none of the
  // tolerances of expectSameDeck.
  json once = readDeck(save(saveForm(readDeck(fixture("deck.pptx")))));
  json twice = readDeck(save(saveForm(once)));
  EXPECT_EQ(once, twice);
}

TEST(PptxWriterRoundTrip, AnEmfPictureSurvives) {
  json first = readDeck(fixture("emf.pptx"));
  std::string img;
  for (const auto& s : first)
    for (const auto& shape : s["shapes"].is_array() ? s["shapes"] : json::array())
      if (shape.value("kind", "") == "pic") img = shape.value("img", "");
  // rfind with position 0 tests for a prefix. It also fails on an empty img, so this proves that a
  // picture was found at all.
  ASSERT_EQ(img.rfind("data:image/x-emf;base64,", 0), 0u);
  auto bytes = save(saveForm(first));
  auto parts = partsOf(bytes);
  bool stored = false;
  for (const auto& [name, data] : parts) stored |= name.rfind("ppt/media/", 0) == 0 && name.size() > 4 &&
                                                   name.substr(name.size() - 4) == ".emf";
  EXPECT_TRUE(stored);
  json again = readDeck(bytes);
  std::string back;
  for (const auto& s : again)
    for (const auto& shape : s["shapes"].is_array() ? s["shapes"] : json::array())
      if (shape.value("kind", "") == "pic") back = shape.value("img", "");
  // The whole data URL is compared, so both the picture's type and its bytes have to survive.
  EXPECT_EQ(back, img);
}

TEST(PptxWriterRoundTrip, TypedTextNotesSizesAndRotationComeBack) {
  json shape = box({{"text", "Line one\nLine two"}, {"sizePt", 28}, {"fill", "#1e293b"}, {"rotation", 15}});
  json slide = {{"shapes", {shape}}, {"notes", "Say hello\nthen go on"}, {"transition", "Morph"}};
  // The same slide is saved at both page widths, to show that text, size and rotation do not
  // depend on the page.
  for (int64_t w : {12192000LL, 9144000LL}) {
    std::string bytes = save({{"pageW", w}, {"pageH", 6858000}, {"slides", {slide}}});
    json back = readDeck(bytes);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["pageW"], w);
    EXPECT_EQ(back[0]["notes"], "Say hello\nthen go on");
    const auto& s = back[0]["shapes"][0];
    EXPECT_EQ(s["text"], "Line one\nLine two");
    EXPECT_EQ(s["sizePt"], 28);
    // nlohmann compares numbers by value, so 15 and 15.0 are equal here.
    EXPECT_EQ(s["rotation"], 15);
    auto xml = partsOf(bytes)["ppt/slides/slide1.xml"];
    // The outline directly after the fill shows that this is the shape's own fill and not a text
    // colour.
    EXPECT_NE(xml.find("<a:solidFill><a:srgbClr val=\"1E293B\"/></a:solidFill><a:ln>"), std::string::npos);
    EXPECT_NE(xml.find("<p159:morph option=\"byObject\"/>"), std::string::npos);
  }
}

TEST(PptxWriterRoundTrip, HiddenSlidesGradientsAndKnownAlignmentsAreWritten) {
  std::string talk = save(saveForm(readDeck(fixture("talk.pptx"))));
  auto parts = partsOf(talk);
  for (int n = 1; n <= 7; ++n) {
    const std::string& xml = parts["ppt/slides/slide" + std::to_string(n) + ".xml"];
    // Only the start tag of p:sld is cut out, so a show attribute elsewhere in the slide cannot
    // count. Slides 3 and 6 must have it and the other five must not.
    const size_t root = xml.find("<p:sld ");
    const std::string start = xml.substr(root, xml.find('>', root) - root);
    EXPECT_EQ(start.find(" show=\"0\"") != std::string::npos, n == 3 || n == 6) << "slide " << n << ": " << start;
  }
  // What a deck of ours holds, it keeps: reading it back names nothing.
  auto again = quillmere::parser::pptx::readPptx(talk);
  ASSERT_TRUE(again.ok());
  // Each warning becomes a failure of its own, with its message.
  for (const auto& w : again->warnings) ADD_FAILURE() << w.message;

  // LibreOffice's gradient background, as a gradient fill.
  auto deckParts = partsOf(save(saveForm(readDeck(fixture("deck.pptx")))));
  EXPECT_NE(deckParts["ppt/slides/slide3.xml"].find(
                "<p:bg><p:bgPr><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"1F3B73\"/></a:gs>"
                "<a:gs pos=\"100000\"><a:srgbClr val=\"9EC5FF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/>"
                "</a:gradFill><a:effectLst/></p:bgPr></p:bg>"),
            std::string::npos)
      << deckParts["ppt/slides/slide3.xml"].substr(0, 1500);

  // An inherited centring is written; no alignment anywhere writes none.
  auto inherit = partsOf(save(saveForm(readDeck(fixture("inherit.pptx")))));
  const std::string& last = inherit["ppt/slides/slide7.xml"];
  // Finds the text as the whole content of an element, then goes back to the nearest a:pPr and
  // returns its opening tag up to ">". Either one missing gives "", which equals none of the
  // expected values.
  auto pPrBefore = [&](const std::string& text) {
    size_t t = last.find(">" + text + "<");
    size_t p = last.rfind("<a:pPr", t);
    return t == std::string::npos || p == std::string::npos ? std::string() : last.substr(p, last.find('>', p) - p + 1);
  };
  EXPECT_EQ(pPrBefore("Thank you"), "<a:pPr algn=\"ctr\"/>");
  // The tag is left open because the bullet's elements follow inside it. It has margins but no
  // algn, as nothing sets an alignment for this paragraph.
  EXPECT_EQ(pPrBefore("Questions welcome"), "<a:pPr marL=\"285750\" indent=\"-285750\">");
  EXPECT_EQ(pPrBefore("Slides on the website"), "<a:pPr/>");
}

TEST(PptxWriterRoundTrip, TheDeckRoutesGradientComesBack) {
  // The generation route's builder writes a gradient background; the reader
  // reads it back as one, and a save keeps it.
  quillmere::builders::pptbuilder::Presentation deck;
  // Two colours without positions are placed at the ends, 0 and 100, as the expected JSON below
  // shows.
  deck.AddSlide().SetBgGradient({"0C4A6E", "0E7490"}, 135);
  auto bytes = deck.Bytes();
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  json first = readDeck(*bytes);
  ASSERT_EQ(first.size(), 1u);
  // For a gradient background the reader also gives a plain colour, that of the first stop.
  EXPECT_EQ(first[0]["bg"], "#0C4A6E");
  EXPECT_EQ(first[0]["bgGradient"], json::parse(R"({"angle":135,"stops":[{"pos":0,"color":"#0C4A6E"},
                                                     {"pos":100,"color":"#0E7490"}]})"));
  json again = readDeck(save(saveForm(first)));
  EXPECT_EQ(again[0]["bgGradient"], first[0]["bgGradient"]);
}
