// A slide's colours: where each fill's colour goes (shape, line, run, list
// defaults, glow, background), gradients, effects, text outlines, the
// master's text styles for runs without a style, and transitions.
#include <gtest/gtest.h>

#include "helpers.h"

using namespace pptxtest;
using nlohmann::json;

namespace {

// Feeds hand-written slide XML to the reader and compares the JSON that comes back, mostly one
// table row per rule. Small builders wrap the fragments: solid() makes a fill, coloured() a run
// and styled() a whole shape, which shapesOf() turns into records. looks() then narrows a record
// to its colour keys, so a row fails on a stray colour as well as on a missing one. This theme's
// dk1 is 101010 and not plain black, so a row that expects 101010 for tx1 shows that the theme was
// really consulted.
const std::string kTheme =
    "<?xml version=\"1.0\"?><a:theme " + kNs + "><a:themeElements><a:clrScheme name=\"T\">"
    "<a:dk1><a:srgbClr val=\"101010\"/></a:dk1><a:lt1><a:srgbClr val=\"FAFAFA\"/></a:lt1>"
    "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1></a:clrScheme></a:themeElements></a:theme>";

// A shape with these shape properties (after its box) and these paragraphs.
std::string styled(const std::string& spPr, const std::string& paras = para(run("x")), const std::string& lstStyle = "") {
  // The extra properties follow the box and the geometry inside spPr, so a row can pass a fill, a
  // line and effects in one string. The list style stands before the paragraphs, as the text
  // body's schema orders them.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(0, 0, 10, 10) +
         "<a:prstGeom prst=\"rect\"/>" + spPr + "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle>" + lstStyle +
         "</a:lstStyle>" + paras + "</p:txBody></p:sp>";
}
// The hex goes in without a number sign, as srgbClr stores it. The reader's fill and colour values
// come back with one and in upper case, so 70ad47 is expected as #70AD47.
std::string solid(const std::string& hex) { return "<a:solidFill><a:srgbClr val=\"" + hex + "\"/></a:solidFill>"; }
// The inner XML keeps the order it is given in, which matters to the row that puts an outline's
// fill before the text's own.
std::string coloured(const std::string& text, const std::string& rPrInner) {
  return "<a:r><a:rPr lang=\"en-US\">" + rPrInner + "</a:rPr><a:t>" + text + "</a:t></a:r>";
}

// The keys of the colour part of a shape record.
json looks(const json& s) {
  // Starting from an object and not from null lets a shape without any of these keys equal the
  // json::object() that the rows expect.
  json out = json::object();
  for (const char* k : {"fill", "gradient", "lineColor", "lineWpt", "color", "shadow", "glow", "glowColor"})
    if (s.contains(k)) out[k] = s[k];
  return out;
}

// Rows that want an empty object are the exclusions: a colour is present in the XML but belongs to
// an outline, a highlight, an underline, a bullet, an effect of a run or another list level, and
// must not reach the shape's own keys.
TEST(PptxFills, WhereEachColourGoes) {
  // The middle stop is accent1 at 75 % lightness, so 4472C4 becomes 2F5597 and shows that stops go
  // through the theme and its transforms. The third stop must not appear in the result.
  const std::string grad = "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"4472c4\"/></a:gs>"
                           "<a:gs pos=\"50000\"><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr></a:gs>"
                           "<a:gs pos=\"100000\"><a:srgbClr val=\"ED7D31\"/></a:gs></a:gsLst><a:lin ang=\"0\"/></a:gradFill>";
  const std::string twoStops = "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"4472C4\"/></a:gs>"
                               "<a:gs pos=\"100000\"><a:srgbClr val=\"ED7D31\"/></a:gs></a:gsLst></a:gradFill>";
  // Used inside run properties. Were it taken for the shape's line, the record would gain a red
  // lineColor and a lineWpt of 1.
  const std::string outline = "<a:ln w=\"12700\">" + solid("FF0000") + "</a:ln>";
  // Line widths are written in EMU, 12700 to a point: 38100 gives 3 and 25400 gives 2, while 12699
  // falls just short of one point and leaves lineWpt out.
  struct Case {
    std::string name, shape;
    json want;
  } cases[] = {
      {"solid fill", styled(solid("70ad47")), json::parse(R"({"fill":"#70AD47"})")},
      {"scheme fill through the theme", styled("<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"20000\"/>"
                                               "<a:lumOff val=\"80000\"/></a:schemeClr></a:solidFill>"),
       json::parse(R"({"fill":"#DAE3F3"})")},
      {"gradient: its first stop is the fill, two stops the gradient", styled(twoStops),
       json::parse(R"({"fill":"#4472C4","gradient":"4472C4,ED7D31"})")},
      {"gradient of three stops keeps the first two", styled(grad),
       json::parse(R"({"fill":"#4472C4","gradient":"4472C4,2F5597"})")},
      {"first colour wins", styled(solid("111111") + twoStops), json::parse(R"({"fill":"#111111","gradient":"4472C4,ED7D31"})")},
      {"outline", styled("<a:noFill/><a:ln w=\"38100\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:ln>"),
       json::parse(R"({"lineColor":"#101010","lineWpt":3})")},
      {"outline without fill still has a width", styled("<a:ln w=\"25400\"><a:noFill/></a:ln>"),
       json::parse(R"({"lineWpt":2})")},
      {"outline gradient", styled("<a:ln w=\"12699\">" + twoStops + "</a:ln>"), json::parse(R"({"lineColor":"#4472C4"})")},
      {"glow and shadow", styled("<a:effectLst><a:glow rad=\"63500\"><a:srgbClr val=\"FFC000\"><a:alpha val=\"40000\"/>"
                                 "</a:srgbClr></a:glow><a:outerShdw blurRad=\"40000\"><a:prstClr val=\"black\"/>"
                                 "</a:outerShdw></a:effectLst>"),
       json::parse(R"({"glow":true,"glowColor":"#FFC000","shadow":true})")},
      {"run colour", styled("", para(coloured("x", solid("C00000")))),
       json::parse(R"({"color":"#C00000"})")},
      {"a text outline before the text fill is neither", styled("", para(coloured("x", outline + solid("00B050")))),
       json::parse(R"({"color":"#00B050"})")},
      {"a text outline alone colours nothing", styled("", para(coloured("x", outline))), json::object()},
      {"underline and highlight colours are not the text's",
       styled("", para(coloured("x", "<a:highlight><a:srgbClr val=\"FFFF00\"/></a:highlight><a:uFill>" + solid("0000FF") +
                                         "</a:uFill>"))),
       json::object()},
      {"effects of runs are not the shape's",
       styled("", para(coloured("x", "<a:effectLst><a:glow><a:srgbClr val=\"FFC000\"/></a:glow><a:outerShdw/></a:effectLst>"))),
       json::object()},
      {"end-of-paragraph properties are ignored",
       styled("<a:noFill/>", para(run("x") + "<a:endParaRPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                                              "<a:effectLst><a:glow/></a:effectLst></a:endParaRPr>")),
       json::object()},
      {"list defaults of level 1 colour runs without their own",
       styled("", para(run("x")), "<a:lvl1pPr><a:defRPr>" + solid("7030A0") + "</a:defRPr></a:lvl1pPr>"),
       json::parse(R"({"color":"#7030A0"})")},
      {"other levels' and paragraphs' colours are not the shape's fill",
       styled("<a:noFill/>", "<a:p><a:pPr><a:buClr><a:srgbClr val=\"00FFFF\"/></a:buClr><a:defRPr>" + solid("123456") +
                                 "</a:defRPr></a:pPr>" + run("x") + "</a:p>",
              "<a:lvl2pPr><a:defRPr>" + solid("654321") + "</a:defRPr></a:lvl2pPr>"),
       json::object()},
      {"bullet colours colour nothing", styled("", para(run("x"), "<a:pPr><a:buClr>" + solid("00FFFF") + "</a:buClr></a:pPr>")),
       json::object()},
  };
  const Entries theme{{"ppt/theme/theme1.xml", kTheme}};
  for (const auto& c : cases) {
    // styled() makes one shape and it is the whole slide tree, so index 0 is the shape under test.
    json s = shapesOf(c.shape, theme)[0];
    EXPECT_EQ(looks(s), c.want) << c.name;
  }

  // A run's own colour beats the list default; the shape takes the first
  // run's colour.
  json s = shapesOf(styled("", para(coloured("a", solid("FF0000")) + run("b")),
                           "<a:lvl1pPr><a:defRPr sz=\"1200\">" + solid("0000FF") + "</a:defRPr></a:lvl1pPr>"))[0];
  // Properties are merged one by one and not as a block: run a keeps its red but still takes the
  // size from the list default, where 1200 hundredths of a point make 12.
  EXPECT_EQ(s["paras"][0]["runs"], json::parse(R"([{"text":"a","color":"#FF0000","sizePt":12},
                                                   {"text":"b","color":"#0000FF","sizePt":12}])"));
  // With red and blue runs in one shape, the shape's own colour is that of the first.
  EXPECT_EQ(s["color"], "#FF0000");
}

// The type of the placeholder chooses the list to fall back to: title and ctrTitle take the title
// style, body takes the body style. What a run or its shape sets itself goes before the master's
// value.
TEST(PptxFills, RunsFallBackToTheMastersTextStyles) {
  // Sizes are in hundredths of a point, so the title style's 4400 is expected as 44. The three
  // styles differ in what they set, which makes a value taken from the wrong one visible.
  std::string master = "<?xml version=\"1.0\"?><p:sldMaster " + kNs + "><p:cSld><p:spTree/></p:cSld>"
                       "<p:clrMap bg1=\"lt1\" tx1=\"dk1\"/><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\" b=\"1\">"
                       "<a:solidFill><a:srgbClr val=\"1f3b73\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle>"
                       "<p:bodyStyle><a:lvl1pPr/></p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/>"
                       "</a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>";
  std::string tree = shape(para(run("Title")), xfrm(0, 0, 1, 1), "<p:ph type=\"title\"/>") +
                     shape(para(run("Body")), xfrm(0, 0, 1, 1), "<p:ph type=\"body\" idx=\"1\"/>") +
                     shape(para(run("Note", " sz=\"1000\"")), xfrm(0, 0, 1, 1)) +
                     shape("<a:lstStyle><a:lvl1pPr><a:defRPr b=\"1\"/></a:lvl1pPr></a:lstStyle>" + para(run("Own")),
                           xfrm(0, 0, 1, 1), "<p:ph type=\"ctrTitle\"/>");
  json shapes = shapesOf(tree, {{"ppt/slideMasters/slideMaster1.xml", master}});
  ASSERT_EQ(shapes.size(), 4u);
  EXPECT_EQ(shapes[0]["paras"][0]["runs"][0], json::parse(R"({"text":"Title","color":"#1F3B73","sizePt":44,"bold":true})"));
  // The body style's level 1 sets nothing, so the body keeps nothing of the title.
  EXPECT_EQ(shapes[1]["paras"][0]["runs"][0], json::parse(R"({"text":"Body"})"));
  // The run's own 1000 wins over the 1800 of the other style. Neither bold nor a colour appears,
  // so nothing of the title style has leaked into a shape without a placeholder.
  EXPECT_EQ(shapes[2]["paras"][0]["runs"][0], json::parse(R"({"text":"Note","sizePt":10})"));
  // Bold list defaults of its own (no size, no colour): the title style's
  // size and colour, bold from either.
  EXPECT_EQ(shapes[3]["paras"][0]["runs"][0], json::parse(R"({"text":"Own","color":"#1F3B73","sizePt":44,"bold":true})"));
}

// The answer is the first effect the reader knows, in document order, or an empty string: push
// before wipe gives push, and randomBar alone gives nothing. The cut under p:timing does not count
// because it stands outside a transition.
TEST(PptxFills, Transitions) {
  // The transition is a sibling of cSld and so goes in after it. The p14 and p159 prefixes are
  // bound to made-up URNs, so the morph row passes only if the reader does not insist on the real
  // namespace.
  auto slide = [](const std::string& afterTree) {
    return "<?xml version=\"1.0\"?><p:sld " + kNs + " xmlns:p14=\"urn:p14\" xmlns:p159=\"urn:p159\"><p:cSld><p:spTree>" +
           textShape("T") + "</p:spTree></p:cSld>" + afterTree + "</p:sld>";
  };
  // Both branches hold a transition, the choice first. An unknown effect in the choice must not
  // end the search, or prism would hide the fade of the fallback.
  auto alt = [](const std::string& choice, const std::string& fallback) {
    return "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:transition spd=\"slow\">" + choice +
           "</p:transition></mc:Choice><mc:Fallback><p:transition spd=\"slow\">" + fallback +
           "</p:transition></mc:Fallback></mc:AlternateContent>";
  };
  struct Case {
    std::string xml, want;
  } cases[] = {
      {"", ""},
      {"<p:transition/>", ""},
      {"<p:transition spd=\"med\"><p:fade thruBlk=\"1\"/></p:transition>", "fade"},
      {"<p:transition><p:push dir=\"u\"/><p:wipe/></p:transition>", "push"},
      {"<p:transition><p:randomBar/></p:transition>", ""},
      {"<p:transition><p:sndAc><p:stSnd><p:snd r:embed=\"rId9\"/></p:stSnd></p:sndAc></p:transition>", ""},
      {alt("<p14:prism/>", "<p:fade/>"), "fade"},         // a newer effect not in the list: the fallback's
      {alt("<p159:morph option=\"byObject\"/>", "<p:fade/>"), "morph"},  // morph offered first wins
      {"<p:timing><p:tnLst><p:par><p:cTn><p:childTnLst><p:cut/></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>", ""},
  };
  for (const auto& c : cases) {
    auto data = slideData(slides({slide(c.xml)}));
    ASSERT_EQ(data.size(), 1u);
    // The key has to be there even without an effect: null would not equal the empty string.
    EXPECT_EQ(data[0]["transition"], c.want) << c.xml;
  }
}

}  // namespace
