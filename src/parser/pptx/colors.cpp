/*
 * Resolves colour names and elements to hexadecimal digits and does the arithmetic on them.
 * readColorElement finds the base colour, gathers the transforms from the children and hands both
 * to applyColorTransforms, which goes to HSL, changes the lightness and comes back. shadeHex,
 * tintHex and mixHex work on RGB channels from hexRGB instead. Both routes end in roundHalfUp and
 * hex3, so they round and clamp alike.
 */
#include "parser/pptx/colors.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/ascii.h"

namespace quillmere::parser::pptx {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(base::asciiLower(c));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Clamping keeps each channel at two digits, so six digits and the terminator fit the buffer.
std::string hex3(int r, int g, int b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
  return buf;
}

// The integer part of v + 0.5 as a channel: sums past 0..255 (or not a
// number) are held inside it first.
int roundHalfUp(double v) {
  // The negated test catches NaN as well as negatives; converting NaN or an oversized double to
  // int would be undefined. 127.5 becomes 128.
  if (!(v >= 0)) return 0;
  return v >= 255 ? 255 : static_cast<int>(v + 0.5);
}

// A whole number of thousandths of a percent: digits alone, or (signed)
// with a sign in front.
std::optional<long long> percentValue(std::string_view s, bool allowSign) {
  bool negative = false;
  if (allowSign && !s.empty() && (s.front() == '-' || s.front() == '+')) negative = s.front() == '-', s.remove_prefix(1);
  // Twelve digits stay far inside long long, so the loop needs no overflow check. A lone sign has
  // left `s` empty by now and is refused too.
  if (s.empty() || s.size() > 12) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

}  // namespace

const ClrMap& defaultClrMap() {
  static const ClrMap kMap = {
      {"bg1", "lt1"},         {"tx1", "dk1"},         {"bg2", "lt2"},         {"tx2", "dk2"},
      {"accent1", "accent1"}, {"accent2", "accent2"}, {"accent3", "accent3"}, {"accent4", "accent4"},
      {"accent5", "accent5"}, {"accent6", "accent6"}, {"hlink", "hlink"},     {"folHlink", "folHlink"},
      {"phClr", "phClr"}};
  return kMap;
}

std::string_view paletteColor(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kPalette[] = {
      {"dk1", "000000"},     {"tx1", "000000"},     {"lt1", "FFFFFF"},     {"bg1", "FFFFFF"},
      {"dk2", "44546A"},     {"tx2", "44546A"},     {"lt2", "E7E6E6"},     {"bg2", "E7E6E6"},
      {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
      {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"}};
  for (const auto& [n, c] : kPalette)
    if (n == name) return c;
  return {};
}

// The map is applied once, not followed from name to name. With the default map "bg1" becomes
// "lt1", then the theme's value for lt1, or FFFFFF if that is missing or empty. Without a map
// "bg1" itself is looked up, which is why the palette lists the mapped names too.
std::string resolveScheme(const ThemeScheme& scheme, const ClrMap* map, std::string_view name) {
  std::string key(name);
  if (map)
    if (auto it = map->find(key); it != map->end()) key = it->second;
  if (auto it = scheme.find(key); it != scheme.end() && !it->second.empty()) return it->second;
  return std::string(paletteColor(key));
}

std::string sysColorHex(const xml::Token& sysClr) {
  std::string_view last = sysClr.attr("lastClr");
  if (!last.empty()) return base::toUpperAscii(last);
  return sysClr.attr("val") == "window" ? "FFFFFF" : "000000";
}

std::string_view stripHash(std::string_view colour) {
  if (!colour.empty() && colour.front() == '#') colour.remove_prefix(1);
  return colour;
}

std::string hashColor(std::string_view hex) {
  hex = stripHash(hex);
  std::string out;
  out.reserve(hex.size() + 1);
  out += '#';
  for (char c : hex) out += static_cast<char>(base::asciiUpper(c));
  return out;
}

bool isColorElement(std::string_view local) {
  return local == "srgbClr" || local == "schemeClr" || local == "sysClr" || local == "prstClr";
}

std::string readColorElement(xml::Tokenizer& tz, xml::Token& tok, const ThemeScheme& scheme, const ClrMap* map) {
  std::string colour;
  // The base colour has to be taken before the loop, which overwrites `tok` with the child tokens.
  if (tok.local == "srgbClr") colour = base::toUpperAscii(tok.attr("val"));
  else if (tok.local == "schemeClr") colour = resolveScheme(scheme, map, tok.attr("val"));
  else if (tok.local == "sysClr") colour = sysColorHex(tok);
  else if (tok.local == "prstClr") colour = resolveScheme(scheme, nullptr, tok.attr("val"));

  // The last value of each transform among the children, as a factor.
  double lumMod = 0, lumOff = 0, shade = 0, tint = 0;
  const size_t depth = tz.depth();
  while (tz.next(tok)) {
    // Only the element's own end tag takes the depth below the recorded one. Direct children start
    // at depth + 1, so anything nested deeper is passed over.
    if (tok.kind == xml::TokenKind::EndElement && tz.depth() < depth) break;
    if (tok.kind != xml::TokenKind::StartElement || tz.depth() != depth + 1) continue;
    const bool mod = tok.local == "lumMod";
    double* field = mod ? &lumMod : tok.local == "lumOff" ? &lumOff : tok.local == "shade" ? &shade
                                  : tok.local == "tint"   ? &tint   : nullptr;
    if (!field) continue;
    // "75000" becomes 0.75. Only lumMod refuses a sign. A value that does not parse leaves the
    // earlier one in place, and 0 stands for no transform.
    if (auto v = percentValue(tok.attr("val"), !mod)) *field = static_cast<double>(*v) / 100000;
  }

  std::string_view bare = stripHash(colour);
  // Without a base colour the transforms have nothing to work on, so the result is empty whatever
  // they say.
  if (bare.empty()) return {};
  if (lumMod > 0 || lumOff > 0 || shade > 0 || tint > 0)
    return hashColor(applyColorTransforms(bare, lumMod, lumOff, shade, tint));
  return hashColor(bare);
}

std::optional<Hsl> hexToHsl(std::string_view colour) {
  std::string_view s = stripHash(colour);
  std::string six;
  if (s.size() == 3) {
    // "F80" becomes "FF8800".
    for (char c : s) six += std::string(2, c);
  } else if (s.size() == 6) {
    six = s;
  } else {
    return std::nullopt;
  }
  int ch[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit(six[2 * i]), lo = hexDigit(six[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    ch[i] = hi * 16 + lo;
  }
  const double r = ch[0] / 255.0, g = ch[1] / 255.0, b = ch[2] / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl out;
  out.l = (mx + mn) / 2;
  // Greys keep hue and saturation 0; going on would divide by d = 0.
  if (mx == mn) return out;
  const double d = mx - mn;
  // 4472C4 has channels 68, 114 and 196: l = 264/510, about 0.518, so the first form applies and s
  // = 128/246, about 0.520.
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  double h;
  // Hue is counted in sixths of the circle from the strongest channel. The 6 added when green is
  // below blue keeps it from going negative. For 4472C4 blue leads: 4 + (68 - 114)/128 = 3.64, and
  // h is about 0.607.
  if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g) h = 2 + (b - r) / d;
  else h = 4 + (r - g) / d;
  out.h = h / 6;
  return out;
}

std::string hslToHex(double h, double s, double l) {
  h = std::clamp(h, 0.0, 1.0), s = std::clamp(s, 0.0, 1.0), l = std::clamp(l, 0.0, 1.0);
  double rgb[3];
  if (s == 0) {
    rgb[0] = rgb[1] = rgb[2] = l;
  } else {
    // q is the highest channel value and p the lowest, with l midway between them; f places each
    // channel by its hue, shifted a third of the circle.
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto f = [&](double t) {
      // One wrap is enough, since h is within 0..1 and the shift is at most 1/3.
      if (t < 0) t += 1;
      if (t > 1) t -= 1;
      if (t < 1.0 / 6) return p + (q - p) * 6 * t;
      if (t < 1.0 / 2) return q;
      if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
      return p;
    };
    rgb[0] = f(h + 1.0 / 3), rgb[1] = f(h), rgb[2] = f(h - 1.0 / 3);
  }
  int c[3];
  for (int i = 0; i < 3; ++i) c[i] = roundHalfUp(std::clamp(rgb[i], 0.0, 1.0) * 255);
  return hex3(c[0], c[1], c[2]);
}

std::string applyColorTransforms(std::string_view colour, double lumMod, double lumOff, double shade, double tint) {
  auto hsl = hexToHsl(colour);
  if (!hsl) return std::string(stripHash(colour));
  double l = hsl->l;
  // The order changes the result: l = 0.5 with lumMod 0.75 and lumOff 0.25 gives 0.375 + 0.25 =
  // 0.625, while adding first would give 0.5625. A sum past 1 is held at 1 by hslToHex.
  if (shade > 0) l = l * shade;
  if (tint > 0) l = l + (1 - l) * tint;
  if (lumMod > 0) l = l * lumMod;
  if (lumOff > 0) l = l + lumOff;
  return hslToHex(hsl->h, hsl->s, l);
}

Rgb hexRGB(std::string_view colour) {
  std::string_view s = stripHash(colour);
  if (s.size() != 6) return {};
  auto pair = [&](size_t i) {
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
  };
  return {pair(0), pair(2), pair(4)};
}

std::string shadeHex(std::string_view colour, double f) {
  Rgb c = hexRGB(colour);
  // A factor above 1 brightens until the channel is full: 200 x 1.5 = 300 is held at 255.
  auto ch = [&](int v) { return roundHalfUp(v * f); };
  return hex3(ch(c.r), ch(c.g), ch(c.b));
}

std::string tintHex(std::string_view colour, double f) {
  Rgb c = hexRGB(colour);
  // A channel of 100 with f = 0.4 moves 0.4 of the way to 255: 100 + 62 = 162.
  auto ch = [&](int v) { return roundHalfUp(v + (255 - v) * f); };
  return hex3(ch(c.r), ch(c.g), ch(c.b));
}

std::string mixHex(std::string_view a, std::string_view b, double x) {
  // 0 gives `a` and 1 gives `b`; the clamp stops the mix from running past either.
  x = std::clamp(x, 0.0, 1.0);
  Rgb p = hexRGB(a), q = hexRGB(b);
  auto ch = [&](int u, int v) { return roundHalfUp(u + (v - u) * x); };
  return hex3(ch(p.r, q.r), ch(p.g, q.g), ch(p.b, q.b));
}

}  // namespace quillmere::parser::pptx
