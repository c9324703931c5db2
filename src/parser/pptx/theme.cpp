/*
 * Turns theme, master and layout XML into plain colours, gradients and text defaults, reading each
 * part forward through one tokenizer. loadTheme fills a Theme, whose scheme and path the
 * background functions need, and parseMasterExtras supplies the colour map. parseBgColor then
 * finds a background: a colour written in place is resolved at once, while a reference goes to
 * resolveBgRef, which looks the style up again in the theme part. A duotone style also needs the
 * brightness of a picture, which is kept in Theme::lumas between calls. Helpers that read an
 * element expect the tokenizer just after its start tag.
 */
#include "parser/pptx/theme.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/ascii.h"
#include "base/pictures.h"
#include "parser/pptx/placeholders.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {
namespace {

constexpr std::array<std::string_view, 12> kSchemeNames = {"dk1",     "lt1",     "dk2",     "lt2",
                                                           "accent1", "accent2", "accent3", "accent4",
                                                           "accent5", "accent6", "hlink",   "folHlink"};

bool isSchemeName(std::string_view name) {
  for (auto n : kSchemeNames)
    if (n == name) return true;
  return false;
}

// A whole decimal number, an optional sign in front; nullopt otherwise.
std::optional<int64_t> wholeNumber(std::string_view s) {
  bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  // Fifteen digits at most keep the value below 10^15, so the sum in the loop cannot overflow. A
  // lone sign is empty by now and gives nothing.
  if (s.empty() || s.size() > 15) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// Reads on to the end tag of the element whose content starts at `depth`
// (the depth its start tag gave).
void skipTo(xml::Tokenizer& tz, xml::Token& tok, size_t depth) {
  // The depth drops below `depth` once the element's end tag is read. When a caller has already
  // read past it, the first test fails and no token is consumed.
  while (tz.depth() >= depth && tz.next(tok)) {
  }
}

// Inside a bgRef (its start tag gave `depth`): the first colour element at
// any depth, read with its transforms; "" when the reference holds none.
// Reads through the end of the reference.
std::string readFirstChildColor(xml::Tokenizer& tz, xml::Token& tok, size_t depth, const ThemeScheme& scheme,
                                const ClrMap& map) {
  std::string colour;
  while (tz.depth() >= depth && tz.next(tok)) {
    if (tok.kind != xml::TokenKind::StartElement || !isColorElement(tok.local)) continue;
    colour = readColorElement(tz, tok, scheme, &map);
    // The first colour ends the search even when it resolves to nothing; skipTo still reads the
    // rest, so the caller goes on after the reference.
    break;
  }
  skipTo(tz, tok, depth);
  return colour;
}

// A gradient background style: its first colour (srgbClr, schemeClr or
// sysClr at any depth) that gives one; phClr as "PH".
BgFillInfo gradInfo(xml::Tokenizer& tz, xml::Token& tok) {
  static const ThemeScheme kNoScheme;
  const size_t depth = tz.depth();
  BgFillInfo info{"grad", "", ""};
  while (tz.depth() >= depth && tz.next(tok)) {
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (tok.local != "srgbClr" && tok.local != "schemeClr" && tok.local != "sysClr") continue;
    if (tok.local == "schemeClr" && tok.attr("val") == "phClr") {
      // Returning here leaves the tokenizer inside the gradient. That works because themeBgFillAt
      // returns the result at once and reads no further.
      info.first = "PH";
      return info;
    }
    if (std::string c = readColorElement(tz, tok, kNoScheme, nullptr); !c.empty()) {
      info.first = std::move(c);
      return info;
    }
  }
  return info;
}

// A picture background style: the picture's id and its duotone colours.
std::optional<BgFillInfo> blipInfo(xml::Tokenizer& tz, xml::Token& tok) {
  static const ThemeScheme kNoScheme;
  const size_t depth = tz.depth();
  std::string id;
  std::vector<std::string> colours;
  size_t duotone = 0;  // the depth of the open duotone element, 0 when none
  while (tz.depth() >= depth && tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      // The depth has already dropped when an end tag is seen, so a smaller value than the stored
      // one means duotone itself has closed, not one of its children.
      if (duotone && tz.depth() < duotone) duotone = 0;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (tok.local == "blip" && tok.hasAttr("embed")) id = relAttr(tok, "embed");
    else if (tok.local == "duotone") duotone = tz.depth();
    else if (duotone && tz.depth() == duotone + 1 && isColorElement(tok.local)) {
      if (tok.local == "schemeClr" && tok.attr("val") == "phClr") {
        // The placeholder colour, with its last shade or tint.
        std::string text = "PH";
        const size_t colourDepth = tz.depth();
        // Reads the colour through its end tag. Only direct children count, and a later one
        // replaces an earlier, so a shade of 60000 leaves "PH:shade:60000" for resolvePhVariant.
        while (tz.depth() >= colourDepth && tz.next(tok))
          if (tok.kind == xml::TokenKind::StartElement && tz.depth() == colourDepth + 1 &&
              (tok.local == "shade" || tok.local == "tint"))
            text.assign("PH:").append(tok.local).append(":").append(tok.attr("val"));
        colours.push_back(std::move(text));
      } else {
        colours.push_back(readColorElement(tz, tok, kNoScheme, nullptr));
      }
    }
  }
  // A picture without duotone colours gives no style, so resolveBgRef falls back to the
  // reference's own colour.
  if (colours.empty()) return std::nullopt;
  BgFillInfo info{"duotone", colours[0], ""};
  if (colours.size() >= 2) info.second = colours[1];
  // The id shares the second text. With one colour only, the text is just "@@" and the id, its
  // colour half is empty, and resolveBgRef skips the mix.
  info.second.append("@@").append(id);
  return info;
}

std::optional<BgFillInfo> bgFillItemInfo(xml::Tokenizer& tz, xml::Token& tok) {
  // Both texts stay empty: a solid style takes the colour of the reference, which resolveBgRef
  // returns when neither gradient nor duotone applies.
  if (tok.local == "solidFill") return BgFillInfo{"solid", "", ""};
  if (tok.local == "gradFill") return gradInfo(tz, tok);
  if (tok.local == "blipFill") return blipInfo(tz, tok);
  return std::nullopt;  // pattFill
}

// The relationships part of the theme: its first "theme/" becomes
// "theme/_rels/", and ".rels" follows.
std::string themeRelsName(const std::string& themePath) {
  // For example "ppt/theme/theme1.xml" becomes "ppt/theme/_rels/theme1.xml.rels".
  std::string name = themePath;
  if (size_t at = name.find("theme/"); at != std::string::npos) name.replace(at, 6, "theme/_rels/");
  return name + ".rels";
}

// The brightness of one picture part, decoded once per read.
double partLuma(Package& pkg, Theme& theme, const std::string& name) {
  if (auto it = theme.lumas.find(name); it != theme.lumas.end()) return it->second;
  // A picture that is absent or cannot be measured is stored as -1 too, so it is not tried again;
  // callers take only values from 0 up.
  double luma = -1;
  if (pkg.has(name))
    if (auto bytes = pkg.take(name)) luma = imageAvgLuma(*bytes);
  theme.lumas.emplace(name, luma);
  return luma;
}

}  // namespace

std::string findThemePath(const Package& pkg) {
  // The first match wins, so the order of names matters: without a theme1.xml, theme10.xml comes
  // before theme2.xml.
  for (const auto& name : pkg.names())  // in byte order
    if (base::startsWith(name, "ppt/theme/theme") && base::endsWith(name, ".xml")) return name;
  return {};
}

ThemeScheme parseThemeScheme(std::string_view themeXml) {
  ThemeScheme scheme;
  xml::Tokenizer tz(themeXml);
  xml::Token tok;
  bool inScheme = false;
  int depth = 0;
  std::string current;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::StartElement) {
      if (tok.local == "clrScheme") {
        // The depth counts from inside clrScheme, which is not counted itself: a named element
        // such as accent1 is at 1 and its colour at 2.
        inScheme = true, depth = 0;
        continue;
      }
      if (!inScheme) continue;
      // Tested before the depth is raised, so 1 here means the tag is a direct child of the named
      // element. Changes nested inside a colour come at 2 or deeper and are passed over.
      if (depth == 1 && !current.empty()) {  // a colour of the named element
        if (tok.local == "srgbClr") scheme[current] = base::toUpperAscii(tok.attr("val"));
        else if (tok.local == "sysClr") scheme[current] = sysColorHex(tok);
      }
      ++depth;
      // Each element of the scheme names the colours inside it; one whose
      // name is not a scheme name gives its colour to none.
      if (depth == 1) current = isSchemeName(tok.local) ? std::string(tok.local) : std::string();
    } else if (tok.kind == xml::TokenKind::EndElement && inScheme) {
      if (tok.local == "clrScheme") inScheme = false, current.clear();
      else if (depth > 0) --depth;
    }
  }
  return scheme;
}

Theme loadTheme(Package& pkg) {
  Theme theme;
  theme.path = findThemePath(pkg);
  if (!theme.path.empty())
    if (auto xml = pkg.part(theme.path)) theme.scheme = parseThemeScheme(*xml);
  return theme;
}

MasterExtras parseMasterExtras(std::string_view masterXml) {
  MasterExtras extras;
  extras.clrMap = defaultClrMap();
  xml::Tokenizer tz(masterXml);
  xml::Token tok;
  std::string style;  // the selected text style
  bool inLevel1 = false, inDefRPr = false, sawDefaults = false;
  RunDef defaults;
  std::string paraStyle;  // the text style whose paragraph levels are read
  std::optional<ListStyleReader> levels;
  while (tz.next(tok)) {
    const std::string_view name = tok.local;
    if (levels) {
      // The reader is fed before the start tags below are handled, so it sees neither the style's
      // own start tag nor its end tag.
      if (tok.isEnd(paraStyle + "Style")) levels.reset();
      else levels->token(tok);
    }
    if (tok.kind == xml::TokenKind::StartElement) {
      if ((name == "titleStyle" || name == "bodyStyle" || name == "otherStyle") && !levels) {
        paraStyle = name.substr(0, name.size() - 5);
        levels.emplace(extras.paraStyles[paraStyle]);
      }
      if (name == "clrMap") {
        // Attributes replace the default entries one by one. Namespace declarations, prefixed or
        // not, would otherwise become map entries.
        for (const auto& a : tok.attrs)
          if (a.prefix != "xmlns" && !(a.prefix.empty() && a.local == "xmlns")) extras.clrMap[std::string(a.local)] = a.value;
      } else if (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle") {
        style = name.substr(0, name.size() - 5);
      } else if (name == "lvl1pPr") {
        // A level outside the text styles is ignored. The name is cleared when the first level 1
        // closes, so a second one in the same style is ignored as well.
        if (style.empty()) continue;
        // Each style starts from nothing: one without run defaults of its
        // own must not show the previous style's.
        inLevel1 = true, sawDefaults = false;
        defaults = RunDef{};
      } else if (name == "defRPr") {
        if (!inLevel1) continue;
        defaults = RunDef{};
        defaults.bold = onAttr(tok.attr("b"));
        defaults.italic = onAttr(tok.attr("i"));
        defaults.sizePt = leadingDigits(tok.attr("sz")) / 100;
        inDefRPr = sawDefaults = true;
      } else if (inDefRPr && name == "srgbClr") {
        defaults.color = hashColor(tok.attr("val"));
      } else if (inDefRPr && name == "sysClr") {
        defaults.color = hashColor(sysColorHex(tok));
      }
    } else if (tok.kind == xml::TokenKind::EndElement) {
      if (name == "defRPr") inDefRPr = false;
      else if (name == "lvl1pPr" && inLevel1) {
        if (sawDefaults) extras.txStyles[style] = defaults;
        style.clear();
        inLevel1 = inDefRPr = false;
      }
    }
  }
  return extras;
}

std::string parseBgColor(Package& pkg, std::string_view partXml, Theme& theme, const ClrMap& clrMap) {
  xml::Tokenizer tz(partXml);
  xml::Token tok;
  bool inBg = false, inBgPr = false;
  while (tz.next(tok)) {
    const std::string_view name = tok.local;
    if (tok.kind == xml::TokenKind::EndElement) {
      if (name == "bg" && inBg) return {};
      if (name == "bgPr") inBgPr = false;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (name == "bg") {
      inBg = true;
    } else if (name == "bgPr" && inBg) {
      inBgPr = true;
    } else if (name == "bgRef" && inBg) {
      // A missing or unreadable idx becomes 0, which themeBgFillAt rejects, so the reference's own
      // colour is used.
      const int64_t idx = wholeNumber(tok.attr("idx")).value_or(0);
      std::string colour = readFirstChildColor(tz, tok, tz.depth(), theme.scheme, clrMap);
      if (std::string got = resolveBgRef(pkg, theme, idx, colour); !got.empty()) return got;
    } else if (inBgPr && (name == "srgbClr" || name == "schemeClr" || name == "sysClr")) {
      // The first colour, as written: a gradient gives its first stop.
      std::string colour = name == "srgbClr"   ? base::toUpperAscii(tok.attr("val"))
                           : name == "sysClr"  ? sysColorHex(tok)
                                               : resolveScheme(theme.scheme, &clrMap, tok.attr("val"));
      return colour.empty() ? std::string() : hashColor(colour);
    }
  }
  return {};
}

Gradient readGradient(xml::Tokenizer& tz, xml::Token& tok, const ThemeScheme& scheme, const ClrMap* map) {
  Gradient g;
  const size_t depth = tz.depth();
  std::optional<double> pos;  // of the open stop, until its colour is taken
  while (tz.depth() >= depth && tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      if (tok.local == "gs") pos.reset();
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (tok.local == "gs") {
      // Positions come in thousandths of a percent: 50000 gives 50, and anything above 100000 is
      // held at 100.
      pos = static_cast<double>(std::min<int64_t>(leadingDigits(tok.attr("pos")), 100000)) / 1000;
    } else if (isColorElement(tok.local)) {
      std::string colour = readColorElement(tz, tok, scheme, map);
      // A position is used once. Colours after the first usable one in a stop find none and are
      // dropped, as are colours outside a stop.
      if (pos && !colour.empty()) {
        g.stops.push_back({*pos, std::move(colour)});
        pos.reset();
      }
    } else if (tok.local == "lin") {
      // Angles come in 60000ths of a degree, and a full turn is 21600000: 5400000 gives 90 and
      // 21600000 wraps to 0.
      g.angle = static_cast<double>(leadingDigits(tok.attr("ang")) % 21600000) / 60000;
    }
  }
  return g;
}

std::optional<Gradient> parseBgGradient(std::string_view partXml, const Theme& theme, const ClrMap& clrMap) {
  xml::Tokenizer tz(partXml);
  xml::Token tok;
  bool inBg = false, inBgPr = false;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      if (tok.local == "bg" && inBg) return std::nullopt;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (tok.local == "bg") {
      inBg = true;
    } else if (tok.local == "bgRef" && inBg) {
      return std::nullopt;  // the theme's styles give a colour only
    } else if (tok.local == "bgPr" && inBg) {
      inBgPr = true;
    } else if (inBgPr) {
      // The first element in the properties is the fill.
      if (tok.local != "gradFill") return std::nullopt;
      Gradient g = readGradient(tz, tok, theme.scheme, &clrMap);
      if (g.stops.size() < 2) return std::nullopt;
      return g;
    }
  }
  return std::nullopt;
}

std::optional<BgFillInfo> themeBgFillAt(std::string_view themeXml, int64_t idx) {
  if (idx < 1001 || idx > 1003) return std::nullopt;
  const int64_t wanted = idx - 1001;
  xml::Tokenizer tz(themeXml);
  xml::Token tok;
  bool inList = false;
  int64_t count = 0;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      if (inList && tok.local == "bgFillStyleLst") return std::nullopt;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (tok.local == "bgFillStyleLst") {
      inList = true;
      continue;
    }
    if (!inList) continue;
    const std::string_view n = tok.local;
    if (n != "solidFill" && n != "gradFill" && n != "blipFill" && n != "pattFill") continue;
    // The count is compared before it is raised: for 1002, wanted is 1, so the first fill is
    // skipped and the second taken. Skipping the whole element keeps fills nested inside it out of
    // the count.
    if (count++ == wanted) return bgFillItemInfo(tz, tok);
    tz.skipElement(tok);
  }
  return std::nullopt;
}

std::string resolvePhVariant(std::string_view text, std::string_view base) {
  // An empty text stays empty, unlike an unreadable one, which becomes the base colour;
  // resolveBgRef relies on this to leave out the mix when a duotone has one colour.
  if (text.empty()) return {};
  if (text == "PH") return std::string(base);
  for (std::string_view kind : {"PH:shade:", "PH:tint:"}) {
    if (!base::startsWith(text, kind)) continue;
    auto n = wholeNumber(text.substr(kind.size()));
    if (!n) return std::string(base);
    // 100000 stands for the whole, so "PH:tint:40000" gives a factor of 0.4.
    const double f = static_cast<double>(*n) / 100000;
    return kind == "PH:shade:" ? shadeHex(base, f) : tintHex(base, f);
  }
  if (std::string_view bare = stripHash(text); bare.size() == 6) return std::string(bare);
  return std::string(base);
}

std::string resolveBgRef(Package& pkg, Theme& theme, int64_t idx, std::string_view colour) {
  // Without a colour in the reference the result is empty, even when the style has colours of its
  // own.
  if (colour.empty()) return {};
  const std::string base(stripHash(colour));
  std::optional<BgFillInfo> info;
  if (!theme.path.empty())
    if (auto xml = pkg.part(theme.path)) info = themeBgFillAt(*xml, idx);
  if (info && info->kind == "grad" && !info->first.empty())
    return hashColor(info->first == "PH" ? base : info->first);
  if (info && info->kind == "duotone") {
    // Splits what blipInfo joined: "FFFFFF@@rId2" gives the colour FFFFFF and the id rId2.
    const size_t at = info->second.find("@@");
    const std::string_view second = std::string_view(info->second).substr(0, at);
    const std::string_view id = at == std::string::npos ? std::string_view() : std::string_view(info->second).substr(at + 2);
    std::string a = resolvePhVariant(info->first, base), b = resolvePhVariant(second, base);
    if (!a.empty() && !b.empty()) return hashColor(mixHex(a, b, themeImageLumaByID(pkg, theme, id)));
  }
  // Reached by solid and pattern styles, an index out of range, a package without a theme, and
  // gradients or duotones that gave too few colours.
  return hashColor(base);
}

double themeImageLumaByID(Package& pkg, Theme& theme, std::string_view id) {
  if (theme.path.empty()) return 0.5;
  if (!id.empty()) {
    const std::string relsName = themeRelsName(theme.path);
    std::string target = relsTargetByID(pkg.rels(relsName), relsName, id);
    if (!target.empty())
      if (double luma = partLuma(pkg, theme, target); luma >= 0) return luma;
  }
  return themeImageLuma(pkg, theme);
}

double themeImageLuma(Package& pkg, Theme& theme) {
  if (theme.path.empty()) return 0.5;
  const std::string relsName = themeRelsName(theme.path);
  double sum = 0;
  int count = 0;
  // Pictures with -1 are left out of both sum and count, so they do not darken the mean.
  for (const auto& target : relsAllTargets(pkg.rels(relsName), relsName, "image"))
    if (double luma = partLuma(pkg, theme, target); luma >= 0) sum += luma, ++count;
  return count == 0 ? 0.5 : sum / count;
}

double imageAvgLuma(std::string_view bytes) {
  auto info = base::pictureInfo(bytes);
  if (!info || info->format != base::PictureFormat::Jpeg) return -1;
  auto px = base::decodePixels(bytes, 3, {kMaxLumaPixels, 0});
  if (!px.ok()) return -1;
  const int w = px->width(), h = px->height();
  // Rounded up, so at most 32 samples fall on each axis: a width of 1000 gives a step of 32 and 32
  // columns, a width of 33 a step of 2 and 17 columns.
  const int stepX = std::max(1, (w + 31) / 32), stepY = std::max(1, (h + 31) / 32);
  const unsigned char* data = px->data();
  double sum = 0;
  long long samples = 0;
  for (int y = 0; y < h; y += stepY)
    for (int x = 0; x < w; x += stepX) {
      const unsigned char* p = data + (static_cast<size_t>(y) * w + x) * 3;
      // The factor 257 widens 0..255 to 0..65535, and the weights add up to 1, so white gives 1
      // and black 0.
      sum += (0.299 * p[0] * 257 + 0.587 * p[1] * 257 + 0.114 * p[2] * 257) / 65535;
      ++samples;
    }
  return samples == 0 ? -1 : sum / static_cast<double>(samples);
}

}  // namespace quillmere::parser::pptx
