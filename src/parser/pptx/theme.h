// The package's theme, the first master's colour map and text styles, and
// the background colour of a layout or master, background styles of the
// theme included. Nothing here fails: a missing part, an XML fault or a name
// not known leads to the defaults (no colour, the default colour map, an
// empty style table, 0.5 for the brightness of a picture).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "parser/pptx/colors.h"
#include "parser/pptx/package.h"
#include "parser/pptx/records.h"

namespace quillmere::parser::pptx {

// The theme every colour of one read resolves against.
struct Theme {
  std::string path;  // "" when the package has none
  ThemeScheme scheme;
  std::map<std::string, double> lumas;  // brightness of each picture decoded so far
};

// The smallest part name, byte by byte, under ppt/theme/theme*.xml; "" for none.
std::string findThemePath(const Package& pkg);
// Every clrScheme of the theme in document order, a later one overriding
// the names it sets; a theme cut off keeps the colours read so far.
ThemeScheme parseThemeScheme(std::string_view themeXml);
Theme loadTheme(Package& pkg);

// The master's clrMap over the default map, and the level-1 run defaults of
// its title, body and other styles ("title", "body", "other"). A style whose
// level 1 sets no run defaults stores none.
MasterExtras parseMasterExtras(std::string_view masterXml);

// The background colour of a layout or master part ("#RRGGBB"), or "" when
// it has none that resolves.
std::string parseBgColor(Package& pkg, std::string_view partXml, Theme& theme, const ClrMap& clrMap);

// Right after the start tag of a gradFill: its stops (each with its first
// colour, the colour's changes applied) and the angle of its linear shading;
// consumes the element through its end tag.
Gradient readGradient(xml::Tokenizer& tz, xml::Token& tok, const ThemeScheme& scheme, const ClrMap* map);
// The own background of a layout or master when its fill is a gradient of
// two stops or more (a theme background style is not followed).
std::optional<Gradient> parseBgGradient(std::string_view partXml, const Theme& theme, const ClrMap& clrMap);

// One background style of the theme: kind "solid", "grad" or "duotone" with
// its two texts (placeholder colour texts "PH", "PH:shade:N", "PH:tint:N" or
// colours; the duotone's second text ends with "@@" + the picture's id).
struct BgFillInfo {
  std::string kind, first, second;
  bool operator==(const BgFillInfo&) const = default;
};
// idx 1001.. name the theme's background styles; any other gives none.
std::optional<BgFillInfo> themeBgFillAt(std::string_view themeXml, int64_t idx);
// A background reference's colour ("#RRGGBB" or "") through the style idx
// names: a gradient's own first colour, a duotone picture's two colours
// mixed by the picture's brightness, else the reference's colour.
std::string resolveBgRef(Package& pkg, Theme& theme, int64_t idx, std::string_view colour);
// A placeholder colour text against the reference's colour (no "#").
std::string resolvePhVariant(std::string_view text, std::string_view base);

// Brightness 0..1 of the theme picture with this relationship id, else the
// mean of all its pictures (themeImageLuma), else 0.5.
double themeImageLumaByID(Package& pkg, Theme& theme, std::string_view id);
double themeImageLuma(Package& pkg, Theme& theme);
// The mean brightness of about 32 x 32 samples of a JPEG picture; -1 for any
// other format, a picture that does not decode, or one past kMaxLumaPixels
// (checked from its header, before decoding).
inline constexpr long long kMaxLumaPixels = 64LL * 1000 * 1000;
double imageAvgLuma(std::string_view bytes);

}  // namespace quillmere::parser::pptx
