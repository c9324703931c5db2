// Colours of a cell format from the package's own style sheet and theme: theme
// indexes through the theme's colour scheme with the tint applied to the HSL
// lightness, legacy indexes through the default 64-colour palette.
//
// The style sheet is read strictly here (well-formed XML, numeric attributes
// that are numbers): a part that breaks those rules gives no colours at all,
// while the module's lenient reading (styles.h) still gives fonts and formats.
// One context per read; nothing is shared between reads.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/xlsx/palette.h"

#include "parser/xlsx/package.h"
#include "parser/xlsx/styles.h"

namespace quillmere::parser::xlsx {

struct StyleXf {
  std::optional<int64_t> fillId, fontId, borderId;
};
struct StylePatternFillEl {
  std::string patternType;
  std::optional<ColorSpec> fgColor, bgColor;
};
struct StyleFill {
  std::optional<StylePatternFillEl> patternFill;
};
struct StyleFont {
  std::optional<ColorSpec> color;
};
struct StyleBorderSide {
  std::string style;
  std::optional<ColorSpec> color;
};
struct StyleBorder {
  std::optional<StyleBorderSide> left, right, top, bottom;
};
struct StyleSheetXML {
  std::vector<StyleXf> cellXfs;
  std::vector<StyleFill> fills;
  std::vector<StyleFont> fonts;
  std::vector<StyleBorder> borders;
};
using ThemeColors = std::map<std::string, std::string, std::less<>>;

struct StyleContext {
  std::optional<StyleSheetXML> styles;
  std::optional<ThemeColors> theme;
};

// Reads the style sheet and the theme of the package (the parts named, by
// default the usual ones). Never fails: what cannot be read is absent.
StyleContext loadStyleCaches(Package& package, std::string_view stylesPart = "xl/styles.xml",
                             std::string_view themePart = "xl/theme/theme1.xml");
StyleContext loadStyleCaches(std::string_view packageBytes);
void clearStyleCaches(StyleContext& ctx);

std::optional<StyleSheetXML> parseStylesXML(std::string_view xml);
std::optional<ThemeColors> parseThemeXML(std::string_view xml);

std::optional<std::string> fillRGBFromStyles(const StyleContext& ctx, int64_t xfIndex);
std::optional<std::string> styleFontColor(const StyleContext& ctx, int64_t xfIndex);
std::optional<std::string> styleBorderColor(const StyleContext& ctx, int64_t xfIndex);
std::optional<std::string> resolveStyleColor(const ColorSpec* color, const ThemeColors* theme);

// "#RRGGBB" from "RRGGBB", "#RRGGBB", "0xRRGGBB", "AARRGGBB" or ten digits
// (the last six taken); hexadecimal digits only.
std::optional<std::string> normalizeColor(std::string_view text);
// Six hexadecimal digits (without "#") with the tint applied to the lightness.
std::string applyTint(std::string_view hex, double tint);
struct Hsl {
  double h = 0, s = 0, l = 0;
};
std::optional<Hsl> hexToHsl(std::string_view hex);
std::string hslToHex(double h, double s, double l);
std::string fmtRGB(int r, int g, int b);

}  // namespace quillmere::parser::xlsx
