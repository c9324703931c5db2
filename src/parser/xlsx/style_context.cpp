/*
 * Finds the colour of a cell format's fill, font or border and gives it as "#RRGGBB" text.
 * loadStyleCaches fills a StyleContext from the style sheet and theme parts; the lookups by format
 * then take a position in cellXfs, follow the id stored there to its record and pass the colour
 * element to resolveStyleColor. That function tries the written RGB value, then the theme, then
 * the palette. An empty result means that no colour was found, whether the part, the record or the
 * colour itself is absent.
 */
#include "parser/xlsx/style_context.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/ascii.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {

namespace {

// The position in this array is the theme index a colour element carries; the names are children
// of clrScheme. Light comes before dark in both pairs, so index 0 is lt1 and index 1 is dk1, and
// the order must stay as it is.
constexpr std::string_view kThemeNames[12] = {"lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
                                              "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

bool isHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Number attributes as a strict decoder reads them: surrounding white space
// allowed, an optional sign, the whole text a number; empty reads as 0.
template <class T>
bool strictNumber(std::string_view v, std::optional<T>& out) {
  v = base::trimAscii(v);
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  auto n = v.empty() ? std::optional<T>(T{}) : xmlNumber<T>(v);
  if (!n) return false;
  out = n;
  return true;
}

// False means a numeric attribute was malformed, and parseStylesXML then gives up the whole sheet.
// The rgb text is not checked here: normalizeColor judges it when the colour is resolved.
bool strictColor(const xml::Token& tok, std::optional<ColorSpec>& out) {
  ColorSpec c;
  if (const auto* a = tok.findAttr("rgb")) c.rgb = a->value;
  if (const auto* a = tok.findAttr("theme"); a && !strictNumber(a->value, c.theme)) return false;
  if (const auto* a = tok.findAttr("indexed"); a && !strictNumber(a->value, c.indexed)) return false;
  if (const auto* a = tok.findAttr("tint"); a && !strictNumber(a->value, c.tint)) return false;
  out = std::move(c);
  return true;
}

template <class T>
const T* at(const std::vector<T>& v, std::optional<int64_t> id) {
  if (!id || *id < 0 || static_cast<uint64_t>(*id) >= v.size()) return nullptr;
  return &v[static_cast<size_t>(*id)];
}

// A non-null result implies that ctx.styles is set, which is why the callers dereference it
// without a check of their own.
const StyleXf* xfAt(const StyleContext& ctx, int64_t index) {
  if (!ctx.styles) return nullptr;
  return at(ctx.styles->cellXfs, std::optional<int64_t>(index));
}

const ThemeColors* themeOf(const StyleContext& ctx) { return ctx.theme ? &*ctx.theme : nullptr; }

}  // namespace

std::optional<StyleSheetXML> parseStylesXML(std::string_view xml) {
  xml::Options opt;
  opt.strict = true;
  xml::Tokenizer tz(xml, opt);
  xml::Token tok;
  StyleSheetXML out;
  std::vector<std::string_view> path;
  // Points into the last element of out.borders. Adding a border may move the vector's elements,
  // so the pointer is cleared whenever a border starts.
  std::optional<StyleBorderSide>* side = nullptr;
  auto under = [&](std::initializer_list<std::string_view> names) { return ancestorsAre(path, names); };
  bool rootSeen = false;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      path.pop_back();
      if (path.empty()) return out;  // the root is closed: the rest is not read
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (!rootSeen) {
      if (tok.local != "styleSheet") return std::nullopt;
      rootSeen = true;
    }
    // Self-closing elements get an end token too, so each push here is matched by a pop.
    path.push_back(tok.local);
    std::string_view n = tok.local;
    // The path already ends with the current element, so the names given to under() are only those
    // above it.
    if (under({"styleSheet", "cellXfs"}) && n == "xf") {
      StyleXf xf;
      if (const auto* a = tok.findAttr("fillId"); a && !strictNumber(a->value, xf.fillId)) return std::nullopt;
      if (const auto* a = tok.findAttr("fontId"); a && !strictNumber(a->value, xf.fontId)) return std::nullopt;
      if (const auto* a = tok.findAttr("borderId"); a && !strictNumber(a->value, xf.borderId)) return std::nullopt;
      // Added even when it has no ids, since a format is found by its position in document order.
      out.cellXfs.push_back(xf);
    } else if (under({"styleSheet", "fills"}) && n == "fill") {
      out.fills.emplace_back();
    } else if (under({"styleSheet", "fills", "fill"}) && n == "patternFill" && !out.fills.empty()) {
      auto& pf = out.fills.back().patternFill;
      if (!pf) pf.emplace();
      if (const auto* a = tok.findAttr("patternType")) pf->patternType = a->value;
    } else if (under({"styleSheet", "fills", "fill", "patternFill"}) && !out.fills.empty() &&
               out.fills.back().patternFill && (n == "fgColor" || n == "bgColor")) {
      auto& pf = *out.fills.back().patternFill;
      if (!strictColor(tok, n == "fgColor" ? pf.fgColor : pf.bgColor)) return std::nullopt;
    } else if (under({"styleSheet", "fonts"}) && n == "font") {
      out.fonts.emplace_back();
    } else if (under({"styleSheet", "fonts", "font"}) && n == "color" && !out.fonts.empty()) {
      if (!strictColor(tok, out.fonts.back().color)) return std::nullopt;
    } else if (under({"styleSheet", "borders"}) && n == "border") {
      out.borders.emplace_back();
      side = nullptr;
    } else if (under({"styleSheet", "borders", "border"}) && !out.borders.empty() &&
               (n == "left" || n == "right" || n == "top" || n == "bottom")) {
      auto& b = out.borders.back();
      side = n == "left" ? &b.left : n == "right" ? &b.right : n == "top" ? &b.top : &b.bottom;
      if (!*side) side->emplace();
      if (const auto* a = tok.findAttr("style")) (*side)->style = a->value;
    } else if (path.size() == 5 && path[1] == "borders" && path[2] == "border" && n == "color" && side &&
               (path[3] == "left" || path[3] == "right" || path[3] == "top" || path[3] == "bottom")) {
      // The diagonal element does not change side, which may still point to the side read before
      // it; the test of path[3] keeps a diagonal's colour from overwriting that one.
      if (!strictColor(tok, (*side)->color)) return std::nullopt;
    }
  }
  // No root, or the part broke off before the root was closed.
  return std::nullopt;
}

std::optional<ThemeColors> parseThemeXML(std::string_view xml) {
  ThemeColors out;
  xml::Tokenizer tz(xml);
  xml::Token tok;
  bool inScheme = false;
  // Counts the open elements inside clrScheme: at 0 a start tag names a colour slot, at 1 it holds
  // the slot's value, and anything deeper, such as a colour transform, is passed over.
  int depth = 0;
  std::string current;
  while (tz.next(tok)) {
    if (!inScheme) {
      if (tok.isStart("clrScheme")) {
        inScheme = true;
        depth = 0;
      }
      continue;
    }
    if (tok.kind == xml::TokenKind::EndElement) {
      if (tok.local == "clrScheme") break;
      if (depth > 0) --depth;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (depth == 0) {
      for (auto name : kThemeNames)
        if (tok.local == name) current = std::string(name);
    } else if (depth == 1 && !current.empty()) {
      if (tok.local == "srgbClr") {
        out[current] = base::toUpperAscii(tok.attr("val"));
      } else if (tok.local == "sysClr") {
        std::string last = base::toUpperAscii(tok.attr("lastClr"));
        // A system colour uses the value last recorded for it. Without one, "window" becomes white
        // and other names become black.
        out[current] = !last.empty() ? last : tok.attr("val") == "window" ? "FFFFFF" : "000000";
      }
    }
    ++depth;
  }
  return out;
}

// The two parts are independent. Without a theme, RGB and palette colours still resolve; without a
// style sheet, no format lookup finds anything.
StyleContext loadStyleCaches(Package& package, std::string_view stylesPart, std::string_view themePart) {
  StyleContext ctx;
  if (package.contains(stylesPart)) {
    auto xml = package.read(stylesPart);
    if (xml.ok()) ctx.styles = parseStylesXML(*xml);
  }
  if (package.contains(themePart)) {
    auto xml = package.read(themePart);
    if (xml.ok()) ctx.theme = parseThemeXML(*xml);
  }
  return ctx;
}

// The package is gone when this returns; the context holds its own strings and does not depend on
// it.
StyleContext loadStyleCaches(std::string_view packageBytes) {
  auto pkg = Package::open(packageBytes);
  if (!pkg.ok()) return {};
  return loadStyleCaches(*pkg);
}

void clearStyleCaches(StyleContext& ctx) {
  ctx.styles.reset();
  ctx.theme.reset();
}

std::optional<std::string> normalizeColor(std::string_view text) {
  std::string_view s = base::trimAscii(text);
  if (base::startsWith(s, "0x")) s.remove_prefix(2);
  if (base::startsWith(s, "#")) s.remove_prefix(1);
  // Keeps the last six digits and so drops a leading alpha: "FF336699" becomes "336699".
  if (s.size() == 8 || s.size() == 10) s = s.substr(s.size() - 6);
  if (s.size() != 6 || !isHex(s)) return std::nullopt;
  return "#" + base::toUpperAscii(s);
}

// Gives all three parts in the range 0 to 1. For "336699" the channels are 0.2, 0.4 and 0.6, so l
// = 0.4, s = 0.4 / 0.8 = 0.5 and h = (4 - 0.5) / 6, about 0.583.
std::optional<Hsl> hexToHsl(std::string_view hex) {
  if (base::startsWith(hex, "#")) hex.remove_prefix(1);
  if (hex.size() != 6 || !isHex(hex)) return std::nullopt;
  auto byte = [&](size_t i) {
    int v = 0;
    std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    return v / 255.0;
  };
  double r = byte(0), g = byte(2), b = byte(4);
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl out;
  out.l = (mx + mn) / 2;
  // A grey has no hue or saturation; leaving here also avoids dividing by a zero d below.
  if (mx == mn) return out;
  double d = mx - mn;
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r) {
    // Adding 6 keeps the hue from going negative when blue exceeds green: channels 1, 0, 0.5 give
    // -0.5 + 6 = 5.5.
    out.h = (g - b) / d + (g < b ? 6 : 0);
  } else if (mx == g) {
    out.h = 2 + (b - r) / d;
  } else {
    out.h = 4 + (r - g) / d;
  }
  out.h /= 6;
  return out;
}

std::string fmtRGB(int r, int g, int b) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int v : {r, g, b}) {
    // The clamp keeps both digit indexes within 0 to 15.
    v = std::clamp(v, 0, 255);
    out.push_back(digits[v >> 4]);
    out.push_back(digits[v & 15]);
  }
  return out;
}

std::string hslToHex(double h, double s, double l) {
  h = std::clamp(h, 0.0, 1.0);
  s = std::clamp(s, 0.0, 1.0);
  l = std::clamp(l, 0.0, 1.0);
  double r = l, g = l, b = l;
  if (s != 0) {
    // q is the highest channel value and p the lowest. With s = 0.5 and l = 0.4, q = 0.6 and p =
    // 0.2, the extremes of "336699".
    double q = l <= 0.5 ? l + s * l : l + s - l * s;
    double p = 2 * l - q;
    auto channel = [&](double t) {
      // The hue is a circle, so a channel shifted by a third past either end wraps round.
      if (t < 0) t += 1;
      if (t > 1) t -= 1;
      if (t < 1.0 / 6) return p + (q - p) * 6 * t;
      if (t < 1.0 / 2) return q;
      if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
      return p;
    };
    r = channel(h + 1.0 / 3);
    g = channel(h);
    b = channel(h - 1.0 / 3);
  }
  // Adding 0.5 before the cast rounds to the nearest byte instead of cutting down.
  auto byte = [](double c) { return static_cast<int>(std::clamp(c, 0.0, 1.0) * 255 + 0.5); };
  return fmtRGB(byte(r), byte(g), byte(b));
}

std::string applyTint(std::string_view hex, double tint) {
  if (tint != 0) {
    if (auto hsl = hexToHsl(hex)) {
      // A positive tint moves the lightness towards 1, a negative one towards 0: from 0.4, a tint
      // of 0.5 gives 0.4 * 0.5 + 0.5 = 0.7, and -0.5 gives 0.2.
      double l = tint > 0 ? hsl->l * (1 - tint) + tint : hsl->l * (1 + tint);
      return hslToHex(hsl->h, hsl->s, l);
    }
  }
  // With a zero tint, or text that is not six hexadecimal digits, the input comes back unchanged
  // but for the "#".
  if (base::startsWith(hex, "#")) hex.remove_prefix(1);
  return std::string(hex);
}

std::optional<std::string> resolveStyleColor(const ColorSpec* c, const ThemeColors* theme) {
  if (!c) return std::nullopt;
  const bool tinted = c->tint && *c->tint != 0;
  if (!c->rgb.empty()) {
    // An RGB value that does not normalize is no failure: the theme and then the palette are still
    // tried. applyTint strips the "#", so it is put back here.
    if (auto norm = normalizeColor(c->rgb)) return tinted ? "#" + applyTint(*norm, *c->tint) : *norm;
  }
  // The range test guards the read of kThemeNames; a higher index falls through to the palette.
  if (c->theme && theme && *c->theme >= 0 && *c->theme < 12) {
    auto it = theme->find(kThemeNames[*c->theme]);
    if (it != theme->end() && !it->second.empty()) {
      std::string_view text = it->second;
      if (base::startsWith(text, "#")) text.remove_prefix(1);
      // Only six hexadecimal digits make a colour; anything else falls through.
      if (text.size() == 6 && isHex(text))
        return "#" + base::toUpperAscii(tinted ? applyTint(text, *c->tint) : std::string(text));
    }
  }
  // A palette colour is returned as it stands, without the tint.
  if (c->indexed && *c->indexed >= 0 && *c->indexed < 64) return "#" + std::string(indexedColor(*c->indexed));
  return std::nullopt;
}

std::optional<std::string> fillRGBFromStyles(const StyleContext& ctx, int64_t xfIndex) {
  const StyleXf* xf = xfAt(ctx, xfIndex);
  if (!xf) return std::nullopt;
  const StyleFill* fill = at(ctx.styles->fills, xf->fillId);
  if (!fill || !fill->patternFill) return std::nullopt;
  const auto& pf = *fill->patternFill;
  if (base::equalsFoldAscii(pf.patternType, "none")) return std::nullopt;
  const ColorSpec* c = nullptr;
  // A solid fill, or one with no pattern type, is painted in its foreground colour; a background
  // colour alone gives nothing.
  if (pf.patternType.empty() || base::equalsFoldAscii(pf.patternType, "solid")) {
    c = pf.fgColor ? &*pf.fgColor : nullptr;
  } else {
    // Other patterns are represented by one colour, the background if present, else the
    // foreground.
    c = pf.bgColor ? &*pf.bgColor : pf.fgColor ? &*pf.fgColor : nullptr;
  }
  return resolveStyleColor(c, themeOf(ctx));
}

std::optional<std::string> styleFontColor(const StyleContext& ctx, int64_t xfIndex) {
  const StyleXf* xf = xfAt(ctx, xfIndex);
  if (!xf) return std::nullopt;
  const StyleFont* font = at(ctx.styles->fonts, xf->fontId);
  if (!font || !font->color) return std::nullopt;
  return resolveStyleColor(&*font->color, themeOf(ctx));
}

// Returns the first colour that resolves, in the order left, right, top, bottom. A side whose
// colour cannot be resolved does not end the search, and the side's line style is not consulted.
std::optional<std::string> styleBorderColor(const StyleContext& ctx, int64_t xfIndex) {
  const StyleXf* xf = xfAt(ctx, xfIndex);
  if (!xf) return std::nullopt;
  const StyleBorder* b = at(ctx.styles->borders, xf->borderId);
  if (!b) return std::nullopt;
  for (const auto* side : {&b->left, &b->right, &b->top, &b->bottom}) {
    if (!*side || !(*side)->color) continue;
    if (auto c = resolveStyleColor(&*(*side)->color, themeOf(ctx))) return c;
  }
  return std::nullopt;
}

}  // namespace quillmere::parser::xlsx
