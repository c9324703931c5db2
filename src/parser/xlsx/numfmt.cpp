/*
 * Maps number formats to workbook JSON tokens and back, tells date and time codes from number
 * codes, writes date text, and renders values with a format code. numFmtKeys joins the token, the
 * date test and the code worth keeping. A NumberFormat parses its code once into sections; format
 * picks one by the value, and renderSection scales the number and hands it to the fixed, exponent
 * or fraction renderer, which fills one text slot per token. The renderer has no date fields: a
 * 'y' or 'd' in a code comes out as plain text, so dates must go through serialToDateChars or
 * isoToDateText instead.
 */
#include "parser/xlsx/numfmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/json.h"

namespace quillmere::parser::xlsx {

// --- tokens -------------------------------------------------------------------

bool isDateNumFmtId(uint32_t id) {
  // The id alone settles it, even when no code is at hand. Ids 27 to 36 and 50 to 58 are the
  // locale date formats spelled out in builtinFormatCode.
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// All of these are date ids as well. numFmtKeys asks this only for a date id whose code shows no
// date fields.
bool isTimeOnlyNumFmtId(uint32_t id) {
  return (id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56;
}

namespace {

// Codes with several sections, brackets, escapes, '?' or an exponent fail, since ';', '[', '\',
// '_', '?' and 'E' are not listed. An empty code would pass, which is why passesAllowList tests
// for that first.
bool allowedChars(std::string_view code) {
  size_t pos = 0;
  while (pos < code.size()) {
    char32_t c = base::decodeUtf8At(code, pos);
    switch (c) {
      case '0': case '#': case '.': case ',': case '%': case '-': case '/': case ':': case '+': case '$':
      case '@': case '"': case ' ': case '\t': case '\n': case '\f': case '\r':
      case 'h': case 'm': case 's': case 'H': case 'M': case 'S': case 'y': case 'Y': case 'd': case 'D':
      case U'年': case U'月': case U'日': case U'€': case U'£': case U'\u00A5': case U'\uFFE5':
        continue;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool passesAllowList(std::string_view code) {
  if (code.empty()) return false;
  if (allowedChars(code)) return true;
  // A leading quoted text is the currency symbol the page shows before the
  // number ("US$", "CHF "), whatever its characters; the rest must pass.
  if (code[0] != '"') return false;
  // Something must follow the closing quote: a symbol with no number pattern after it is refused
  // here. For "US$" in quotes followed by #,##0.00, the letter U fails the first test and the part
  // after the quote passes this one.
  const size_t close = code.find('"', 1);
  return close != std::string_view::npos && close + 1 < code.size() && allowedChars(code.substr(close + 1));
}

namespace {

std::string_view trimWs(std::string_view s) {
  // The allow-list's white space: space, tab, line feed, form feed, carriage return (and vertical tab).
  return base::trimAscii(s);
}

// Three spellings share the token "currency". The token equals none of them as text, so numFmtKeys
// keeps the code beside it.
bool isCurrencyCode(std::string_view code) {
  return code == "\u00A5#,##0.00" || code == "\uFFE5#,##0.00" || code == "\"\u00A5\"#,##0.00";
}

}  // namespace

// The id is looked at before the custom code: id 2 gives "0.00" even when the file defines another
// code for it, and numFmtKeys then keeps that code. An id with neither a token nor a custom code,
// such as 37, gives nothing.
std::optional<std::string> fmtTokenFromNumFmt(uint32_t id, std::string_view customCode) {
  switch (id) {
    case 1: return "int";
    case 2: return "0.00";
    case 3: return "thousands";
    case 4: return "thousands2";
    case 9: return "percent";
    case 10: return "percent2";
    case 49: return "@";
    default: break;
  }
  if (isDateNumFmtId(id)) return "date";
  if (customCode.empty()) return std::nullopt;
  std::string_view code = trimWs(customCode);
  if (isCurrencyCode(code)) return "currency";
  if (passesAllowList(code)) return std::string(code);
  return std::nullopt;
}

// The result holds either a built-in id or a code. The named tokens must be tried first, because
// "0.00" and "@" would also pass the allow-list and would then come back as custom codes.
std::optional<NumFmtChoice> numFmtFromToken(std::string_view token) {
  struct Named {
    std::string_view token;
    uint32_t id;
  };
  static constexpr Named kNamed[] = {{"@", 49},      {"int", 1},       {"0.00", 2},      {"date", 14},
                                     {"percent", 9}, {"percent2", 10}, {"thousands", 3}, {"thousands2", 4}};
  for (const auto& n : kNamed)
    if (token == n.token) return NumFmtChoice{n.id, {}};
  if (token == "currency") return NumFmtChoice{std::nullopt, "\u00A5#,##0.00"};
  if (passesAllowList(token)) return NumFmtChoice{std::nullopt, std::string(token)};
  return std::nullopt;
}

namespace {

// A date pattern as the page sees one: a date letter and a date separator,
// outside a leading quoted text (a symbol or a label: "CHF "#,##0 is money).
bool pageSeesDatePattern(std::string_view t) {
  // White space is skipped only to find a leading quote; otherwise t stays whole, and a space
  // counts as a separator. Quoted text further on is not dropped, so 0 "m" has a letter and a
  // separator and counts as a date pattern.
  std::string_view lead = t;
  while (!lead.empty() && (lead.front() == ' ' || lead.front() == '\t' || lead.front() == '\n' || lead.front() == '\r'))
    lead.remove_prefix(1);
  if (!lead.empty() && lead.front() == '"') {
    auto close = lead.find('"', 1);
    if (close != std::string_view::npos) t = lead.substr(close + 1);
  }
  bool letter = false, sep = false;
  size_t pos = 0;
  while (pos < t.size()) {
    char32_t c = base::decodeUtf8At(t, pos);
    switch (c) {
      case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D': case 'h': case 'H': case 's': case 'S':
        letter = true;
        break;
      case '-': case '/': case ' ': case ':': case U'年': case U'月': case U'日':
        sep = true;
        break;
      default:
        break;
    }
  }
  return letter && sep;
}

// An integer part of "#", "," and "0", an optional point with one or more "0"
// or "#", an optional final "%".
bool isPlainNumberPattern(std::string_view p) {
  // The order of '#', ',' and '0' is not checked, and the integer part may be missing: ".00"
  // passes. "0." fails because a point needs a placeholder after it.
  p = base::trimAscii(p);
  size_t i = 0;
  while (i < p.size() && (p[i] == '#' || p[i] == ',' || p[i] == '0')) ++i;
  if (i < p.size() && p[i] == '.') {
    size_t start = ++i;
    while (i < p.size() && (p[i] == '0' || p[i] == '#')) ++i;
    if (i == start) return false;
  }
  if (i < p.size() && p[i] == '%') ++i;
  return i == p.size();
}

}  // namespace

// Gives the code with its quotes and escapes removed, or the general token "date" when the page
// could not read the result as a date. yyyy\-mm\-dd becomes "yyyy-mm-dd". "h:mm AM/PM" becomes
// "date" because 'A' is not on the allow-list, and "mmss.0" does because it has no separator.
std::string dateTokenOf(std::string_view code) {
  // Literal text, escaped or quoted, goes in as plain characters; a letter or
  // digit among it would read as a field, or join one, to the page.
  std::string plain;
  plain.reserve(code.size());
  auto literal = [&plain](std::string_view text) {
    for (char c : text)
      if (base::isAsciiAlnum(c)) return false;
    plain += text;
    return true;
  };
  for (size_t i = 0; i < code.size(); ++i) {
    // Only one byte is taken as the escaped text; the remaining bytes of a longer UTF-8 character
    // are copied by the last branch. A backslash at the very end is copied too, and the allow-list
    // then refuses it.
    if (code[i] == '\\' && i + 1 < code.size()) {
      if (!literal(code.substr(++i, 1))) return "date";
    } else if (code[i] == '"') {
      size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos || !literal(code.substr(i + 1, close - i - 1))) return "date";
      i = close;
    } else {
      plain += code[i];
    }
  }
  std::string_view t = trimWs(plain);
  if (passesAllowList(t) && pageSeesDatePattern(t)) return std::string(t);
  return "date";
}

// The lowest id wins where codes repeat: the code shared by 27 and 36 gives 27. The test for empty
// is needed because unassigned ids such as 23 have an empty code and would match. General, id 0,
// is not searched.
std::optional<uint32_t> builtinIdOfCode(std::string_view code) {
  if (code.empty()) return std::nullopt;
  for (uint32_t id = 1; id <= 49; ++id)
    if (builtinFormatCode(id) == code) return id;
  return std::nullopt;
}

// Tells whether the page can draw numbers of this token itself. Date tokens and "@" are refused
// before the pattern test. Otherwise one leading symbol or quoted text is taken off and the rest
// must be a plain number pattern: "$#,##0.00" leaves "#,##0.00" and passes.
bool pageFormatsToken(std::string_view token) {
  for (std::string_view named : {"int", "0.00", "thousands", "thousands2", "percent", "percent2", "currency"})
    if (token == named) return true;
  if (token == "date" || token == "@" || token.empty()) return false;
  if (pageSeesDatePattern(token)) return false;
  std::string_view body = base::trimAscii(token);
  if (!body.empty() && body[0] == '"') {
    auto close = body.find('"', 1);
    if (close == std::string_view::npos) return false;
    body = body.substr(close + 1);
  } else {
    for (std::string_view sym : {"\u00A5", "\uFFE5", "$", "\u20AC", "\u00A3"})
      if (base::startsWith(body, sym)) {
        body.remove_prefix(sym.size());
        break;
      }
  }
  return isPlainNumberPattern(body);
}

NumFmtKeys numFmtKeys(uint32_t id, std::string_view code, std::string_view customCode) {
  NumFmtKeys k;
  k.fmt = fmtTokenFromNumFmt(id, customCode);
  const bool codeIsDate = isDateFormatCode(code);
  if (isDateNumFmtId(id) || codeIsDate) {
    k.date = true;
    // A code with date fields outranks the id: id 14 defined as "h:mm" is a time.
    k.timeOnly = codeIsDate ? isTimeOnlyFormatCode(code) : isTimeOnlyNumFmtId(id);
    // Every date format gets a date token, so the value stays a date when
    // it is saved; a code of its own the page cannot draw shows as "date".
    if (!isDateNumFmtId(id)) k.fmt = dateTokenOf(code);
  }
  // The ids the tokens stand for, as the format defines them, need no code.
  const bool tokenId = id == 1 || id == 2 || id == 3 || id == 4 || id == 9 || id == 10 || id == 14 || id == 49;
  // For an id with a token of its own, the code must be the built-in one; for others the token
  // must equal the code. Id 22 has the token "date" but the code "m/d/yy h:mm", so the code is
  // kept. A custom "yyyy-mm-dd" is its own token and needs no copy.
  const bool exact = tokenId ? code == builtinFormatCode(id) : k.fmt && *k.fmt == code;
  if (!exact && !code.empty() && code != "General") k.fmtCode = std::string(code);
  return k;
}

// --- codes --------------------------------------------------------------------

std::string_view builtinFormatCode(uint32_t id) {
  // Ids without an entry, such as 23 to 26, give empty text. The views point at string literals
  // and so stay valid for the whole run.
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "$#,##0_);($#,##0)";
    case 6: return "$#,##0_);[Red]($#,##0)";
    case 7: return "$#,##0.00_);($#,##0.00)";
    case 8: return "$#,##0.00_);[Red]($#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 27: case 36: case 50: case 52: case 57: return "yyyy\"年\"m\"月\"";
    case 28: case 29: case 51: case 53: case 54: case 58: return "m\"月\"d\"日\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"时\"mm\"分\"";
    case 33: return "h\"时\"mm\"分\"ss\"秒\"";
    case 34: case 55: return "上午/下午h\"时\"mm\"分\"";
    case 35: case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "";
  }
}

namespace {

// The date and time fields of a code, in order: 'y', 'm', 'd', 'h', 's' (one
// entry per run of the same letter) and 'a' for AM/PM markers; brackets [h],
// [m], [s] count as their letter.
std::string dateFields(std::string_view code) {
  std::string fields;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    switch (c) {
      case '"': {
        auto close = code.find('"', i + 1);
        // An unclosed quote or bracket ends the scan, and the fields found so far stand.
        if (close == std::string_view::npos) return fields;
        i = close;
        continue;
      }
      case '\\': case '_': case '*':
        ++i;  // the next byte is literal (a multi-byte character's tail bytes are not letters)
        continue;
      case '[': {
        auto close = code.find(']', i + 1);
        if (close == std::string_view::npos) return fields;
        std::string inner = base::toLowerAscii(code.substr(i + 1, close - i - 1));
        // Only one repeated letter counts, as in [h] or [mm]. Anything else in brackets adds
        // nothing; otherwise the 'd' of [Red] would turn a money format into a date.
        if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string::npos &&
            (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's'))
          fields.push_back(inner[0]);
        i = close;
        continue;
      }
      default:
        break;
    }
    char l = static_cast<char>(base::asciiLower(static_cast<unsigned char>(c)));
    if (l == 'g' && base::equalsFoldAscii(code.substr(i, 7), "general")) {
      i += 6;
      continue;
    }
    if (l == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      ++i;
      continue;
    }
    // The marker is consumed whole, or its two 'm' letters would count as month fields. The loop's
    // own step adds the last character to the 4 or 2 skipped here.
    if (l == 'a' && (base::equalsFoldAscii(code.substr(i, 5), "am/pm") || base::equalsFoldAscii(code.substr(i, 3), "a/p"))) {
      fields.push_back('a');
      i += base::equalsFoldAscii(code.substr(i, 5), "am/pm") ? 4 : 2;
      continue;
    }
    if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      // A run gives one entry, so "h:mm:ss" yields "hms". The same letter after another character
      // starts a new field: "d/d" yields "dd".
      if (fields.empty() || fields.back() != l || (i > 0 && base::asciiLower(static_cast<unsigned char>(code[i - 1])) != l))
        fields.push_back(l);
    }
  }
  return fields;
}

}  // namespace

bool isDateFormatCode(std::string_view code) {
  // An AM/PM marker alone, entered as 'a', does not make a code a date.
  std::string f = dateFields(code);
  return f.find_first_of("ymdhs") != std::string::npos;
}

// Any year or day field rules it out, and an 'm' must prove to be minutes by its neighbours.
// "mm:ss" yields "ms" and passes; "mmm" yields a lone 'm', a month, and fails. Empty fields give
// false through `any`.
bool isTimeOnlyFormatCode(std::string_view code) {
  std::string f = dateFields(code);
  if (f.find_first_of("yd") != std::string::npos) return false;
  bool any = false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == 'h' || f[i] == 's') any = true;
    if (f[i] != 'm') continue;
    // A minute field follows an hour field or precedes a seconds field.
    bool minute = (i > 0 && f[i - 1] == 'h') || (i + 1 < f.size() && f[i + 1] == 's');
    if (!minute) return false;
    any = true;
  }
  return any;
}

// --- values -------------------------------------------------------------------

std::string shortestNumber(double v) {
  // Minus zero compares equal to 0, so it gives "0" as well.
  if (v == 0) return "0";
  std::string out;
  core::AppendFloat(out, v);
  return out;
}

namespace {

// Days since 1970-01-01 -> civil date (proleptic Gregorian).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  // Counts from 0000-03-01, which puts the leap day at the end of the year so that one formula
  // covers the month lengths. Day 19723 becomes 739191: era 5, day 8706 of it, year 23, day 306 of
  // that year. This gives mp 10 and day 1, thus January, and the year moves on to 2024:
  // 2024-01-01.
  z += 719468;
  // The adjustment makes the division round down for negative days, which keeps doe within 0 to
  // 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before.
  if (m <= 2) ++y;
}

char* put2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + (v / 10) % 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

char* putTime(char* p, long long secs) {
  p = put2(p, static_cast<unsigned>(secs / 3600));
  *p++ = ':';
  p = put2(p, static_cast<unsigned>(secs / 60 % 60));
  *p++ = ':';
  return put2(p, static_cast<unsigned>(secs % 60));
}

// Years 0 to 9999, four digits.
char* putDate(char* p, long long y, unsigned m, unsigned d) {
  p = put2(p, static_cast<unsigned>(y / 100));
  p = put2(p, static_cast<unsigned>(y % 100));
  *p++ = '-';
  p = put2(p, m);
  *p++ = '-';
  return put2(p, d);
}

// Date, then the time of day unless it is midnight; the time alone.
size_t putDateTime(char* out, long long y, unsigned m, unsigned d, long long secs, bool timeOnly) {
  // Writes at most 19 characters and no terminator; the returned length is the only mark of the
  // end.
  char* p = out;
  if (timeOnly) return static_cast<size_t>(putTime(p, secs) - out);
  p = putDate(p, y, m, d);
  if (secs != 0) {
    *p++ = ' ';
    p = putTime(p, secs);
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

size_t serialToDateChars(double serial, bool date1904, bool timeOnly, char* out) {
  if (!std::isfinite(serial)) return 0;
  // Day 0 of the 1904 system is day 1462 of the 1900 system; from here on there is a single scale.
  if (date1904) serial += 1462;
  // 2958465 is 9999-12-31, the last day that four year digits can show.
  if (serial < 0 || serial >= 2958466) return 0;
  long long days = static_cast<long long>(std::floor(serial));
  long long secs = std::llround((serial - static_cast<double>(days)) * 86400.0);
  // Rounding to whole seconds can fill the day: 1.999999 leaves 86399.9 seconds, which round to
  // 86400 and become midnight of day 2. Without this step the hour would read 24.
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  long long y = 0;
  unsigned m = 0, d = 0;
  if (!timeOnly) {
    civilFromDays(days - 25569, y, m, d);  // 1899-12-30 is 25569 days before 1970-01-01
    // The last day can round up into the year 10000 after the range check above.
    if (y > 9999) return 0;
  }
  return putDateTime(out, y, m, d, secs, timeOnly);
}

std::optional<std::string> serialToDateText(double serial, bool date1904, bool timeOnly) {
  char buf[kDateTextChars];
  size_t n = serialToDateChars(serial, date1904, timeOnly, buf);
  if (n == 0) return std::nullopt;
  return std::string(buf, n);
}

std::optional<std::string> isoToDateText(std::string_view iso, bool timeOnly) {
  iso = base::trimAscii(iso);
  // Reads exactly `len` digits at `at`. Its length check makes a short text fail instead of being
  // read past its end.
  auto num = [&](size_t at, size_t len, unsigned& v) {
    if (at + len > iso.size()) return false;
    v = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (iso[i] < '0' || iso[i] > '9') return false;
      v = v * 10 + static_cast<unsigned>(iso[i] - '0');
    }
    return true;
  };
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  size_t t = 0;
  // The length is tested before iso[4] and iso[7] are touched, so the order of these conditions
  // matters.
  bool hasDate = num(0, 4, y) && iso.size() >= 10 && iso[4] == '-' && num(5, 2, mo) && iso[7] == '-' && num(8, 2, d);
  if (hasDate) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    t = 10;
    if (t < iso.size() && (iso[t] == 'T' || iso[t] == ' ')) ++t;
  }
  // Without a date t is still 0, so "08:30" is read as a time alone. After a date, t stands behind
  // the 'T' or space. "2024-01-31T08:30:00Z" gives "2024-01-31 08:30:00"; what follows the seconds
  // is ignored.
  bool hasTime = num(t, 2, h) && t + 5 <= iso.size() && iso[t + 2] == ':' && num(t + 3, 2, mi);
  if (hasTime) {
    if (t + 8 <= iso.size() && iso[t + 5] == ':') num(t + 6, 2, s);
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  }
  if (!hasDate && !hasTime) return std::nullopt;
  long long secs = h * 3600LL + mi * 60LL + s;
  // A time alone cannot fill a date format. The reverse is allowed: a date alone under a time
  // format gives "00:00:00".
  if (!timeOnly && !hasDate) return std::nullopt;
  char buf[kDateTextChars];
  return std::string(buf, putDateTime(buf, y, mo, d, secs, timeOnly));
}

// --- the renderer -------------------------------------------------------------

namespace {

// Comma exists only while parsing; finishSection turns every one into grouping, scaling or literal
// text, so the renderers do not meet it.
enum class TK { Lit, Digit, Point, Exp, Percent, Slash, Text, General, Comma };

struct Tok {
  TK kind;
  std::string text;  // Lit
  char ch = 0;       // Digit: '0', '#' or '?'; Exp: '+' or '-'
};

// One part of a code between semicolons. parseCode sets the tokens and the condition;
// finishSection derives the grouping, the scale, the percents and the flags from the tokens.
struct Section {
  std::vector<Tok> toks;
  bool hasCond = false;
  std::string condOp;
  double condVal = 0;
  bool grouping = false;
  int scale = 0;     // trailing commas: divide by 1000 each
  int percents = 0;  // multiply by 100 each
  bool hasDigits = false, hasText = false, hasGeneral = false, hasExp = false, hasSlash = false;
};

bool condHolds(const Section& s, double v) {
  const std::string& op = s.condOp;
  if (op == "<") return v < s.condVal;
  if (op == "<=") return v <= s.condVal;
  if (op == ">") return v > s.condVal;
  if (op == ">=") return v >= s.condVal;
  if (op == "<>") return v != s.condVal;
  // "=" and any operator not listed above compare for equality.
  return v == s.condVal;
}

// Neighbouring literals are joined into one token. renderFraction depends on this to find a fixed
// denominator such as "16" in a single text.
void appendLit(std::vector<Tok>& toks, std::string_view text) {
  if (!toks.empty() && toks.back().kind == TK::Lit)
    toks.back().text += text;
  else
    toks.push_back({TK::Lit, std::string(text)});
}

// One UTF-8 character at `i` (the whole sequence).
std::string_view charAt(std::string_view s, size_t i) {
  size_t pos = i;
  base::decodeUtf8At(s, pos);
  return s.substr(i, pos - i);
}

void finishSection(Section& s) {
  auto& t = s.toks;
  // Commas: between digit placeholders of the integer part they group; right
  // after the last placeholder they scale; anywhere else they are text.
  bool inInt = true;
  // Roles are all settled before any token changes, because the tests below look for neighbours
  // that are still Comma.
  std::vector<char> role(t.size(), 0);  // 'g' groups, 's' scales, 'l' is text
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == TK::Point || t[i].kind == TK::Exp) inInt = false;
    if (t[i].kind != TK::Comma) continue;
    // A run of commas is judged as a whole by what stands at its two ends. In "#,##0.00,," the
    // first comma groups and the last two scale, so 1234567890 is divided by a million and shows
    // as 1,234.57.
    size_t p = i, n = i;
    while (p > 0 && t[p - 1].kind == TK::Comma) --p;
    while (n + 1 < t.size() && t[n + 1].kind == TK::Comma) ++n;
    bool prevDigit = p > 0 && t[p - 1].kind == TK::Digit;
    bool nextDigit = n + 1 < t.size() && t[n + 1].kind == TK::Digit;
    role[i] = prevDigit && nextDigit && inInt ? 'g' : prevDigit && !nextDigit ? 's' : 'l';
  }
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != TK::Comma) continue;
    if (role[i] == 'g') s.grouping = true;
    if (role[i] == 's') ++s.scale;
    t[i].kind = TK::Lit;
    // Grouping and scaling commas become empty literals, which the merge below drops. Placeholders
    // on both sides of them then stand next to each other.
    t[i].text = role[i] == 'l' ? "," : "";
  }
  std::vector<Tok> merged;
  for (auto& tok : t) {
    if (tok.kind == TK::Lit) {
      if (!tok.text.empty()) appendLit(merged, tok.text);
      continue;
    }
    merged.push_back(std::move(tok));
  }
  t = std::move(merged);
  // Counted after the merge, when the tokens are final.
  for (const auto& tok : t) {
    s.hasDigits |= tok.kind == TK::Digit;
    s.hasText |= tok.kind == TK::Text;
    s.hasGeneral |= tok.kind == TK::General;
    s.hasExp |= tok.kind == TK::Exp;
    s.hasSlash |= tok.kind == TK::Slash;
    s.percents += tok.kind == TK::Percent;
  }
}

// Splits a code into sections of tokens. There is at least one section, even for an empty code,
// and a semicolon opens another that may stay empty: ";;;" gives four empty sections, which show
// nothing.
std::vector<Section> parseCode(std::string_view code) {
  std::vector<Section> out(1);
  bool point = false;
  for (size_t i = 0; i < code.size();) {
    // Taken anew on each turn, since adding a section can move the others in memory.
    Section& s = out.back();
    char c = code[i];
    switch (c) {
      case ';':
        out.emplace_back();
        point = false;
        ++i;
        continue;
      case '"': {
        auto close = code.find('"', i + 1);
        // An unclosed quote takes the rest of the code; i then ends past the size, which stops the
        // loop.
        if (close == std::string_view::npos) close = code.size();
        appendLit(s.toks, code.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      case '\\': {
        if (i + 1 < code.size()) {
          auto ch = charAt(code, i + 1);
          appendLit(s.toks, ch);
          i += 1 + ch.size();
        } else {
          ++i;
        }
        continue;
      }
      // '_' asks for a gap as wide as the next character, given here as one space; '*' asks for a
      // fill, which is left out. Both consume the character after them, so it does not show.
      case '_':
        appendLit(s.toks, " ");
        i += 1 + (i + 1 < code.size() ? charAt(code, i + 1).size() : 0);
        continue;
      case '*':
        i += 1 + (i + 1 < code.size() ? charAt(code, i + 1).size() : 0);
        continue;
      case '[': {
        auto close = code.find(']', i + 1);
        if (close == std::string_view::npos) close = code.size();
        std::string_view inner = code.substr(i + 1, close - i - 1);
        if (!inner.empty() && inner[0] == '$') {
          std::string_view sym = inner.substr(1);
          // The text up to the '-' is the currency symbol and the rest is a locale: [$€-407] shows
          // "€", and [$-409] adds an empty literal that finishSection drops.
          appendLit(s.toks, sym.substr(0, sym.find('-')));
        } else if (!inner.empty() && (inner[0] == '<' || inner[0] == '>' || inner[0] == '=')) {
          size_t k = 0;
          while (k < inner.size() && (inner[k] == '<' || inner[k] == '>' || inner[k] == '=')) ++k;
          double v = 0;
          std::string_view num = base::trimAscii(inner.substr(k));
          auto r = std::from_chars(num.data(), num.data() + num.size(), v);
          // [>=100] sets the operator ">=" and the value 100. A bracket with an unreadable number
          // is dropped like a colour and leaves the section without a condition.
          if (r.ec == std::errc() && k <= 2) {
            s.hasCond = true;
            s.condOp = std::string(inner.substr(0, k));
            s.condVal = v;
          }
        }
        i = close + 1;
        continue;
      }
      case '0': case '#': case '?':
        s.toks.push_back({TK::Digit, {}, c});
        ++i;
        continue;
      case '.':
        // Only the first point of a section separates the decimals; later ones are plain text.
        if (!point) {
          s.toks.push_back({TK::Point, {}});
          point = true;
        } else {
          appendLit(s.toks, ".");
        }
        ++i;
        continue;
      case ',':
        s.toks.push_back({TK::Comma, {}});
        ++i;
        continue;
      case '%':
        s.toks.push_back({TK::Percent, {}});
        ++i;
        continue;
      case '/':
        s.toks.push_back({TK::Slash, {}});
        ++i;
        continue;
      case '@':
        s.toks.push_back({TK::Text, {}});
        ++i;
        continue;
      case 'E': case 'e':
        // An 'E' is an exponent only with a sign after it; otherwise it is a letter.
        if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
          s.toks.push_back({TK::Exp, {}, code[i + 1]});
          i += 2;
          continue;
        }
        break;
      case 'G': case 'g':
        if (base::equalsFoldAscii(code.substr(i, 7), "general")) {
          s.toks.push_back({TK::General, {}});
          i += 7;
          continue;
        }
        break;
      default:
        break;
    }
    auto ch = charAt(code, i);
    appendLit(s.toks, ch);
    i += ch.size();
  }
  // Done at the end because a comma's role depends on the tokens after it.
  for (auto& s : out) finishSection(s);
  return out;
}

// Limits the digits computed, not the placeholders: fillFraction treats positions past this as
// zeros.
constexpr int kMaxDecimals = 30;

// |a| with exactly `decimals` decimals, halves away from zero (on the double's
// exact value): the integer digits without leading zeros ("" for 0) and the
// decimals.
void fixedDigits(double a, int decimals, std::string& intPart, std::string& fracPart) {
  static thread_local char buf[1400];
  // The 40 extra digits let the first dropped digit be judged on the stored value and not on an
  // already rounded text. 1.005 is stored slightly below that, so two decimals give 1.00. The
  // widest finite double takes 309 integer digits, the point and at most 70 decimals, 380
  // characters.
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals + 40);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t dot = s.find('.');
  std::string digits(s.substr(0, dot));
  std::string_view frac = s.substr(dot + 1);
  digits.append(frac.substr(0, static_cast<size_t>(decimals)));
  // Rounds up by carrying through the digits as text. 9.996 with two decimals has the digits "999"
  // and a dropped digit that rounds up; all three turn to 0 and a 1 goes in front: "1000", which
  // splits into "10" and "00".
  if (frac[static_cast<size_t>(decimals)] >= '5') {
    size_t k = digits.size();
    while (k > 0) {
      --k;
      if (digits[k] == '9') {
        digits[k] = '0';
      } else {
        ++digits[k];
        break;
      }
      if (k == 0) {
        digits.insert(digits.begin(), '1');
        break;
      }
    }
  }
  // Counted from the right end, since the carry may have added a digit in front.
  size_t intLen = digits.size() - static_cast<size_t>(decimals);
  intPart = digits.substr(0, intLen);
  fracPart = digits.substr(intLen);
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

std::string groupThousands(const std::string& digits) {
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[i]);
    // Digits still to come decide the place of the comma: in "1234567" it follows where 6 and 3
    // are left, giving "1,234,567".
    size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out.push_back(',');
  }
  return out;
}

// Digits of the integer part into its placeholders `ph` (indexes into toks),
// right to left; the first placeholder takes any extra leading digits.
void fillInteger(const std::vector<Tok>& toks, const std::vector<size_t>& ph, const std::string& digits, bool grouping,
                 std::vector<std::string>& slot) {
  if (ph.empty()) return;
  // With grouping, the whole number goes into the first placeholder and the others stay empty. The
  // '0' placeholders set the least number of digits: 5 under "0,000" becomes "0005" and then
  // "0,005".
  if (grouping) {
    size_t zeros = 0;
    for (size_t p : ph) zeros += toks[p].ch == '0';
    std::string d = digits;
    if (d.size() < zeros) d.insert(0, zeros - d.size(), '0');
    slot[ph.front()] = groupThousands(d);
    return;
  }
  ptrdiff_t di = static_cast<ptrdiff_t>(digits.size()) - 1;
  // Filling from the right keeps literals between placeholders in place: 5551234567 under "(000)
  // 000-0000" gives "(555) 123-4567". Once the digits run out, '0' shows a zero, '?' a space and
  // '#' nothing.
  for (size_t k = ph.size(); k-- > 0;) {
    size_t p = ph[k];
    if (k == 0 && di >= 0) {
      slot[p] = digits.substr(0, static_cast<size_t>(di) + 1);
      di = -1;
    } else if (di >= 0) {
      slot[p] = std::string(1, digits[static_cast<size_t>(di--)]);
    } else {
      slot[p] = toks[p].ch == '0' ? "0" : toks[p].ch == '?' ? " " : "";
    }
  }
}

void fillFraction(const std::vector<Tok>& toks, const std::vector<size_t>& ph, const std::string& digits,
                  std::vector<std::string>& slot) {
  bool trimming = true;
  for (size_t k = ph.size(); k-- > 0;) {
    size_t p = ph[k];
    char d = k < digits.size() ? digits[k] : '0';
    // Drops trailing zeros from the right until a digit or a '0' placeholder must show; zeros
    // further left then stay. 1.05 under "0.0##" has the decimals "050": the last one goes, and
    // the first remains.
    if (trimming && d == '0' && toks[p].ch != '0') {
      slot[p] = toks[p].ch == '?' ? " " : "";
      continue;
    }
    trimming = false;
    slot[p] = std::string(1, d);
  }
}

// Literals and percent signs print themselves; for any other token its slot is printed, so one the
// renderer left empty disappears.
std::string joinSlots(const std::vector<Tok>& toks, const std::vector<std::string>& slot) {
  std::string out;
  for (size_t i = 0; i < toks.size(); ++i) {
    switch (toks[i].kind) {
      case TK::Lit: out += toks[i].text; break;
      case TK::Percent: out += '%'; break;
      default: out += slot[i]; break;
    }
  }
  return out;
}

// A fixed-point section: integer placeholders, an optional point, decimals.
std::string renderFixed(const Section& s, double a, bool& zero) {
  const auto& t = s.toks;
  std::vector<size_t> intPh, fracPh;
  bool afterPoint = false;
  std::vector<std::string> slot(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == TK::Point) {
      afterPoint = true;
      slot[i] = ".";
    } else if (t[i].kind == TK::Digit) {
      (afterPoint ? fracPh : intPh).push_back(i);
    } else if (t[i].kind == TK::Slash) {
      slot[i] = "/";
    }
  }
  int decimals = std::min<int>(static_cast<int>(fracPh.size()), kMaxDecimals);
  std::string ip, fp;
  fixedDigits(a, decimals, ip, fp);
  // Judged on the rounded digits, so renderSection can leave the minus off: -0.001 under "0.00"
  // shows "0.00".
  zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
  if (intPh.empty() && !ip.empty()) {
    // No integer placeholder: the integer digits go just before the point.
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i].kind == TK::Point) slot[i] = ip + ".";
  }
  fillInteger(t, intPh, ip, s.grouping, slot);
  fillFraction(t, fracPh, fp, slot);
  return joinSlots(t, slot);
}

std::string renderExponent(const Section& s, double a, bool& zero) {
  const auto& t = s.toks;
  std::vector<size_t> intPh, fracPh, expPh;
  int stage = 0;  // 0 integer, 1 fraction, 2 exponent
  size_t expAt = 0;
  std::vector<std::string> slot(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == TK::Point && stage == 0) {
      stage = 1;
      slot[i] = ".";
    } else if (t[i].kind == TK::Exp && stage < 2) {
      stage = 2;
      expAt = i;
    } else if (t[i].kind == TK::Digit) {
      (stage == 0 ? intPh : stage == 1 ? fracPh : expPh).push_back(i);
    }
  }
  const int nInt = std::max<int>(1, static_cast<int>(intPh.size()));
  bool engineering = false;
  // A '#' among several integer placeholders makes the exponent move in steps of their number.
  // Under "##0.0E+0", 12345 has e = 4, which drops to 3 and gives "12.3E+3". Under "00.0E+0" the
  // exponent is instead set so that two integer digits show.
  for (size_t p : intPh) engineering |= t[p].ch == '#';
  engineering = engineering && nInt > 1;
  int decimals = std::min<int>(static_cast<int>(fracPh.size()), kMaxDecimals);
  int e = 0;
  if (a != 0) {
    e = static_cast<int>(std::floor(std::log10(a)));
    if (engineering) {
      // Divided as a double so that negative exponents round down too: -4 with three placeholders
      // becomes -6, not -3.
      e = static_cast<int>(std::floor(static_cast<double>(e) / nInt)) * nInt;
    } else {
      e -= nInt - 1;
    }
  }
  std::string ip, fp;
  // Rounding can add an integer digit: 9.996 under "0.00E+00" first gives "10.00". The second pass
  // raises the exponent by one and gives "1.00E+01".
  for (int round = 0; round < 2; ++round) {
    double m = a == 0 ? 0 : a / std::pow(10.0, e);
    fixedDigits(m, decimals, ip, fp);
    if (static_cast<int>(ip.size()) <= nInt) break;
    e += engineering ? nInt : 1;
  }
  zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
  fillInteger(t, intPh, ip, false, slot);
  fillFraction(t, fracPh, fp, slot);
  std::string ed = std::to_string(e < 0 ? -e : e);
  size_t minDigits = 0;
  for (size_t p : expPh) minDigits += t[p].ch == '0';
  if (ed.size() < minDigits) ed.insert(0, minDigits - ed.size(), '0');
  // A minus shows for any negative exponent, a plus only where the code says "E+".
  std::string head = "E";
  if (e < 0)
    head += '-';
  else if (t[expAt].ch == '+')
    head += '+';
  slot[expAt] = head + ed;
  for (size_t p : expPh) slot[p].clear();
  return joinSlots(t, slot);
}

// The closest n/d to x >= 0 with 1 <= d <= maxDen, of equally close ones the
// smallest d: the continued fraction's last convergent within the bound, or
// the semiconvergent after it when that is closer. A few steps a value, where
// trying every denominator costs thousands.
void bestFraction(double x, long long maxDen, long long& num, long long& den) {
  // Numerators stay within x * maxDen; past that (or with no fraction part
  // left to show at such sizes) the whole number stands.
  if (!(x * static_cast<double>(maxDen) < 4e18)) {
    num = x < 9e18 ? std::llround(x) : 0;
    den = 1;
    return;
  }
  // p1/q1 is the latest convergent and p0/q0 the one before. For 0.333 with a bound of 9 the steps
  // give 0/1, then 1/3; the next denominator is over the bound, and the fallback 2/7 lies further
  // off, so 1/3 stays.
  long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int i = 0; i < 64; ++i) {
    // A partial quotient past the bound puts the next denominator past it too.
    const double af = q1 > 0 ? std::min(std::floor(r), static_cast<double>(maxDen) + 1) : std::floor(r);
    const long long a = static_cast<long long>(af);
    const long long q2 = a * q1 + q0;
    if (q2 > maxDen) {
      // The largest k that keeps the denominator within the bound. q1 is not 0 here: the first
      // step always gives a denominator of 1.
      const long long k = (maxDen - q0) / q1;
      const long long ps = p0 + k * p1, qs = q0 + k * q1;
      const double es = std::fabs(x - double(ps) / double(qs)), ec = std::fabs(x - double(p1) / double(q1));
      // It must be closer by more than rounding noise, so a tie keeps the smaller denominator.
      if (es < ec - 1e-15) p1 = ps, q1 = qs;
      break;
    }
    const long long p2 = a * p1 + p0;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double frac = r - af;
    // The fraction is used up; going on would divide by nearly 0.
    if (frac < 1e-15) break;
    r = 1 / frac;
  }
  num = p1;
  den = q1;
}

std::string renderFraction(const Section& s, double a, bool& zero) {
  const auto& t = s.toks;
  // The caller comes here only for a section that has a slash, so the search ends.
  size_t slash = 0;
  while (t[slash].kind != TK::Slash) ++slash;
  // Denominator: placeholders after the slash, or a fixed number.
  std::vector<size_t> denPh;
  long long fixedDen = 0;
  size_t after = slash + 1;
  for (; after < t.size() && t[after].kind == TK::Digit; ++after) denPh.push_back(after);
  // Digits 1 to 9 in a code are literals, so the 16 of "# ?/16" arrives as text, which also prints
  // the denominator. 2.3 leaves 0.3 * 16 = 4.8, rounded to 5: "2 5/16".
  if (denPh.empty() && after < t.size() && t[after].kind == TK::Lit) {
    const std::string& lit = t[after].text;
    size_t k = 0;
    while (k < lit.size() && lit[k] >= '0' && lit[k] <= '9' && k < 6) fixedDen = fixedDen * 10 + (lit[k++] - '0');
  }
  std::vector<size_t> numPh, intPh;
  // The run of placeholders touching the slash is the numerator; any before it form the integer
  // part.
  size_t b = slash;
  while (b > 0 && t[b - 1].kind == TK::Digit) numPh.insert(numPh.begin(), --b);
  for (size_t i = 0; i < b; ++i)
    if (t[i].kind == TK::Digit) intPh.push_back(i);
  // Without an integer part the whole value goes into the fraction: 2.5 under "?/?" gives "5/2".
  double whole = intPh.empty() ? 0 : std::floor(a);
  double f = a - whole;
  long long num = 0, den = 1;
  if (fixedDen > 0) {
    den = fixedDen;
    num = std::llround(f * static_cast<double>(den));
  } else {
    int digits = std::clamp<int>(static_cast<int>(denPh.size()), 1, 4);
    long long maxDen = 1;
    for (int i = 0; i < digits; ++i) maxDen *= 10;
    bestFraction(f, maxDen - 1, num, den);
  }
  // A fraction that rounds up to one moves into the whole number: 2.99 under "# ?/?" finds 1/1 and
  // shows 3.
  if (!intPh.empty() && num >= den) {
    whole += 1;
    num = 0;
  }
  zero = whole == 0 && num == 0;
  std::vector<std::string> slot(t.size());
  std::string ip, fp;
  fixedDigits(whole, 0, ip, fp);
  if (!intPh.empty()) {
    // '#' shows nothing for 0, so a value of zero would otherwise come out blank.
    if (ip.empty() && num == 0) ip = "0";
    fillInteger(t, intPh, ip, s.grouping, slot);
  }
  std::string ns = std::to_string(num), ds = std::to_string(den);
  if (!intPh.empty() && num == 0) {
    // A whole number: the fraction's place stays blank.
    size_t width = std::max(numPh.size(), size_t(1)) + 1 + std::max(denPh.size(), ds.size());
    for (size_t p : numPh) slot[p].clear();
    for (size_t p : denPh) slot[p].clear();
    slot[slash] = std::string(width, ' ');
    // A fixed denominator is part of a literal, so it is erased from a copy; the parsed section is
    // shared by all later calls.
    std::vector<Tok> toks = t;
    if (after < toks.size() && fixedDen > 0) toks[after].text.erase(0, ds.size());
    return joinSlots(toks, slot);
  }
  if (!numPh.empty()) {
    if (ns.size() < numPh.size()) ns.insert(0, numPh.size() - ns.size(), ' ');
    slot[numPh.front()] = ns;
    for (size_t k = 1; k < numPh.size(); ++k) slot[numPh[k]].clear();
  }
  slot[slash] = numPh.empty() ? ns + "/" : "/";
  if (!denPh.empty()) {
    if (ds.size() < denPh.size()) ds.append(denPh.size() - ds.size(), ' ');
    slot[denPh.front()] = ds;
    for (size_t k = 1; k < denPh.size(); ++k) slot[denPh[k]].clear();
  }
  return joinSlots(t, slot);
}

// Renders the absolute value and adds the sign at the end. signedOut is false where the section
// was picked by sign, as the code's own brackets or dash then mark a negative. Percent signs and
// scaling commas apply before rounding: 0.256 under "0%" becomes 25.6 and shows "26%".
std::string renderSection(const Section& s, double v, bool signedOut) {
  double a = std::fabs(v);
  for (int i = 0; i < s.percents; ++i) a *= 100;
  for (int i = 0; i < s.scale; ++i) a /= 1000;
  std::string body;
  bool zero = a == 0;
  if (s.hasGeneral) {
    std::vector<std::string> slot(s.toks.size());
    for (size_t i = 0; i < s.toks.size(); ++i)
      if (s.toks[i].kind == TK::General) slot[i] = shortestNumber(a);
    body = joinSlots(s.toks, slot);
  } else if (!s.hasDigits) {
    body = joinSlots(s.toks, std::vector<std::string>(s.toks.size()));
  } else if (s.hasExp) {
    body = renderExponent(s, a, zero);
  } else if (s.hasSlash) {
    // A slash makes a fraction only with a placeholder before it and a placeholder or text after
    // it; otherwise it is an ordinary character.
    bool fraction = false;
    for (size_t i = 0; i + 1 < s.toks.size(); ++i)
      if (s.toks[i].kind == TK::Slash && (s.toks[i + 1].kind == TK::Digit || s.toks[i + 1].kind == TK::Lit) && i > 0 &&
          s.toks[i - 1].kind == TK::Digit)
        fraction = true;
    body = fraction ? renderFraction(s, a, zero) : renderFixed(s, a, zero);
  } else {
    body = renderFixed(s, a, zero);
  }
  // A section of literals alone shows no sign.
  if (signedOut && v < 0 && !zero && (s.hasDigits || s.hasGeneral)) body.insert(body.begin(), '-');
  return body;
}

}  // namespace

// While general is false, sections holds at least one entry; format reads the first without a
// check.
struct NumberFormat::Impl {
  std::vector<Section> sections;
  bool general = true;
};

NumberFormat::NumberFormat() : impl_(std::make_unique<Impl>()) {}

NumberFormat::NumberFormat(std::string_view code) : impl_(std::make_unique<Impl>()) {
  std::string_view c = base::trimAscii(code);
  if (c.empty() || base::equalsFoldAscii(c, "general")) return;
  // Office programs keep codes to 255 characters; a longer one would cost its
  // length on every cell, so it shows numbers as General.
  if (c.size() > kMaxRenderedCode) return;
  // The untrimmed code is parsed, so outer spaces stay in the shown text.
  impl_->sections = parseCode(code);
  impl_->general = false;
}

// Defined here because Impl is complete only in this file. A moved-from NumberFormat has no Impl
// and must be assigned to before it is used again.
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;

bool NumberFormat::isGeneral() const { return impl_->general; }

std::string NumberFormat::format(double v) const {
  // Handled first, since the digit code below needs a finite number.
  if (!std::isfinite(v)) return v != v ? "NaN" : v > 0 ? "+Inf" : "-Inf";
  if (impl_->general) return shortestNumber(v);
  const auto& secs = impl_->sections;
  // A fourth section is for text and takes no part here.
  size_t n = std::min<size_t>(secs.size(), 3);
  // A lone text section ("@") shows numbers as General.
  if (n == 1 && secs[0].hasText && !secs[0].hasDigits && !secs[0].hasGeneral) return shortestNumber(v);
  // Conditions replace the choice by sign, and such a section keeps the minus. Under "[<1]0.00;0",
  // 0.5 shows "0.50" and 5 fails the condition and shows "5". When both conditions fail and no
  // third section exists, the number shows as General.
  if (secs[0].hasCond || (n > 1 && secs[1].hasCond)) {
    if (secs[0].hasCond && condHolds(secs[0], v)) return renderSection(secs[0], v, true);
    if (n > 1 && secs[1].hasCond) {
      if (condHolds(secs[1], v)) return renderSection(secs[1], v, true);
      if (n > 2) return renderSection(secs[2], v, true);
      return shortestNumber(v);
    }
    if (n > 1) return renderSection(secs[1], v, true);
    return renderSection(secs[0], v, true);
  }
  if (n == 1) return renderSection(secs[0], v, true);
  // Zero goes with the positive numbers. The choice uses the value before rounding: -0.001 under
  // "0.00;(0.00)" shows "(0.00)".
  if (n == 2) return v >= 0 ? renderSection(secs[0], v, false) : renderSection(secs[1], v, false);
  if (v > 0) return renderSection(secs[0], v, false);
  if (v < 0) return renderSection(secs[1], v, false);
  return renderSection(secs[2], v, false);
}

// Uses the fourth section if there is one, else the first with an '@', else gives the text
// unchanged. A fourth section without '@' replaces the text by its literals, so ";;;" hides it.
std::string NumberFormat::formatText(std::string_view text) const {
  if (impl_->general) return std::string(text);
  const auto& secs = impl_->sections;
  const Section* s = nullptr;
  if (secs.size() >= 4)
    s = &secs[3];
  else
    for (const auto& sec : secs)
      if (sec.hasText) {
        s = &sec;
        break;
      }
  if (!s) return std::string(text);
  std::string out;
  for (const auto& tok : s->toks) {
    // Number tokens of the section have nothing to show for a text and are skipped.
    if (tok.kind == TK::Lit) out += tok.text;
    if (tok.kind == TK::Text) out += text;
  }
  return out;
}

}  // namespace quillmere::parser::xlsx
