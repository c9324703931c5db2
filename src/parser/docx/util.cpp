/*
 * Turns attribute text of the .docx parts into numbers, pixel sizes, colours, MIME types and
 * heading levels, and tests names for what they stand for in the format. The functions keep no
 * state between calls. Bad input is answered with 0, false, an empty string or a generic default
 * instead of an error, so a caller that must tell a bad number from a real 0 needs one of the
 * parsers that return a bool. The unit conversions and heading tests build on those two parsers.
 */
#include "parser/docx/util.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/ascii.h"

namespace quillmere::parser::docx {

xml::Options htmlLenient() {
  xml::Options o;
  o.htmlEntities = true;
  o.htmlAutoClose = true;
  return o;
}

// Reads leading digits only: "12pt" gives 12, while "-3" and " 5" give 0.
int64_t atoiSafe(std::string_view s) {
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // Taking off 9 leaves room for the largest next digit, so the step below cannot overflow.
    if (v > (INT64_MAX - 9) / 10) break;  // absurd lengths stop growing
    v = v * 10 + (c - '0');
  }
  return v;
}

// The whole text must be a number, without spaces or a unit. On false, `out` may still have
// changed: "12x" leaves 12 in it, so use it only on true.
bool parseIntWhole(std::string_view s, int64_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Unlike the integer form this trims spaces and takes fractions and exponents ("1e3" is 1000). The
// finite check is needed because from_chars also accepts "inf" and "nan".
bool parseNumberStrict(std::string_view s, double& out) {
  s = base::trimAscii(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

double parseNumber(std::string_view s) {
  double v = 0;
  // The result must be tested, since a failed parse can leave a partial value in `v`: "12pt" has
  // to give 0, not 12.
  return parseNumberStrict(s, v) ? v : 0;
}

std::string_view attrOf(const xml::Token& el, std::string_view local) { return el.attr(local); }

// A switch element without a value means on, as in a bare bold element. Any value outside the list
// below, such as "0" or "false", means off.
bool readOnOffAttr(const xml::Token& el) {
  const xml::Attr* a = el.findAttr("val");
  if (!a) return true;
  std::string v = base::toLowerAscii(a->value);
  return v.empty() || v == "1" || v == "true" || v == "on";
}

std::string wordHighlightHex(std::string_view name) {
  // Keys must be lower case, because the name is lowered before the comparison. An unknown name,
  // "none" included, gives an empty string.
  static const std::pair<std::string_view, std::string_view> kColours[] = {
      {"black", "#000000"},     {"blue", "#0000FF"},        {"cyan", "#00FFFF"},      {"green", "#00FF00"},
      {"magenta", "#FF00FF"},   {"red", "#FF0000"},         {"yellow", "#FFFF00"},    {"white", "#FFFFFF"},
      {"darkblue", "#00008B"},  {"darkcyan", "#008B8B"},    {"darkmagenta", "#8B008B"}, {"darkred", "#8B0000"},
      {"darkyellow", "#808000"}, {"darkgray", "#A9A9A9"},   {"darkgrey", "#A9A9A9"},  {"lightgray", "#D3D3D3"},
      {"lightgrey", "#D3D3D3"}};
  std::string n = base::toLowerAscii(base::trimAscii(name));
  for (const auto& [k, v] : kColours)
    if (n == k) return std::string(v);
  return "";
}

// Judged by the extension alone, in any case; the data is not looked at.
std::string mediaMime(std::string_view name) {
  std::string n = base::toLowerAscii(name);
  auto ends = [&](std::string_view e) { return base::endsWith(n, e); };
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".gif")) return "image/gif";
  if (ends(".bmp")) return "image/bmp";
  if (ends(".webp")) return "image/webp";
  if (ends(".tiff") || ends(".tif")) return "image/tiff";
  return "application/octet-stream";
}

double emuToPx(std::string_view text) {
  double v = 0;
  if (!parseNumberStrict(text, v) || v <= 0) return 0;
  // There are 914400 EMU to an inch and 96 pixels to an inch, so 9525 to a pixel. 952500 gives
  // 100, and 10000 gives 1.05 after rounding to hundredths.
  return std::round(v / 9525.0 * 100.0) / 100.0;  // std::round: halves away from zero
}

// Takes a style id such as "Heading3", which gives 3. "Heading10" is out of range and "Heading 3"
// has a space the parser refuses, so both give 0.
int headingLevel(std::string_view styleId) {
  std::string id = base::toLowerAscii(styleId);
  if (!base::startsWith(id, "heading")) return 0;
  std::string_view rest = std::string_view(id).substr(7);
  if (!rest.empty() && rest.front() == '-') return 0;
  int64_t n = 0;
  if (!parseIntWhole(rest, n) || n < 1 || n > 9) return 0;
  return static_cast<int>(n);
}

// Works on the shown name, where a space before the number is usual: "heading 3" gives 3. The
// first character must be a digit, so signs are refused.
int headingLevelOfName(std::string_view name) {
  std::string n = base::toLowerAscii(base::trimAscii(name));
  if (!base::startsWith(n, "heading")) return 0;
  std::string_view rest = base::trimAscii(std::string_view(n).substr(7));
  int64_t v = 0;
  if (rest.empty() || rest.front() < '0' || rest.front() > '9' || !parseIntWhole(rest, v) || v < 1 || v > 9) return 0;
  return static_cast<int>(v);
}

std::string lineHeightText(double line, std::string_view rule) {
  char buf[64];
  // Fixed heights are in twentieths of a point: 360 gives "18pt". Otherwise the value is in 240ths
  // of a line: 276 gives "1.15" and 360 gives "1.5".
  if (rule == "exact" || rule == "atLeast") {
    std::snprintf(buf, sizeof buf, "%.0fpt", line / 20.0);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.2f", line / 240.0);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the loop above from eating zeros of the whole part: 2400 goes from "10.00" to
  // "10." and then "10".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

bool isWordNamespace(std::string_view ns) {
  // The first name is the transitional form of the format, the second the strict one.
  return ns == "http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
         ns == "http://purl.oclc.org/ooxml/wordprocessingml/main";
}

// These elements wrap the properties from before a tracked change, so readers skip them to keep
// the current ones.
bool isFormerProperties(std::string_view local) {
  return local == "rPrChange" || local == "pPrChange" || local == "sectPrChange" || local == "tblPrChange" ||
         local == "tblPrExChange" || local == "trPrChange" || local == "tcPrChange" || local == "tblGridChange" ||
         local == "numberingChange";
}

// Adds the sign only when it is absent and does not check the rest, so an empty value becomes "#".
std::string hashColour(std::string_view v) {
  std::string s(v);
  if (!base::startsWith(s, "#")) s.insert(s.begin(), '#');
  return s;
}

}  // namespace quillmere::parser::docx
