// The theme's colour schemes, the master's colour map and text styles, the
// background styles of the theme with the brightness of its pictures, and
// the background chain slide -> layout -> master.
#include <gtest/gtest.h>

#include "base/files.h"
#include "helpers.h"
#include "parser/pptx/theme.h"

namespace pptx = quillmere::parser::pptx;
using namespace pptxtest;
using nlohmann::json;

namespace {

std::string fixtureBytes(const std::string& name) {
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/pptx/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

const std::string kScheme =
    "<a:clrScheme name=\"Harbour\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"111111\"/></a:dk1>"
    "<a:lt1><a:sysClr val=\"window\"/></a:lt1><a:dk2><a:srgbClr val=\"1f3b73\"/></a:dk2>"
    "<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2><a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink></a:clrScheme>";

// The background styles: solid, a gradient of the placeholder colour, a
// duotone picture (shade 40 % to tint 90 % of it), and a gradient of its own.
const std::string kBgStyles =
    "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"40000\"/></a:schemeClr></a:gs>"
    "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"50000\"/></a:schemeClr></a:gs></a:gsLst></a:gradFill>"
    "<a:blipFill><a:blip r:embed=\"rId1\"><a:duotone><a:schemeClr val=\"phClr\"><a:shade val=\"40000\"/></a:schemeClr>"
    "<a:schemeClr val=\"phClr\"><a:tint val=\"90000\"/><a:satMod val=\"120000\"/></a:schemeClr></a:duotone></a:blip>"
    "<a:stretch><a:fillRect/></a:stretch></a:blipFill></a:bgFillStyleLst>";

std::string themeXml(const std::string& inner) {
  return "<?xml version=\"1.0\"?><a:theme " + kNs + " name=\"T\"><a:themeElements>" + inner +
         "</a:themeElements></a:theme>";
}

std::string themeRels(const std::string& target) {
  return relsXml({{"rId1", "image", target}});
}

TEST(PptxTheme, ColourSchemes) {
  pptx::ThemeScheme s = pptx::parseThemeScheme(themeXml(kScheme));
  EXPECT_EQ(s, (pptx::ThemeScheme{{"dk1", "111111"}, {"lt1", "FFFFFF"}, {"dk2", "1F3B73"}, {"lt2", "EEECE1"},
                                  {"accent1", "4472C4"}, {"accent2", "C0504D"}, {"hlink", "0000FF"}}));

  // A later scheme overrides the names it sets; the rest stay.
  std::string extra = "<a:extraClrSchemeLst><a:extraClrScheme><a:clrScheme name=\"Alt\"><a:accent1>"
                      "<a:srgbClr val=\"00B050\"/></a:accent1><a:accent3><a:srgbClr val=\"7030A0\"/></a:accent3>"
                      "</a:clrScheme></a:extraClrScheme></a:extraClrSchemeLst>";
  pptx::ThemeScheme two = pptx::parseThemeScheme(themeXml(kScheme) + extra);
  EXPECT_EQ(two["accent1"], "00B050");
  EXPECT_EQ(two["accent3"], "7030A0");
  EXPECT_EQ(two["dk2"], "1F3B73");

  // Colours of deeper elements, or of names not in the scheme, are not read.
  pptx::ThemeScheme odd = pptx::parseThemeScheme(themeXml(
      "<a:clrScheme><a:accent4><a:x><a:srgbClr val=\"123456\"/></a:x></a:accent4>"
      "<a:accent7><a:srgbClr val=\"654321\"/></a:accent7><a:srgbClr val=\"ABCDEF\"/></a:clrScheme>"
      "<a:fmtScheme><a:accent5><a:srgbClr val=\"FFFFFF\"/></a:accent5></a:fmtScheme>"));
  EXPECT_TRUE(odd.empty());

  // A theme cut off inside its scheme keeps the colours read so far.
  std::string whole = themeXml(kScheme);
  std::string cut = whole.substr(0, whole.find("<a:accent2>") + 14);
  pptx::ThemeScheme partial = pptx::parseThemeScheme(cut);
  EXPECT_EQ(partial.size(), 5u);
  EXPECT_EQ(partial["accent1"], "4472C4");
}

TEST(PptxTheme, MasterExtras) {
  auto master = [](const std::string& body) {
    std::string x = slideXml("", "sldMaster");
    return x.insert(x.rfind("</p:sldMaster>"), body);
  };
  // The title style's level 1 sets 44 pt bold; the body style's level 1 sets
  // no run defaults (so it stores none, not the title's); other's has a
  // colour, and a scheme colour is not read here.
  std::string styles =
      "<p:clrMap bg1=\"dk1\" tx1=\"lt1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" hlink=\"hlink\"/>"
      "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"4400\" b=\"1\" kern=\"1200\">"
      "<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle>"
      "<p:bodyStyle><a:lvl1pPr marL=\"228600\"><a:spcBef><a:spcPts val=\"1000\"/></a:spcBef></a:lvl1pPr>"
      "<a:lvl2pPr><a:defRPr sz=\"2000\"/></a:lvl2pPr></p:bodyStyle>"
      "<p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1850\" i=\"true\"><a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/>"
      "</a:solidFill></a:ln><a:solidFill><a:srgbClr val=\"1f3b73\"/></a:solidFill></a:defRPr></a:lvl1pPr>"
      "</p:otherStyle></p:txStyles>";
  pptx::MasterExtras e = pptx::parseMasterExtras(master(styles));
  ASSERT_EQ(e.txStyles.count("title"), 1u);
  EXPECT_EQ(e.txStyles["title"].sizePt, 44);
  EXPECT_TRUE(e.txStyles["title"].bold);
  EXPECT_EQ(e.txStyles["title"].color, "");
  EXPECT_EQ(e.txStyles.count("body"), 0u);
  EXPECT_EQ(e.txStyles["other"].sizePt, 18);
  EXPECT_TRUE(e.txStyles["other"].italic);
  EXPECT_EQ(e.txStyles["other"].color, "#1F3B73");  // the last colour met: the fill after the outline
  EXPECT_EQ(e.clrMap["bg1"], "dk1");
  EXPECT_EQ(e.clrMap["tx1"], "lt1");
  EXPECT_EQ(e.clrMap["folHlink"], "folHlink");  // kept from the default map
  EXPECT_EQ(e.clrMap.size(), 13u);

  // Level-1 properties of the master's own shapes are not styles.
  pptx::MasterExtras shapes = pptx::parseMasterExtras(slideXml(
      shape("<a:lstStyle><a:lvl1pPr><a:defRPr sz=\"9900\"/></a:lvl1pPr></a:lstStyle>" + para(run("x"))), "sldMaster"));
  EXPECT_TRUE(shapes.txStyles.empty());
  EXPECT_EQ(shapes.clrMap, pptx::defaultClrMap());
}

// One package with the theme (its picture `picture`, named `pictureName`),
// for the functions that read parts.
struct ThemePackage {
  std::string bytes;
  std::optional<pptx::Package> pkg;
  pptx::Theme theme;

  ThemePackage(const std::string& pictureName, const std::string& picture, Entries more = {}) {
    Entries e{{"ppt/theme/theme1.xml", themeXml(kScheme + "<a:fmtScheme name=\"F\">" + kBgStyles + "</a:fmtScheme>")},
              {"ppt/theme/theme2.xml", themeXml("<a:clrScheme><a:dk2><a:srgbClr val=\"000001\"/></a:dk2></a:clrScheme>")}};
    if (!pictureName.empty()) {
      e.emplace_back("ppt/theme/_rels/theme1.xml.rels", themeRels("../media/" + pictureName));
      e.emplace_back("ppt/media/" + pictureName, picture);
    }
    e.insert(e.end(), more.begin(), more.end());
    bytes = zipOf(e);
    auto opened = pptx::Package::open(bytes);
    EXPECT_TRUE(opened.ok());
    pkg.emplace(std::move(*opened));
    theme = pptx::loadTheme(*pkg);
  }
};

TEST(PptxTheme, BackgroundReferences) {
  ThemePackage black("bg.jpeg", fixtureBytes("black.jpg"));
  EXPECT_EQ(black.theme.path, "ppt/theme/theme1.xml");  // the first by name
  EXPECT_EQ(black.theme.scheme["dk2"], "1F3B73");

  EXPECT_EQ(pptx::themeBgFillAt(themeXml(kBgStyles), 1001), (pptx::BgFillInfo{"solid", "", ""}));
  EXPECT_EQ(pptx::themeBgFillAt(themeXml(kBgStyles), 1002), (pptx::BgFillInfo{"grad", "PH", ""}));
  EXPECT_EQ(pptx::themeBgFillAt(themeXml(kBgStyles), 1003),
            (pptx::BgFillInfo{"duotone", "PH:shade:40000", "PH:tint:90000@@rId1"}));
  for (int idx : {0, 1, 3, 1000, 1004}) EXPECT_FALSE(pptx::themeBgFillAt(themeXml(kBgStyles), idx)) << idx;

  // The reference's colour 336699: a dark picture gives the first duotone
  // colour (shade 40 %), a bright one the second (tint 90 %), a PNG (not
  // read) the middle of the two.
  const std::string shade = pptx::shadeHex("336699", 0.4), tint = pptx::tintHex("336699", 0.9);
  ThemePackage white("bg.jpeg", fixtureBytes("white.jpg"));
  ThemePackage png("bg.png", "\x89PNG\r\n\x1a\n");
  ThemePackage none("", "");
  struct Case {
    ThemePackage* pkg;
    int64_t idx;
    std::string want;
  } cases[] = {
      {&black, 1001, "#336699"},
      {&black, 1002, "#336699"},
      {&black, 1003, "#" + shade},
      {&white, 1003, "#" + tint},
      {&png, 1003, "#" + pptx::mixHex(shade, tint, 0.5)},
      {&none, 1003, "#" + pptx::mixHex(shade, tint, 0.5)},  // no picture at all
      {&black, 0, "#336699"},
      {&black, 1, "#336699"},
      {&black, 2, "#336699"},
  };
  for (const auto& c : cases) EXPECT_EQ(pptx::resolveBgRef(*c.pkg->pkg, c.pkg->theme, c.idx, "#336699"), c.want) << c.idx;
  EXPECT_EQ(pptx::resolveBgRef(*black.pkg, black.theme, 1003, ""), "");
  EXPECT_EQ(pptx::themeImageLumaByID(*black.pkg, black.theme, "rId1"), 0);
  EXPECT_NEAR(pptx::themeImageLumaByID(*white.pkg, white.theme, "rId1"), 1, 0.01);
  EXPECT_EQ(pptx::themeImageLuma(*png.pkg, png.theme), 0.5);

  // A gradient style with a colour of its own gives that colour.
  std::string own = "<a:bgFillStyleLst><a:noFill/><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:prstClr val=\"red\"/></a:gs>"
                    "<a:gs pos=\"1\"><a:schemeClr val=\"nosuch\"/></a:gs><a:gs pos=\"2\"><a:srgbClr val=\"aa0000\">"
                    "<a:lumMod val=\"50000\"/></a:srgbClr></a:gs></a:gsLst></a:gradFill></a:bgFillStyleLst>";
  EXPECT_EQ(pptx::themeBgFillAt(themeXml(own), 1001), (pptx::BgFillInfo{"grad", "#550000", ""}));
  EXPECT_EQ(pptx::themeBgFillAt(themeXml("<a:bgFillStyleLst><a:pattFill/></a:bgFillStyleLst>"), 1001), std::nullopt);
}

TEST(PptxTheme, PlaceholderVariants) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {"PH", "336699"},
      {"PH:shade:50000", pptx::shadeHex("336699", 0.5)},
      {"PH:tint:25000", pptx::tintHex("336699", 0.25)},
      {"PH:tint:x", "336699"},
      {"#ABCDEF", "ABCDEF"},
      {"ABCDEF", "ABCDEF"},
      {"nonsense", "336699"},
  };
  for (const auto& c : cases) EXPECT_EQ(pptx::resolvePhVariant(c.text, "336699"), c.want) << c.text;
}

TEST(PptxTheme, PictureBrightness) {
  EXPECT_EQ(pptx::imageAvgLuma(fixtureBytes("black.jpg")), 0);
  EXPECT_NEAR(pptx::imageAvgLuma(fixtureBytes("white.jpg")), 1, 0.01);
  EXPECT_EQ(pptx::imageAvgLuma("\x89PNG\r\n\x1a\nrest"), -1);
  EXPECT_EQ(pptx::imageAvgLuma("not a picture"), -1);
  EXPECT_EQ(pptx::imageAvgLuma(""), -1);

  // The same picture claiming 10000 x 10000 pixels in its frame header is not
  // decoded at all.
  std::string big = fixtureBytes("white.jpg");
  size_t sof = big.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  big[sof + 5] = '\x27', big[sof + 6] = '\x10', big[sof + 7] = '\x27', big[sof + 8] = '\x10';
  EXPECT_EQ(pptx::imageAvgLuma(big), -1);
  big[sof + 5] = '\x1F', big[sof + 6] = '\x40', big[sof + 7] = '\x1F', big[sof + 8] = '\x41';  // 8000 x 8001
  EXPECT_EQ(pptx::imageAvgLuma(big), -1);
}

// The slide of a package of one slide with `slideBg` inside its cSld, on a
// layout and a master with their own backgrounds.
json slideWithBgs(const std::string& slideBg, const std::string& layoutBg, const std::string& masterBg,
                  const std::string& clrMap = "") {
  auto withBg = [](const std::string& root, const std::string& bg, const std::string& tail) {
    return "<?xml version=\"1.0\"?><p:" + root + " " + kNs + "><p:cSld>" + bg + "<p:spTree/></p:cSld>" + tail + "</p:" +
           root + ">";
  };
  Entries e{{"ppt/slides/slide1.xml", withBg("sld", slideBg, "")},
            {"ppt/slides/_rels/slide1.xml.rels",
             relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "image", "../media/bg.png"}})},
            {"ppt/media/bg.png", "PNG"},
            {"ppt/slideLayouts/slideLayout1.xml", withBg("sldLayout", layoutBg, "")},
            {"ppt/slideMasters/slideMaster1.xml", withBg("sldMaster", masterBg, clrMap)},
            {"ppt/theme/theme1.xml", themeXml(kScheme + "<a:fmtScheme name=\"F\">" + kBgStyles + "</a:fmtScheme>")},
            {"ppt/theme/_rels/theme1.xml.rels", themeRels("../media/dark.jpeg")},
            {"ppt/media/dark.jpeg", fixtureBytes("black.jpg")}};
  auto data = slideData(e);
  return data.empty() ? json() : data[0];
}

json slideBgOf(const std::string& slideBg, const std::string& layoutBg, const std::string& masterBg,
               const std::string& clrMap = "") {
  return slideWithBgs(slideBg, layoutBg, masterBg, clrMap)["bg"];
}

TEST(PptxTheme, BackgroundChain) {
  auto solid = [](const std::string& colour) {
    return "<p:bg><p:bgPr>" + colour + "<a:effectLst/></p:bgPr></p:bg>";
  };
  auto ref = [](int idx, const std::string& colour) {
    return "<p:bg><p:bgRef idx=\"" + std::to_string(idx) + "\">" + colour + "</p:bgRef></p:bg>";
  };
  const std::string grad = "<p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"accent1\">"
                           "<a:lumMod val=\"75000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"FFFFFF\"/>"
                           "</a:gs></a:gsLst></a:gradFill></p:bgPr></p:bg>";
  const std::string swap = "<p:clrMap bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\"/>";
  const std::string dark = "#" + pptx::shadeHex("4472C4", 0.4);
  struct Case {
    std::string slide, layout, master, clrMap;
    json want;
  } cases[] = {
      // The slide's own: the first colour with its changes, a gradient's first stop.
      {solid("<a:solidFill><a:srgbClr val=\"ff0000\"/></a:solidFill>"), "", "", "", "#FF0000"},
      {grad, "", "", "", "#2F5597"},
      {solid("<a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill>"), "", "", swap, "#111111"},
      // The slide's own reference keeps its colour: the theme's index is
      // followed for layouts and masters only.
      {ref(1003, "<a:schemeClr val=\"accent1\"/>"), "", "", "", "#4472C4"},
      {"<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/></a:blipFill></p:bgPr></p:bg>", "", "", "",
       "url(\"data:image/png;base64,UE5H\")"},
      // Else the layout's: transforms are not applied there, and a reference
      // follows the theme's background styles.
      {"", grad, solid("<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"), "", "#4472C4"},
      {"", ref(1003, "<a:schemeClr val=\"accent1\"/>"), "", "", dark},
      {"", ref(1002, "<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>"), "", "", "#2F5597"},
      {"", ref(0, "<a:srgbClr val=\"abcdef\"/>"), "", "", "#ABCDEF"},
      // Else the master's, read with its own colour map.
      {"", "", solid("<a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill>"), "", "#FFFFFF"},
      {"", "", solid("<a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill>"), swap, "#111111"},
      {"", "", ref(1001, "<a:schemeClr val=\"bg2\"/>"), swap, "#1F3B73"},
      {"", "", solid("<a:solidFill><a:schemeClr val=\"nosuch\"/></a:solidFill>"), "", ""},
      {"", "", "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId9\"/></a:blipFill></p:bgPr></p:bg>", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(slideBgOf(c.slide, c.layout, c.master, c.clrMap), c.want) << c.slide << c.layout << c.master;
}

TEST(PptxTheme, BackgroundGradients) {
  // A gradient background keeps its first colour in bg and its stops (each
  // colour with its changes) and angle beside it, from the part the
  // background comes from.
  auto gradient = [](const std::string& stops, const std::string& shade) {
    return "<p:bg><p:bgPr><a:gradFill rotWithShape=\"1\"><a:gsLst>" + stops + "</a:gsLst>" + shade +
           "</a:gradFill></p:bgPr></p:bg>";
  };
  const std::string three = "<a:gs pos=\"0\"><a:srgbClr val=\"1f3b73\"/></a:gs><a:gs pos=\"35500\"><a:schemeClr "
                            "val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\">"
                            "<a:srgbClr val=\"FFFFFF\"/></a:gs>";
  const json threeStops = json::parse(R"([{"pos":0,"color":"#1F3B73"},{"pos":35.5,"color":"#2F5597"},
                                          {"pos":100,"color":"#FFFFFF"}])");
  const std::string solid = "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></p:bgPr></p:bg>";
  struct Case {
    std::string name, slide, layout, master;
    json want;
  } cases[] = {
      {"the slide's own", gradient(three, "<a:lin ang=\"2700000\" scaled=\"0\"/>"), solid, "",
       {{"angle", 45}, {"stops", threeStops}}},
      {"a fraction of a degree", gradient(three, "<a:lin ang=\"5430000\"/>"), "", "", {{"angle", 90.5}, {"stops", threeStops}}},
      {"a path shading has no angle", gradient(three, "<a:path path=\"circle\"/>"), "", "",
       {{"angle", 0}, {"stops", threeStops}}},
      {"the layout's", "", gradient(three, "<a:lin ang=\"0\"/>"), solid, {{"angle", 0}, {"stops", threeStops}}},
      {"the master's", "", "", gradient(three, "<a:lin ang=\"10800000\"/>"), {{"angle", 180}, {"stops", threeStops}}},
      {"the slide's solid colour hides the layout's gradient", solid, gradient(three, ""), "", nullptr},
      {"one stop is a colour", gradient("<a:gs pos=\"0\"><a:srgbClr val=\"123456\"/></a:gs>", ""), "", "", nullptr},
      {"a theme style gives a colour only", "", "<p:bg><p:bgRef idx=\"1002\"><a:schemeClr val=\"accent1\"/></p:bgRef></p:bg>",
       "", nullptr},
  };
  for (const auto& c : cases) {
    json slide = slideWithBgs(c.slide, c.layout, c.master);
    EXPECT_EQ(slide.value("bgGradient", json()), c.want) << c.name;
    if (c.want.is_object()) EXPECT_EQ(slide["bg"], "#1F3B73") << c.name;
  }
}

}  // namespace
