// The colour model: colour elements through the colour map, the theme and
// the palette, their lightness changes, and the HSL and RGB sums.
#include <gtest/gtest.h>

#include <string>

#include "parser/pptx/colors.h"
#include "xml/tokenizer.h"

namespace pptx = quillmere::parser::pptx;
namespace xml = quillmere::xml;

namespace {

// Reads the first element of `inner` (inside a root that follows it with
// <after/>) as a colour, and checks the element was consumed whole.
std::string colourOf(const std::string& inner, const pptx::ThemeScheme& scheme, const pptx::ClrMap* map) {
  std::string doc = "<root xmlns:a=\"urn:a\">" + inner + "<after/></root>";
  xml::Tokenizer tz(doc);
  xml::Token tok;
  tz.next(tok);  // root
  while (tz.next(tok) && tok.kind != xml::TokenKind::StartElement) {
  }
  std::string got = pptx::readColorElement(tz, tok, scheme, map);
  while (tz.next(tok) && tok.kind != xml::TokenKind::StartElement) {
  }
  EXPECT_TRUE(tok.isStart("after")) << inner << " was not read through its end";
  return got;
}

TEST(PptxColors, ReadColorElement) {
  const pptx::ThemeScheme theme = {{"lt1", "FAFAFA"}, {"dk1", "101010"}, {"accent1", "4472C4"}, {"accent2", ""}};
  const pptx::ClrMap swapped = {{"bg1", "dk1"}, {"tx1", "lt1"}};
  const pptx::ClrMap& def = pptx::defaultClrMap();
  struct Case {
    std::string xml;
    const pptx::ThemeScheme* scheme;
    const pptx::ClrMap* map;
    std::string want;
  } cases[] = {
      {"<a:srgbClr val=\"1f3b73\"/>", &theme, &def, "#1F3B73"},
      {"<a:schemeClr val=\"bg1\"/>", &theme, &def, "#FAFAFA"},       // bg1 -> lt1 -> the theme's
      {"<a:schemeClr val=\"bg1\"/>", &theme, &swapped, "#101010"},   // the master maps bg1 to dk1
      {"<a:schemeClr val=\"tx1\"/>", &theme, &swapped, "#FAFAFA"},
      {"<a:schemeClr val=\"bg1\"/>", nullptr, &swapped, "#000000"},  // no dk1 in the theme: the palette
      {"<a:schemeClr val=\"accent2\"/>", &theme, &def, "#ED7D31"},   // empty in the theme: the palette
      {"<a:schemeClr val=\"phClr\"/>", &theme, &def, ""},
      {"<a:schemeClr val=\"nosuch\"/>", &theme, &def, ""},
      {"<a:sysClr val=\"windowText\" lastClr=\"1a2b3c\"/>", &theme, &def, "#1A2B3C"},
      {"<a:sysClr val=\"window\"/>", &theme, &def, "#FFFFFF"},
      {"<a:sysClr val=\"windowText\"/>", &theme, &def, "#000000"},
      {"<a:sysClr val=\"window\" lastClr=\"\"/>", &theme, &def, "#FFFFFF"},
      {"<a:prstClr val=\"black\"/>", &theme, &def, ""},              // preset names give no colour
      {"<a:prstClr val=\"accent1\"/>", &theme, &swapped, "#4472C4"},
      {"<a:prstClr val=\"bg1\"/>", &theme, &swapped, "#FFFFFF"},     // not through the colour map
      {"<a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/>", &theme, &def, ""},
      {"<a:srgbClr val=\"\"><a:lumMod val=\"50000\"/></a:srgbClr>", &theme, &def, ""},
      // Lightness changes.
      {"<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>", &theme, &def, "#2F5597"},
      {"<a:schemeClr val=\"accent1\"><a:lumMod val=\"20000\"/><a:lumOff val=\"80000\"/></a:schemeClr>", &theme, &def,
       "#DAE3F3"},
      {"<a:srgbClr val=\"4472C4\"><a:alpha val=\"50000\"/><a:lumMod val=\"60000\"/><a:lumMod val=\"75000\"/></a:srgbClr>",
       &theme, &def, "#2F5597"},                                     // the last value counts; alpha is ignored
      {"<a:srgbClr val=\"4472C4\"><a:lumMod val=\"75%\"/></a:srgbClr>", &theme, &def, "#4472C4"},   // digits only
      {"<a:srgbClr val=\"4472C4\"><a:lumOff val=\"-20000\"/></a:srgbClr>", &theme, &def, "#4472C4"},  // not applied
      {"<a:srgbClr val=\"808080\"><a:shade val=\"50000\"/></a:srgbClr>", &theme, &def, "#404040"},
      {"<a:srgbClr val=\"808080\"><a:tint val=\"50000\"/></a:srgbClr>", &theme, &def, "#C0C0C0"},
      {"<a:srgbClr val=\"zz\"><a:tint val=\"50000\"/></a:srgbClr>", &theme, &def, "#ZZ"},  // unreadable: as written
      {"<a:srgbClr val=\"FF0000\"><a:hueOff val=\"600000\"/><a:satMod val=\"10\"/></a:srgbClr>", &theme, &def, "#FF0000"},
      // Children of children are not the colour's own transforms.
      {"<a:srgbClr val=\"808080\"><a:x><a:shade val=\"50000\"/></a:x></a:srgbClr>", &theme, &def, "#808080"},
  };
  const pptx::ThemeScheme none;
  for (const auto& c : cases) EXPECT_EQ(colourOf(c.xml, c.scheme ? *c.scheme : none, c.map), c.want) << c.xml;
}

TEST(PptxColors, HslEdgeValues) {
  struct Case {
    std::string hex;
    double h, s, l;
  } cases[] = {
      {"000000", 0, 0, 0},      {"FFFFFF", 0, 0, 1},     {"#808080", 0, 0, 128 / 255.0},
      {"FF0000", 0, 1, 0.5},    {"00FF00", 1 / 3.0, 1, 0.5}, {"0000FF", 2 / 3.0, 1, 0.5},
      {"FF00FF", 5 / 6.0, 1, 0.5},  // g < b: the hue wraps
      {"f00", 0, 1, 0.5},       {"#0F0", 1 / 3.0, 1, 0.5},
  };
  for (const auto& c : cases) {
    auto hsl = pptx::hexToHsl(c.hex);
    ASSERT_TRUE(hsl) << c.hex;
    EXPECT_NEAR(hsl->h, c.h, 1e-9) << c.hex;
    EXPECT_NEAR(hsl->s, c.s, 1e-9) << c.hex;
    EXPECT_NEAR(hsl->l, c.l, 1e-9) << c.hex;
  }
  for (const char* bad : {"", "#", "12345", "1234567", "GG0000", "#12"}) EXPECT_FALSE(pptx::hexToHsl(bad)) << bad;

  EXPECT_EQ(pptx::hslToHex(0, 0, 0), "000000");
  EXPECT_EQ(pptx::hslToHex(0, 0, 1), "FFFFFF");
  EXPECT_EQ(pptx::hslToHex(0, 1, 0.5), "FF0000");
  EXPECT_EQ(pptx::hslToHex(1 / 3.0, 1, 0.5), "00FF00");
  EXPECT_EQ(pptx::hslToHex(2 / 3.0, 1, 0.5), "0000FF");
  EXPECT_EQ(pptx::hslToHex(0, 0, 0.5), "808080");            // 127.5 + 0.5
  EXPECT_EQ(pptx::hslToHex(-3, 7, 2), "FFFFFF");             // clamped
  EXPECT_EQ(pptx::hslToHex(1, 1, 0.25), pptx::hslToHex(0, 1, 0.25));  // hue 1 is hue 0
  // Round trips of written colours.
  for (const char* hex : {"4472C4", "ED7D31", "A5A5A5", "FFC000", "5B9BD5", "70AD47", "1F3B73"}) {
    auto hsl = pptx::hexToHsl(hex);
    ASSERT_TRUE(hsl);
    EXPECT_EQ(pptx::hslToHex(hsl->h, hsl->s, hsl->l), hex);
  }
  EXPECT_EQ(pptx::applyColorTransforms("#nothex", 0.5, 0, 0, 0), "nothex");
  EXPECT_EQ(pptx::applyColorTransforms("FF0000", 0, 0, 0.5, 0.5), "FF4040");  // L 0.5 -> 0.25 -> 0.625
}

TEST(PptxColors, RgbSums) {
  EXPECT_EQ(pptx::hexRGB("#1F3B73").r, 0x1F);
  EXPECT_EQ(pptx::hexRGB("1F3B73").b, 0x73);
  EXPECT_EQ(pptx::hexRGB("FFF").r, 0);       // only six digits
  EXPECT_EQ(pptx::hexRGB("ZZ8080").r, 0);    // a pair that is not hexadecimal
  EXPECT_EQ(pptx::hexRGB("ZZ8080").g, 0x80);
  EXPECT_EQ(pptx::shadeHex("FF8000", 0.5), "804000");
  EXPECT_EQ(pptx::tintHex("FF8000", 0.5), "FFC080");
  EXPECT_EQ(pptx::shadeHex("FF8000", 1e300), "FFFF00");  // held inside a channel
  EXPECT_EQ(pptx::mixHex("000000", "FFFFFF", 0.25), "404040");
  EXPECT_EQ(pptx::mixHex("000000", "FFFFFF", -1), "000000");
  EXPECT_EQ(pptx::mixHex("000000", "FFFFFF", 9), "FFFFFF");
  EXPECT_EQ(pptx::hashColor("#ab12cd"), "#AB12CD");
}

}  // namespace
