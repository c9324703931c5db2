// The presentation reader's colour model: scheme names through the master's
// colour map and the theme, system and preset colours, the lightness changes
// a colour element carries, and the small RGB sums of background styles.
//
// Inside the reader colours travel as six upper-case hexadecimal digits
// without "#"; what reaches slide JSON is "#RRGGBB". Empty means no colour.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {

// Scheme colour name ("dk1", "accent1", ...) -> six hexadecimal digits.
using ThemeScheme = std::map<std::string, std::string>;
// A master's colour map: scheme name -> scheme name ("bg1" -> "lt1").
using ClrMap = std::map<std::string, std::string>;

// bg1 -> lt1, tx1 -> dk1, bg2 -> lt2, tx2 -> dk2; the accents, hlink,
// folHlink and phClr to themselves.
const ClrMap& defaultClrMap();
// The colour a name has when the theme lacks it ("" for names it does not
// know, phClr among them).
std::string_view paletteColor(std::string_view name);

// The name through the colour map (when given and holding it), then the
// scheme's value, then the palette's.
std::string resolveScheme(const ThemeScheme& scheme, const ClrMap* map, std::string_view name);
// sysClr: its lastClr when written; else white for "window", black otherwise.
std::string sysColorHex(const xml::Token& sysClr);

// "#" and the digits in upper case (a leading "#" of the input dropped).
std::string hashColor(std::string_view hex);
std::string_view stripHash(std::string_view colour);

bool isColorElement(std::string_view local);  // srgbClr, schemeClr, sysClr, prstClr
// Right after the start tag of a colour element: its colour as "#RRGGBB"
// with its lumMod, lumOff, shade and tint applied, or "" for none. Consumes
// the element through its end tag; `tok` is reused for the tokens read.
std::string readColorElement(xml::Tokenizer& tz, xml::Token& tok, const ThemeScheme& scheme, const ClrMap* map);

struct Hsl {
  double h = 0, s = 0, l = 0;  // each 0..1
};
// Six hexadecimal digits, or three each meaning a doubled digit, with or
// without "#"; nullopt for anything else.
std::optional<Hsl> hexToHsl(std::string_view colour);
// Upper-case, no "#"; the values are clamped to 0..1.
std::string hslToHex(double h, double s, double l);
// Changes the lightness only, in the order shade, tint, lumMod, lumOff, each
// when its factor is above 0. A colour that does not read comes back as it
// was (without "#").
std::string applyColorTransforms(std::string_view colour, double lumMod, double lumOff, double shade, double tint);

struct Rgb {
  int r = 0, g = 0, b = 0;
};
// The channels of six digits (a leading "#" ignored); 0, 0, 0 for another
// length, 0 for a pair that is not hexadecimal.
Rgb hexRGB(std::string_view colour);
// Channel sums in RGB for the theme's background styles (upper case, no "#"):
// c x f; c + (255 - c) x f; a + (b - a) x x with x clamped to 0..1.
std::string shadeHex(std::string_view colour, double f);
std::string tintHex(std::string_view colour, double f);
std::string mixHex(std::string_view a, std::string_view b, double x);

}  // namespace quillmere::parser::pptx
