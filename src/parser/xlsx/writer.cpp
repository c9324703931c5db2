// WriteXLSX: workbook JSON to an .xlsx file. The JSON is read in one
// streaming pass; each cell goes into the in-memory workbook as soon as its
// object ends, so a large workbook never exists as a tree. Only merges and
// lists wait for the end of their sheet, which orders them.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/log.h"
#include "base/picture_size.h"
#include "base/utf8.h"
#include "builders/xlsbuilder/book.h"
#include "builders/xlsbuilder/workbook.h"
#include "core/json.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/numfmt.h"
#include "parser/xlsx/values.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/writer.h"

namespace quillmere::parser::xlsx {

namespace xb = builders::xlsbuilder;

// --- value rules ------------------------------------------------------------------

std::optional<std::string> workbookARGB(std::string_view c) {
  // Spaces go first, then '#', then "0x", so " #1a2b3c" and "0x1A2B3C" both come down to bare
  // digits before the length is checked.
  c = base::trimAscii(c);
  if (!c.empty() && c[0] == '#') c.remove_prefix(1);
  // No real colour loses digits here, because 'x' is not a hex digit.
  if (c.size() >= 2 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X')) c.remove_prefix(2);
  if (c.size() != 6 && c.size() != 8) return std::nullopt;
  for (char ch : c)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) return std::nullopt;
  // The last six digits are the colour; the leading two of an eight-digit form are dropped and
  // full opacity is put in their place. "80ff0000" gives "FFFF0000".
  return "FF" + base::toUpperAscii(c.substr(c.size() - 6));
}

// Walks the text by hand against the JSON number grammar before converting it, because a text that
// merely resembles a number must stay text in the workbook. "+5", ".5", "5.", "1e" and "12%" are
// refused; "-0.5" and "1E+3" pass.
std::optional<double> decimalNumber(std::string_view v) {
  size_t i = 0;
  if (i < v.size() && v[i] == '-') ++i;
  const size_t intStart = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  if (i == intStart) return std::nullopt;
  // "0" and "0.5" pass but "007" does not, so codes written with leading zeros keep them as text.
  if (v[intStart] == '0' && i - intStart > 1) return std::nullopt;
  if (i < v.size() && v[i] == '.') {
    const size_t f = ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == f) return std::nullopt;
  }
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    const size_t e = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == e) return std::nullopt;
  }
  if (i != v.size()) return std::nullopt;
  double d = 0;
  // The scan above found at least one digit, so the text is not empty and its first character can
  // be read.
  const char* at = v.data();
  if (*at == '-') ++at;  // from_chars takes no sign of its own here: done below
  auto r = std::from_chars(at, v.data() + v.size(), d);
  // A text that fits the grammar can still be too large for a double: "1e999" ends here and is
  // kept as text by the callers.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d)) return std::nullopt;
  if (at != v.data()) d = -d;
  return d;
}

namespace {

// Reads exactly n digits starting at pos. The length is tested first, so callers may ask past the
// end. On failure `out` may already hold part of the number and must not be used.
bool digitsAt(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Days from 1970-01-01 of a civil date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day at its very end; January and February
  // therefore belong to the year before.
  y -= m <= 2;
  // Rounds towards minus infinity, so that years below zero also land in the right 400-year block
  // and yoe stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. With m unsigned, adding -3 wraps round and still gives m
  // - 3. March 1 gives 0, and January 1 gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The last number makes 1970-01-01 come out as 0: year 1969 is block 4 with yoe 369, doe is
  // 135080, and 4 * 146097 + 135080 = 719468.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// "hh:mm[:ss]" as a fraction of a day.
std::optional<double> timeFraction(std::string_view t) {
  // The seconds start at 0 for the short form; h and m are read only after digitsAt has filled
  // them.
  int h, m, s = 0;
  // Fixing the length first is what makes the index reads below stay inside the text.
  if (t.size() != 5 && t.size() != 8) return std::nullopt;
  if (!digitsAt(t, 0, 2, h) || t[2] != ':' || !digitsAt(t, 3, 2, m)) return std::nullopt;
  if (t.size() == 8 && (t[5] != ':' || !digitsAt(t, 6, 2, s))) return std::nullopt;
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  // "12:30" is 45000 seconds, about 0.5208 of a day. "24:00" was refused above, so the result is
  // below 1.
  return (h * 3600 + m * 60 + s) / 86400.0;
}

// "date" is answered directly. Another token is looked up and judged by its built-in id when it
// has one, otherwise by its format code; an unknown token is not a date.
bool isDateToken(std::string_view fmt) {
  if (fmt == "date") return true;
  auto choice = numFmtFromToken(fmt);
  if (!choice) return false;
  if (choice->id) return isDateNumFmtId(*choice->id);
  return isDateFormatCode(choice->code);
}

}  // namespace

// Tells the forms apart by length: 5 or 8 characters with a colon in third place are a time alone,
// 10 characters a date, and more than 10 a date, one space and a time. Anything else gives
// nothing, and numericValue's callers then keep the text.
std::optional<double> dateSerial(std::string_view v) {
  if (v.size() == 5 || v.size() == 8)
    if (v[2] == ':') return timeFraction(v);
  int y, mo, d;
  if (v.size() < 10 || !digitsAt(v, 0, 4, y) || v[4] != '-' || !digitsAt(v, 5, 2, mo) || v[7] != '-' ||
      !digitsAt(v, 8, 2, d))
    return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes the table. February has 29 days there, so the leap year
  // test below has to follow.
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return std::nullopt;
  double fraction = 0;
  if (v.size() > 10) {
    // Just a space may separate date and time; "2024-01-15T10:00" is refused.
    if (v[10] != ' ') return std::nullopt;
    auto f = timeFraction(v.substr(11));
    if (!f) return std::nullopt;
    fraction = *f;
  }
  // Day 0 is 1899-12-30, so 1900-03-01 gives 61 and 2024-01-15 gives 45306; with " 12:00" after it
  // the latter becomes 45306.5.
  const long long serial = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) -
                           daysFromCivil(1899, 12, 30);
  // Days before day 0 have no serial number here, so such dates stay text.
  if (serial < 0) return std::nullopt;
  return static_cast<double>(serial) + fraction;
}

// The order of the tests decides the type. "@" keeps even "42" as text. A plain number comes
// before the date reading, so "45306" under a date format is taken as the serial itself.
// "2024-01-15" becomes a number only when the format is a date.
std::optional<double> numericValue(std::string_view value, std::string_view fmt) {
  if (fmt == "@") return std::nullopt;
  if (auto n = decimalNumber(value)) return n;
  if (!fmt.empty() && isDateToken(fmt)) return dateSerial(value);
  return std::nullopt;
}

// Makes an input name fit for a sheet by replacing, dropping, trimming and cutting. Two inputs can
// end up equal, such as "a/b" and "a_b"; endSheet makes the names differ.
std::string sheetNameFor(std::string_view name) {
  std::string out;
  size_t pos = 0;
  while (pos < name.size()) {
    char32_t cp = base::decodeUtf8At(name, pos);
    // beginSheet relies on control characters being dropped: its place names start with one and so
    // cannot clash with a result of this function.
    if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) continue;
    // The test for ASCII must come before the cast to char: U+013A would otherwise be cut down to
    // 0x3A and be taken for ':'.
    if (cp < 0x80 && std::string_view(":\\/?*[]").find(static_cast<char>(cp)) != std::string_view::npos) cp = '_';
    base::appendUtf8(out, cp);
  }
  // Apostrophes inside a name stay; those at its two ends go, as the format does not allow them
  // there.
  auto trimQuotes = [](std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == '\'') ++a;
    while (b > a && s[b - 1] == '\'') --b;
    s = s.substr(a, b - a);
  };
  trimQuotes(out);
  // At most 31 characters as the format counts them (UTF-16 units).
  size_t units = 0;
  pos = 0;
  while (pos < out.size()) {
    size_t at = pos;
    char32_t cp = base::decodeUtf8At(out, pos);
    // A character beyond U+FFFF takes two units, so fifteen emoji make 30 and a sixteenth no
    // longer fits.
    units += cp > 0xFFFF ? 2 : 1;
    if (units > 31) {
      // Cuts at the start of the character that went over the limit, so no UTF-8 sequence is
      // split.
      out.resize(at);
      break;
    }
  }
  // Trimmed a second time because the cut can leave an apostrophe at the new end.
  trimQuotes(out);
  return out.empty() ? std::string("Sheet1") : out;
}

namespace {

constexpr std::string_view kErrorTexts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};

// Sorts the shown text of a formula cell into error, number or text, for cells that carry no
// usable stored type. An empty value, "#ERROR" and a text that is itself a formula are no result,
// so the default value goes back.
xb::CachedValue cachedResult(std::string_view value, std::string_view fmt) {
  xb::CachedValue c;
  if (value.empty() || value == "#ERROR" || value[0] == '=') return c;
  for (auto e : kErrorTexts)
    if (value == e) {
      c.kind = xb::CachedValue::Kind::Error;
      c.text = std::string(value);
      return c;
    }
  // Uses the same rule as a plain cell: "2024-01-15" under "date" is cached as the number 45306,
  // not as text.
  if (auto n = numericValue(value, fmt)) {
    c.kind = xb::CachedValue::Kind::Number;
    c.number = *n;
    return c;
  }
  c.kind = xb::CachedValue::Kind::Text;
  c.text = std::string(value);
  return c;
}

// A whole decimal number, digits only.
std::optional<uint64_t> wholeNumber(std::string_view s) {
  // At most 18 digits stay below 10^18, so the sum below cannot overflow 64 bits.
  if (s.empty() || s.size() > 18) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

// A cell's place, counted from 0.
struct Key {
  uint32_t row = 0, col = 0;
};
// "3-0" is row 3, column 0, the cell named A4. The text is split at the first dash, so "1-2-3"
// fails on its second part. Places outside the sheet's limits give nothing, and endCell passes
// over such cells.
std::optional<Key> cellKey(std::string_view k) {
  auto dash = k.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto r = wholeNumber(k.substr(0, dash)), c = wholeNumber(k.substr(dash + 1));
  if (!r || !c || *r >= kMaxRows || *c >= kMaxColumns) return std::nullopt;
  return Key{static_cast<uint32_t>(*r), static_cast<uint32_t>(*c)};
}

// One input cell as the JSON gave it. An empty text or a zero size stands for a key that was not
// given; the two cases are not told apart later.
struct CellIn {
  std::string value, formula, color, bg, align, fontFamily, border, borderColor, hiddenBy, valign, fmt, valid;
  std::string stored, storedType, fmtCode, validSource;
  bool bold = false, italic = false, under = false, strike = false, wrap = false, stale = false;
  double fontSize = 0;
  bool merge = false;
  int64_t rowSpan = 0, colSpan = 0;
  // Empties the cell for the next one, keeping the texts' buffers.
  void clear() {
    // One CellIn serves for the whole input, so a field left out of clear() would carry its value
    // into the cells that follow.
    for (std::string* s : {&value, &formula, &color, &bg, &align, &fontFamily, &border, &borderColor, &hiddenBy,
                           &valign, &fmt, &valid, &stored, &storedType, &fmtCode, &validSource})
      s->clear();
    bold = italic = under = strike = wrap = merge = stale = false;
    fontSize = 0;
    rowSpan = colSpan = 0;
  }
};

// A width or height of 0 means that none was given; writeImage then works out a size.
struct ImageIn {
  int64_t row = 0, col = 0, width = 0, height = 0;
  std::string base64, ext;
};

// An empty `sheet` makes the name valid for the whole workbook; writeNames resolves the others.
struct NameIn {
  std::string name, formula, sheet;
  bool hidden = false;
};

// The value a cell's stored value and type give, when they name one the
// workbook can hold.
struct StoredValue {
  // None makes endCell fall back to the shown value. For Text and Error the text itself stays in
  // CellIn::stored; `number` serves Number and Bool.
  enum class Kind { None, Number, Text, Bool, Error } kind = Kind::None;
  double number = 0;
};
// The type letter decides, and the stored text must fit it: "n" with a text that is no finite
// number, or "b" with "yes", gives None instead of an error, so the cell is still written from its
// shown value.
StoredValue storedValue(const CellIn& c) {
  StoredValue v;
  if (c.storedType == "n") {
    if (auto n = xmlNumber<double>(c.stored); n && std::isfinite(*n)) v = {StoredValue::Kind::Number, *n};
  } else if (c.storedType == "s") {
    // Text counts as known even when it is empty, which keeps endCell from falling back to the
    // shown value.
    v.kind = StoredValue::Kind::Text;
  } else if (c.storedType == "b") {
    if (c.stored == "1" || base::equalsFoldAscii(c.stored, "true")) v = {StoredValue::Kind::Bool, 1};
    else if (c.stored == "0" || base::equalsFoldAscii(c.stored, "false")) v = {StoredValue::Kind::Bool, 0};
  } else if (c.storedType == "e") {
    if (xb::isErrorValue(c.stored)) v.kind = StoredValue::Kind::Error;
  }
  return v;
}

// Returns a view of the literal, not of the argument, so the result stays valid after the cell is
// cleared. An unknown word gives an empty view.
std::string_view alignWord(std::string_view a) {
  for (std::string_view w : {"left", "center", "right", "justify"})
    if (a == w) return w;
  return {};
}

// The built-in "h:mm:ss" format.
constexpr uint32_t kTimeOfDayNumFmt = 21;

// The length test guards the read of the third character; dateSerial then checks the digits, so
// "25:00" is not a time of day.
bool isTimeOfDay(std::string_view v) { return (v.size() == 5 || v.size() == 8) && v[2] == ':' && dateSerial(v); }

// The built-in "0.00E+00" format.
constexpr uint32_t kScientificNumFmt = 11;

// A number format under which `number` shows as `text`, for a number whose
// text is not its shortest form: "1234.50" (fixed decimals) or "1.23E+03"
// (scientific), as a format without a token shows it. Fixed decimals get a
// code with a section for negatives, which the token table does not carry,
// so the text comes back as it was. Nothing when no such format renders
// exactly the text.
struct ShownFormat {
  // `id` is set when the format is a built-in one. `code` is filled in both cases, because
  // styleKey tells formats apart by it.
  std::optional<uint32_t> id;
  std::string code;
};
// Guesses a format from the shape of the text and then proves it by rendering the number.
// "1234.50" has the shortest form 1234.5 and two decimals, so the code "0.00;-0.00" is tried.
std::optional<ShownFormat> formatShowing(std::string_view text, double number) {
  if (text == shortestNumber(number)) return std::nullopt;
  std::string_view t = text;
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  const size_t e = t.find_first_of("eE");
  // Without an exponent e is npos, and the whole text is the mantissa.
  std::string_view mant = t.substr(0, e);
  const size_t dot = mant.find('.');
  const size_t decimals = dot == std::string_view::npos ? 0 : mant.size() - dot - 1;
  if (decimals > 30) return std::nullopt;
  const std::string zeros = decimals ? "0." + std::string(decimals, '0') : "0";
  ShownFormat f;
  if (e == std::string_view::npos) {
    // With neither decimals nor an exponent there is nothing a fixed format could add to the
    // shortest form.
    if (decimals == 0) return std::nullopt;
    f.code = zeros + ";-" + zeros;
  } else {
    std::string_view ex = t.substr(e + 1);
    // The format can render just one shape: a capital E, a signed exponent and a single digit
    // before the point. "1.23e+03" and "12.3E+02" are refused.
    if (t[e] != 'E' || ex.size() < 2 || (ex[0] != '+' && ex[0] != '-') || (dot == std::string_view::npos ? mant.size() : dot) != 1)
      return std::nullopt;
    // The exponent gets as many zeros as the text has exponent digits: "1.23E+03" gives
    // "0.00E+00", which is the built-in format.
    f.code = zeros + "E+" + std::string(ex.size() - 1, '0');
    if (f.code == "0.00E+00") f.id = kScientificNumFmt;
  }
  // The deciding test: where rounding or the limits of a double change even one character, no
  // format is returned.
  if (NumberFormat(f.code).format(number) != text) return std::nullopt;
  return f;
}

// Builds the text under which endCell looks up a style made earlier. Whatever newStyle reads must
// be part of it; a property missing here would give a cell the look of an earlier, different one.
void styleKey(std::string& k, const CellIn& c, const ShownFormat* shown) {
  k.clear();
  auto b = [&](bool v) { k += v ? "true|" : "false|"; };
  auto s = [&](std::string_view v) {
    k += v;
    k += '|';
  };
  b(c.bold);
  b(c.italic);
  b(c.under);
  b(c.strike);
  s(c.color);
  s(c.bg);
  // Uses the checked word, as newStyle does, so unknown alignment words do not each make a style
  // of their own.
  s(alignWord(c.align));
  s(shortestNumber(c.fontSize));
  s(c.fontFamily);
  s(c.border);
  s(c.borderColor);
  s(c.fmt);
  s(c.fmtCode);
  // The one place where the value shapes the style: "08:30" and "2024-01-15" may share the "date"
  // token but need different formats. The condition must match the branch in newStyle.
  if (c.fmtCode.empty() && c.fmt == "date" && isTimeOfDay(c.value)) k += "time|";
  if (shown) s(shown->code);
  s(c.valign);
  b(c.wrap);
}

// Turns a cell's look into a book style. The number format comes from the first source that
// applies: the file's own code, the format found by formatShowing, the time-of-day case, then the
// token. An unknown token leaves the format unset.
xb::BookStyle newStyle(const CellIn& c, const ShownFormat* shown) {
  xb::BookStyle st;
  if (!c.fmtCode.empty()) {
    // The file's own format: a built-in one by its id.
    if (auto id = builtinIdOfCode(c.fmtCode)) st.numFmtId = *id;
    else if (c.fmtCode != "General") st.numFmtCode = c.fmtCode;
  } else if (shown) {
    // Either the id or the code is passed on, with the id preferred.
    st.numFmtId = shown->id;
    if (!shown->id) st.numFmtCode = shown->code;
  } else if (c.fmt == "date" && isTimeOfDay(c.value)) {
    // A time of day under the date token keeps its time-only look.
    st.numFmtId = kTimeOfDayNumFmt;
  } else if (!c.fmt.empty())
    if (auto choice = numFmtFromToken(c.fmt)) {
      st.numFmtId = choice->id;
      st.numFmtCode = choice->code;
    }
  // The font part is filled when at least one font property is given. A size of 0 or less counts
  // as not given.
  if (c.bold || c.italic || c.under || c.strike || !c.color.empty() || c.fontSize > 0 || !c.fontFamily.empty()) {
    st.hasFont = true;
    st.bold = c.bold;
    st.italic = c.italic;
    st.underline = c.under;
    st.strike = c.strike;
    // A colour that cannot be read ends as an empty text and does not fail the cell.
    if (!c.color.empty()) st.fontColor = workbookARGB(c.color).value_or("");
    if (c.fontSize > 0) st.fontSize = c.fontSize;
    st.fontFamily = c.fontFamily;
  }
  if (!c.align.empty() || !c.valign.empty() || c.wrap) {
    st.hasAlignment = true;
    st.horizontal = std::string(alignWord(c.align));
    if (c.valign == "top") st.vertical = "top";
    // The input's word "middle" is "center" in the file format. A word other than these three
    // leaves the vertical alignment unset.
    if (c.valign == "middle") st.vertical = "center";
    if (c.valign == "bottom") st.vertical = "bottom";
    st.wrap = c.wrap;
  }
  if (!c.bg.empty()) st.fillColor = workbookARGB(c.bg).value_or("");
  if (!c.border.empty() && c.border != "none") {
    // Words other than "thick" and "medium" are drawn as thin, so "dashed" still gives a border.
    st.borderStyle = c.border == "thick" ? "thick" : c.border == "medium" ? "medium" : "thin";
    st.borderColor = workbookARGB(c.borderColor).value_or("");  // none: the automatic colour
  }
  return st;
}

// The items of a list: the parts between commas, those that are empty or
// only white space dropped. The others keep their spaces, as a file's own
// list does (the page trims them when it shows them); only the list's two
// ends are trimmed.
std::vector<std::string> splitList(std::string_view v) {
  // "Yes, No,," gives the two items "Yes" and " No": the inner space stays and the empty ends go.
  std::vector<std::string> out;
  v = base::trimAscii(v);
  size_t start = 0;
  // The `<=` gives the part after the last comma its turn. On that turn start becomes size + 1,
  // which ends the loop; an empty list runs once and yields nothing.
  while (start <= v.size()) {
    size_t comma = v.find(',', start);
    if (comma == std::string_view::npos) comma = v.size();
    std::string_view item = v.substr(start, comma - start);
    if (!base::trimAscii(item).empty()) out.emplace_back(item);
    start = comma + 1;
  }
  return out;
}

// Cells sorted by row, then column, as ranges of horizontal runs: "B2",
// "C3:E3".
std::vector<std::string> cellRuns(const std::vector<std::pair<uint32_t, uint32_t>>& cells) {
  // The cells must come sorted, as runs are found by comparing neighbours. Cells (1,1), (2,2),
  // (2,3), (2,4) give "B2" and "C3:E3". Cells below one another are not joined, and a cell listed
  // twice starts a new range.
  std::vector<std::string> out;
  for (size_t i = 0; i < cells.size();) {
    size_t j = i + 1;
    while (j < cells.size() && cells[j].first == cells[j - 1].first && cells[j].second == cells[j - 1].second + 1) ++j;
    // cellName takes the column first and counts from 1, while the pairs hold the row first and
    // count from 0.
    std::string ref = cellName(cells[i].second + 1, cells[i].first + 1);
    if (j - i > 1) ref += ":" + cellName(cells[j - 1].second + 1, cells[j - 1].first + 1);
    out.push_back(std::move(ref));
    i = j;
  }
  return out;
}

// Expects lower case with the leading dot, the form writeImage brings the extension into.
bool acceptedPicture(std::string_view ext) {
  for (std::string_view e : {".bmp", ".emf", ".emz", ".gif", ".ico", ".jpeg", ".jpg", ".png", ".svg", ".tif", ".tiff",
                             ".wmf", ".wmz"})
    if (ext == e) return true;
  return false;
}

// Everything of one input sheet the writer keeps until the sheet ends.
struct SheetState {
  // Kept as the input wrote it; endSheet makes it fit, and writeNames later matches the raw form.
  std::string name;
  bool hasName = false;
  size_t index = 0;  // in the book
  std::unordered_map<std::string, int> styles;  // style key -> number, -1 "no style"
  // The member order matters: std::sort compares arrays from the front, which gives the order by
  // row, then column.
  std::vector<std::array<uint32_t, 4>> merges;  // row, col, rowSpan, colSpan
  // Grouped by the list's text, so that cells sharing a list can be joined into ranges. The map's
  // order also makes the output independent of the order in which lists turn up.
  std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> lists;
  std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> sources;  // lists from a formula
  std::vector<xb::TableSpec> tables;
  // Column keys are still raw text here; endSheet checks them together with their widths.
  std::vector<std::pair<std::string, double>> widths;
  std::string freeze;
  std::vector<ImageIn> images;
  std::string state;
  std::vector<std::pair<uint32_t, uint32_t>> hiddenRows, hiddenCols;
};

// Fills the book from parser events with a stack of contexts. push() picks the context for an
// object or array from the parent and the last key, scalar() stores plain values, and pop()
// commits what has ended. A false result stops the parse. Each sheet runs beginSheet, endCell for
// its cells, then endSheet; writeNames must be called after the parse. A new field needs a place
// in scalar() and, to refuse objects and arrays, in push().
class WriterEvents final : public core::JsonEvents {
 public:
  // `inputSize`: bytes of JSON, which bound the number of cells.
  WriterEvents(xb::Book& book, size_t inputSize) : book_(book), inputSize_(inputSize) {}

  size_t sheetsSeen() const { return sheetsSeen_; }
  // Set when the book refused a cell's content, so WriteXLSX can tell that from faulty JSON.
  const std::string& writeError() const { return writeError_; }

  bool null() override { return scalarNull(); }
  bool boolean(bool b) override { return scalar(Val{Val::Bool, b, 0, nullptr}); }
  bool number_integer(number_integer_t n) override {
    // Integers pass through a double, which is exact up to 2^53; wantInt refuses those beyond
    // 9e15, before that limit.
    return scalar(Val{Val::Num, false, static_cast<double>(n), nullptr, true});
  }
  bool number_unsigned(number_unsigned_t n) override {
    return scalar(Val{Val::Num, false, static_cast<double>(n), nullptr, true});
  }
  bool number_float(number_float_t f, const string_t&) override {
    // A float without a fraction counts as whole, so 3.0 is accepted where an integer is wanted.
    return scalar(Val{Val::Num, false, f, nullptr, std::trunc(f) == f});
  }
  // Points at the parser's own string, for the length of this call; wantStr moves the text out of
  // it.
  bool string(string_t& s) override { return scalar(Val{Val::Str, false, 0, &s}); }
  bool key(string_t& k) override {
    // Two forms are kept. The lower-case one matches field names whatever their case ("fontSize",
    // "fontsize"), so the names compared with key_ must be in lower case. The raw one serves cell
    // keys, column numbers and messages.
    rawKey_.assign(k);
    key_.assign(k);
    for (char& c : key_)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return true;
  }
  bool start_object(std::size_t) override { return push(true); }
  bool start_array(std::size_t) override { return push(false); }
  bool end_object() override { return pop(); }
  bool end_array() override { return pop(); }

 private:
  // The kind of JSON container being read. Skip stands for the content of unknown keys: whatever
  // opens inside it is Skip too, so a whole subtree passes without effect.
  enum class Ctx {
    Top, Root, Sheets, Sheet, Cells, Cell, Merge, Widths, Images, Image, Hidden, HiddenRange,
    Tables, Table, TableColumns, Names, Name, Skip
  };
  struct Val {
    enum Kind { Bool, Num, Str } kind;
    bool b = false;
    double n = 0;
    std::string* s = nullptr;
    bool whole = false;
  };

  Ctx top() const { return stack_.empty() ? Ctx::Top : stack_.back(); }

  bool typeError(std::string_view want) {
    return fail("json: cannot unmarshal into field " + rawKey_ + " of type " + std::string(want));
  }

  bool scalarNull() {
    // null leaves a field at its zero value; a null sheet, cell or image is
    // an empty one.
    if (top() == Ctx::Sheets) {
      // A null sheet runs through the same two steps as a real one, so it counts as a sheet and
      // gets a name.
      beginSheet();
      return endSheet();
    }
    // In a hidden range a null adds no number, so [null, 3] holds one entry and pop() passes over
    // it.
    return true;
  }

  bool wantStr(const Val& v, std::string& dst) {
    if (v.kind != Val::Str) return typeError("string");
    dst = std::move(*v.s);
    return true;
  }
  bool wantBool(const Val& v, bool& dst) {
    if (v.kind != Val::Bool) return typeError("bool");
    dst = v.b;
    return true;
  }
  bool wantNum(const Val& v, double& dst) {
    if (v.kind != Val::Num) return typeError("number");
    dst = v.n;
    return true;
  }
  bool wantInt(const Val& v, int64_t& dst) {
    // Up to this limit a double holds integers exactly, and the cast below cannot overflow.
    if (v.kind != Val::Num || !v.whole || std::fabs(v.n) > 9e15) return typeError("int");
    dst = static_cast<int64_t>(v.n);
    return true;
  }

  // Stores a plain value according to the innermost container and the last key. Unknown keys are
  // accepted and ignored; a known key of the wrong type stops the parse with an error.
  bool scalar(const Val& v) {
    switch (top()) {
      case Ctx::Top:
        return fail("json: cannot unmarshal a value that is not an object into the workbook");
      case Ctx::Root:
        if (key_ == "sheets" || key_ == "names") return typeError("array");
        return true;
      case Ctx::Sheets:
        return fail("json: cannot unmarshal a value that is not an object into a sheet");
      case Ctx::Sheet:
        if (key_ == "name") {
          if (!wantStr(v, sheet_.name)) return false;
          sheet_.hasName = true;
          return true;
        }
        if (key_ == "freeze") return wantStr(v, sheet_.freeze);
        if (key_ == "state") return wantStr(v, sheet_.state);
        if (key_ == "cells" || key_ == "colwidths") return typeError("object");
        if (key_ == "images" || key_ == "hiddenrows" || key_ == "hiddencols" || key_ == "tables")
          return typeError("array");
        return true;
      case Ctx::Tables:
        return fail("json: cannot unmarshal a value that is not an object into a table");
      case Ctx::Table:
        if (key_ == "name") return wantStr(v, table_.name);
        if (key_ == "ref") return wantStr(v, table_.ref);
        if (key_ == "columns") return typeError("array");
        return true;
      case Ctx::TableColumns: {
        std::string col;
        if (!wantStr(v, col)) return false;
        table_.columns.push_back(std::move(col));
        return true;
      }
      case Ctx::Names:
        return fail("json: cannot unmarshal a value that is not an object into a defined name");
      case Ctx::Name:
        if (key_ == "name") return wantStr(v, name_.name);
        if (key_ == "formula") return wantStr(v, name_.formula);
        if (key_ == "sheet") return wantStr(v, name_.sheet);
        if (key_ == "hidden") return wantBool(v, name_.hidden);
        return true;
      case Ctx::Hidden:
        return typeError("array");
      case Ctx::HiddenRange: {
        int64_t n = 0;
        if (!wantInt(v, n)) return false;
        // Collected without a check on the count; pop() accepts the range when there are exactly
        // two numbers.
        range_.push_back(n);
        return true;
      }
      case Ctx::Cells:
        return fail("json: cannot unmarshal a value that is not an object into cell " + rawKey_);
      case Ctx::Cell:
        return cellField(v);
      case Ctx::Merge:
        if (key_ == "rowspan") return wantInt(v, cell_.rowSpan);
        if (key_ == "colspan") return wantInt(v, cell_.colSpan);
        return true;
      case Ctx::Widths: {
        double px = 0;
        if (!wantNum(v, px)) return false;
        // The raw key is the column number as text, counted from 0; it is checked at the end of
        // the sheet.
        sheet_.widths.emplace_back(rawKey_, px);
        return true;
      }
      case Ctx::Images:
        return fail("json: cannot unmarshal a value that is not an object into an image");
      case Ctx::Image:
        if (key_ == "row") return wantInt(v, image_.row);
        if (key_ == "col") return wantInt(v, image_.col);
        if (key_ == "width") return wantInt(v, image_.width);
        if (key_ == "height") return wantInt(v, image_.height);
        if (key_ == "base64") return wantStr(v, image_.base64);
        if (key_ == "ext") return wantStr(v, image_.ext);
        return true;
      case Ctx::Skip:
        return true;
    }
    return true;
  }

  bool cellField(const Val& v) {
    CellIn& c = cell_;
    struct S {
      std::string_view key;
      std::string CellIn::*field;
    };
    // Pairs lower-case keys with members of CellIn. A key added here or below also belongs in
    // isKnownCellScalar, or an object given for it would be skipped silently, and in
    // CellIn::clear.
    static const S kStrings[] = {{"value", &CellIn::value},       {"formula", &CellIn::formula},
                                 {"color", &CellIn::color},       {"bg", &CellIn::bg},
                                 {"align", &CellIn::align},       {"fontfamily", &CellIn::fontFamily},
                                 {"border", &CellIn::border},     {"bordercolor", &CellIn::borderColor},
                                 {"hiddenby", &CellIn::hiddenBy}, {"valign", &CellIn::valign},
                                 {"fmt", &CellIn::fmt},           {"valid", &CellIn::valid},
                                 {"stored", &CellIn::stored},     {"storedtype", &CellIn::storedType},
                                 {"fmtcode", &CellIn::fmtCode},   {"validsource", &CellIn::validSource}};
    for (const auto& s : kStrings)
      if (key_ == s.key) return wantStr(v, c.*(s.field));
    struct B {
      std::string_view key;
      bool CellIn::*field;
    };
    static const B kBools[] = {{"bold", &CellIn::bold},
                               {"italic", &CellIn::italic},
                               {"under", &CellIn::under},
                               {"strike", &CellIn::strike},
                               {"wrap", &CellIn::wrap},
                               {"stale", &CellIn::stale}};
    for (const auto& b : kBools)
      if (key_ == b.key) return wantBool(v, c.*(b.field));
    if (key_ == "fontsize") return wantNum(v, c.fontSize);
    if (key_ == "mergerange") return typeError("object");
    return true;
  }

  // Called with key_ still holding the key in front of the new container, which is how the
  // parent's field is known. Arrays leave key_ alone, so their elements are told apart by the
  // context.
  bool push(bool object) {
    if (!open()) return false;
    // Stays in force for unknown keys, so newer or foreign fields with nested content do not fail
    // the read.
    Ctx next = Ctx::Skip;
    switch (top()) {
      case Ctx::Top:
        if (!object) return fail("json: cannot unmarshal array into the workbook");
        next = Ctx::Root;
        break;
      case Ctx::Root:
        if (key_ == "sheets") {
          if (object) return typeError("array");
          next = Ctx::Sheets;
        } else if (key_ == "names") {
          if (object) return typeError("array");
          next = Ctx::Names;
        }
        break;
      case Ctx::Names:
        if (!object) return fail("json: cannot unmarshal array into a defined name");
        // Starts from an empty record, so that a key missing here does not keep the value of the
        // name before it.
        name_ = NameIn{};
        next = Ctx::Name;
        break;
      case Ctx::Name:
        if (key_ == "name" || key_ == "formula" || key_ == "sheet" || key_ == "hidden") return typeError("scalar");
        break;
      case Ctx::Tables:
        if (!object) return fail("json: cannot unmarshal array into a table");
        table_ = xb::TableSpec{};
        next = Ctx::Table;
        break;
      case Ctx::Table:
        if (key_ == "columns") {
          if (object) return typeError("array");
          next = Ctx::TableColumns;
        } else if (key_ == "name" || key_ == "ref") {
          return typeError("string");
        }
        break;
      case Ctx::TableColumns:
        return typeError("string");
      case Ctx::Sheets:
        if (!object) return fail("json: cannot unmarshal array into a sheet");
        beginSheet();
        next = Ctx::Sheet;
        break;
      case Ctx::Sheet:
        if (key_ == "cells") {
          if (!object) return typeError("object");
          next = Ctx::Cells;
        } else if (key_ == "colwidths") {
          if (!object) return typeError("object");
          next = Ctx::Widths;
        } else if (key_ == "images") {
          if (object) return typeError("array");
          next = Ctx::Images;
        } else if (key_ == "hiddenrows" || key_ == "hiddencols") {
          if (object) return typeError("array");
          // Rows and columns share the Hidden contexts; this flag tells pop() which limit and
          // which list apply.
          hiddenCols_ = key_ == "hiddencols";
          next = Ctx::Hidden;
        } else if (key_ == "tables") {
          if (object) return typeError("array");
          next = Ctx::Tables;
        } else if (key_ == "name" || key_ == "freeze" || key_ == "state") {
          return typeError("string");
        }
        break;
      case Ctx::Cells:
        if (!object) return fail("json: cannot unmarshal array into cell " + rawKey_);
        cell_.clear();
        // Copied because rawKey_ is overwritten by the cell's own keys long before endCell needs
        // the position.
        cellKey_.assign(rawKey_);
        next = Ctx::Cell;
        break;
      case Ctx::Cell:
        if (key_ == "mergerange") {
          if (!object) return typeError("object");
          // Set even for an empty object: its spans of 0 become 1 in endCell, and endSheet drops
          // an area of a single cell.
          cell_.merge = true;
          next = Ctx::Merge;
        } else if (isKnownCellScalar()) {
          return typeError("scalar");
        }
        break;
      case Ctx::Images:
        if (!object) return fail("json: cannot unmarshal array into an image");
        image_ = ImageIn{};
        next = Ctx::Image;
        break;
      case Ctx::Image:
        if (key_ == "row" || key_ == "col" || key_ == "width" || key_ == "height" || key_ == "base64" || key_ == "ext")
          return typeError("scalar");
        break;
      case Ctx::Merge:
        if (key_ == "rowspan" || key_ == "colspan") return typeError("int");
        break;
      case Ctx::Hidden:
        if (object) return typeError("array");
        range_.clear();
        next = Ctx::HiddenRange;
        break;
      case Ctx::HiddenRange:
        return typeError("int");
      case Ctx::Widths:
        return typeError("number");
      case Ctx::Skip:
        break;
    }
    stack_.push_back(next);
    return true;
  }

  // Known keys that hold plain values, so that an object or array given for one is an error and
  // not skipped. "mergerange" is missing because push() handles it first.
  bool isKnownCellScalar() const {
    for (std::string_view k : {"value", "formula", "color", "bg", "align", "fontfamily", "border", "bordercolor",
                               "hiddenby", "valign", "fmt", "valid", "bold", "italic", "under", "strike", "wrap",
                               "fontsize", "stored", "storedtype", "fmtcode", "validsource", "stale"})
      if (key_ == k) return true;
    return false;
  }

  bool pop() {
    close();
    // The context is taken off the stack before its content is committed, so the handlers below
    // run as if back in the parent.
    Ctx done = top();
    stack_.pop_back();
    switch (done) {
      case Ctx::Cell:
        return endCell();
      case Ctx::Sheet:
        return endSheet();
      case Ctx::Image:
        sheet_.images.push_back(std::move(image_));
        return true;
      case Ctx::Table:
        sheet_.tables.push_back(std::move(table_));
        return true;
      case Ctx::Name:
        names_.push_back(std::move(name_));
        return true;
      case Ctx::HiddenRange: {
        // [first, last], 0-based; anything else is passed over.
        const int64_t limit = hiddenCols_ ? kMaxColumns : kMaxRows;
        // [2, 4] hides the rows numbered 3 to 5. A reversed range, one past the sheet's end or one
        // with a third number changes nothing.
        if (range_.size() == 2 && range_[0] >= 0 && range_[1] >= range_[0] && range_[1] < limit)
          (hiddenCols_ ? sheet_.hiddenCols : sheet_.hiddenRows)
              .emplace_back(static_cast<uint32_t>(range_[0]), static_cast<uint32_t>(range_[1]));
        return true;
      }
      default:
        return true;
    }
  }

  void beginSheet() {
    sheet_ = SheetState{};
    // The sheet gets a place name that no input name can have (control
    // characters are dropped from those) until its own name is known.
    std::string place = "\x01" + std::to_string(sheetsSeen_);
    // The book already has one sheet, so the first input sheet takes it over by renaming; later
    // ones are added.
    if (sheetsSeen_ == 0) {
      sheet_.index = 0;
      (void)book_.renameSheet(0, place);
    } else {
      auto at = book_.addSheet(place);
      sheet_.index = at.ok() ? *at : 0;
    }
    // A cell takes at least 16 bytes of JSON ("0-0":{"value":"x"}).
    // Reserved for the first sheets only: all of them together hold no more.
    if (inputSize_ > (1u << 20) && reserved_ < 2 * (inputSize_ / 16)) {
      // For 16 MiB of JSON this reserves about a million cells. The running sum reaches twice that
      // after two sheets, so the third and later ones reserve nothing; inputs up to 1 MiB reserve
      // nothing at all.
      book_.reserveCells(sheet_.index, inputSize_ / 16);
      reserved_ += inputSize_ / 16;
    }
    ++sheetsSeen_;
  }

  // Writes the finished cell into the book at once. The content goes first, since it also decides
  // the number format, and the style follows. Merges and lists are only noted for endSheet.
  bool endCell() {
    auto key = cellKey(cellKey_);
    // A key that names no place in the sheet drops its cell without an error.
    if (!key) return true;
    CellIn& c = cell_;
    if (c.merge) {
      // Clamped while still 64 bits wide, because a negative or huge span would wrap in the
      // narrowing cast. endSheet cuts the area at the sheet's edge.
      const auto span = [](int64_t s) { return static_cast<uint32_t>(std::clamp<int64_t>(s, 1, kMaxRows)); };
      sheet_.merges.push_back({key->row, key->col, span(c.rowSpan), span(c.colSpan)});
    }
    // A cell covered by a merged area gives no content, style or list. The test comes after the
    // merge is noted, so a merge on such a cell is still collected.
    if (!c.hiddenBy.empty()) return true;
    // A literal list wins when a cell has both a list and a source.
    if (!c.valid.empty()) sheet_.lists[c.valid].emplace_back(key->row, key->col);
    else if (!base::trimAscii(c.validSource).empty()) sheet_.sources[c.validSource].emplace_back(key->row, key->col);
    const size_t s = sheet_.index;
    const StoredValue stored = storedValue(c);
    std::string_view formula = c.formula;
    // A value such as "=A1+B1" counts as a formula when no formula of its own is given. The view
    // points into cell_, which stays unchanged until the next cell opens.
    if (formula.empty() && !c.value.empty() && c.value[0] == '=') formula = c.value;
    auto cellError = [&](const std::string& cause) {
      // Kept here as well as passed to fail(), because WriteXLSX reports this text without the
      // "unmarshal: " in front.
      writeError_ = "set cell " + cellName(key->col + 1, key->row + 1) + ": " + cause;
      return fail(writeError_);
    };
    if (!formula.empty()) {
      std::string_view f = formula;
      if (f[0] == '=') f.remove_prefix(1);
      // A result not known to be current is left for the next calculation.
      xb::CachedValue cached;
      if (c.stale) {
      } else if (stored.kind == StoredValue::Kind::None) {
        // Without a usable stored type the shown text is all there is to judge the result by.
        cached = cachedResult(c.value, c.fmt);
      } else {
        using K = xb::CachedValue::Kind;
        cached.kind = stored.kind == StoredValue::Kind::Number ? K::Number
                      : stored.kind == StoredValue::Kind::Bool ? K::Bool
                      : stored.kind == StoredValue::Kind::Error ? K::Error
                                                                : K::Text;
        cached.number = stored.number;
        if (cached.kind == K::Text || cached.kind == K::Error) cached.text = c.stored;
      }
      Status st = book_.setFormula(s, key->row, key->col, f, cached);
      if (!st.ok()) {
        // A formula the book refuses is replaced by the cell's shown value as text; the write
        // stops only if that is refused too.
        Status t = book_.setText(s, key->row, key->col, c.value);
        if (!t.ok()) return cellError(t.error());
      }
    }
    std::optional<ShownFormat> shown;
    const bool ownFormat = c.fmt.empty() && c.fmtCode.empty();
    // A formula showing "1234.50" with no format of its own gets one that keeps the two decimals.
    // With a typed result the shown text is not used for this.
    if (!formula.empty() && ownFormat && stored.kind == StoredValue::Kind::None)
      if (auto n = decimalNumber(c.value)) shown = formatShowing(c.value, *n);
    if (formula.empty() && stored.kind != StoredValue::Kind::None) {
      // The value the file stored, with its type.
      Status st;
      switch (stored.kind) {
        case StoredValue::Kind::Number: st = book_.setNumber(s, key->row, key->col, stored.number); break;
        case StoredValue::Kind::Bool: st = book_.setBool(s, key->row, key->col, stored.number != 0); break;
        case StoredValue::Kind::Error: st = book_.setError(s, key->row, key->col, c.stored); break;
        // Stands for Text. An empty stored text writes no content, but the cell can still get its
        // style below.
        default: st = c.stored.empty() ? Status() : book_.setText(s, key->row, key->col, c.stored); break;
      }
      if (!st.ok()) return cellError(st.error());
    } else if (formula.empty() && !c.value.empty()) {
      const auto n = numericValue(c.value, c.fmt);
      Status st = n ? book_.setNumber(s, key->row, key->col, *n) : book_.setText(s, key->row, key->col, c.value);
      if (!st.ok()) return cellError(st.error());
      // A number shown through a format the tokens do not name keeps its look.
      if (n && ownFormat) shown = formatShowing(c.value, *n);
    }
    std::string& k = styleKey_;  // reused: no allocation per cell
    // Cells with the same look share one style. The key is built first, so the style itself is put
    // together once per look and sheet.
    styleKey(k, c, shown ? &*shown : nullptr);
    auto it = sheet_.styles.find(k);
    if (it == sheet_.styles.end()) {
      auto style = book_.addStyle(newStyle(c, shown ? &*shown : nullptr));
      // A refused style is remembered as -1, so the book is not asked again for further cells with
      // the same key.
      it = sheet_.styles.emplace(k, style.ok() ? *style : -1).first;
    }
    // For 0 and -1 the cell is left without a style of its own.
    if (it->second > 0) (void)book_.setStyle(s, key->row, key->col, it->second);
    return true;
  }

  // Settles what had to wait for the whole sheet. The name comes first because the log lines below
  // use it. Here the book's refusals are logged or ignored and do not fail the write, unlike those
  // of a cell's content.
  bool endSheet() {
    SheetState& st = sheet_;
    const size_t s = st.index;
    // The name: made fit for the format, and never one an earlier sheet has.
    std::string name = sheetNameFor(st.hasName ? st.name : "");
    // The sheet still bears its place name at this point, so a match is another sheet and not this
    // one.
    if (book_.findSheet(name)) {
      for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // Starts again from the full name for each number, since the suffix grows from " (9)" to "
        // (10)" and may need a deeper cut.
        std::string base = name;
        // The suffix is plain ASCII, so its bytes equal its units. A name of 31 letters loses four
        // to make room for " (2)".
        while (base::utf8ToUtf16(base).size() + suffix.size() > 31) {
          // Steps back over UTF-8 continuation bytes, so that each turn removes one whole
          // character.
          size_t cut = base.size() - 1;
          while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
          base.resize(cut);
        }
        if (!book_.findSheet(base + suffix)) {
          name = base + suffix;
          break;
        }
      }
    }
    if (Status r = book_.renameSheet(s, name); !r.ok())
      base::logWarn("sheet name refused", {{"sheet", name}, {"error", r.error()}});

    // Merges in row-then-column order of their anchors; the workbook passes
    // over any that overlaps one written before.
    std::sort(st.merges.begin(), st.merges.end());
    for (const auto& m : st.merges) {
      // Added in 64 bits so that the sum cannot wrap, then cut at the last row. Row 5 with a span
      // of 3 ends at row 7.
      const uint32_t r1 = std::min<uint64_t>(uint64_t(m[0]) + m[2] - 1, kMaxRows - 1);
      const uint32_t c1 = std::min<uint64_t>(uint64_t(m[1]) + m[3] - 1, kMaxColumns - 1);
      // An area of one cell is no merge.
      if (r1 == m[0] && c1 == m[1]) continue;
      if (Status r = book_.merge(s, m[0], m[1], r1, c1); !r.ok())
        base::logWarn("merged area passed over",
                      {{"sheet", name}, {"cell", cellName(m[1] + 1, m[0] + 1)}, {"error", r.error()}});
    }

    for (auto& [valid, cells] : st.lists) {
      auto items = splitList(valid);
      std::string joined;
      // Joined again from the kept items, so "Yes,,No" is written as "Yes,No".
      for (size_t i = 0; i < items.size(); ++i) joined += (i ? "," : "") + items[i];
      // The length is counted in bytes of UTF-8. A list of 255 bytes or more is left out, while
      // its cells keep their values.
      if (joined.size() >= 255) continue;
      // The input may give its cells in any order, but cellRuns needs them sorted.
      std::sort(cells.begin(), cells.end());
      for (const std::string& ref : cellRuns(cells)) (void)book_.addListValidation(s, ref, joined);
    }

    for (auto& [source, cells] : st.sources) {
      std::sort(cells.begin(), cells.end());
      for (const std::string& ref : cellRuns(cells)) (void)book_.addListSource(s, ref, base::trimAscii(source));
    }

    // Tables whose header cells still name their columns; the others would
    // make a file other programs repair.
    for (const auto& t : st.tables) {
      // The cells of the table's first row, counted from 0. Collecting stops at one more than the
      // number of columns: enough to show a mismatch without walking a very wide range.
      std::vector<std::pair<uint32_t, uint32_t>> header;
      if (auto range = parseRange(t.ref))
        for (uint32_t c = range->first.col; c <= range->last.col && header.size() <= t.columns.size(); ++c)
          header.emplace_back(range->first.row - 1, c - 1);
      const auto texts = book_.textsAt(s, header);
      // A reference that cannot be read leaves the header empty, which does not match a table that
      // has columns. After that the texts must agree exactly, in order.
      bool named = header.size() == t.columns.size();
      for (size_t i = 0; i < header.size() && named; ++i) named = texts[i] && *texts[i] == t.columns[i];
      Status r = named ? book_.addTable(s, t) : makeError("its header cells do not name its columns");
      if (!r.ok()) base::logWarn("table passed over", {{"sheet", name}, {"table", t.name}, {"error", r.error()}});
    }

    for (const auto& [k, px] : st.widths) {
      auto col = wholeNumber(k);
      // Columns 0 to 255 and widths of 20 to 2000 pixels are taken; others keep the default. The
      // pixels are then turned back into character units, the reverse of the reader's rule: 75
      // pixels give (75 - 5) / 7 = 10.
      if (!col || *col > 255 || !(px >= 20 && px <= 2000)) continue;
      (void)book_.setColumnWidth(s, static_cast<uint32_t>(*col), std::max(1.0, (px - 5) / 7));
    }

    std::string freeze = base::toUpperAscii(base::trimAscii(st.freeze));
    if (!freeze.empty())
      if (auto ref = xb::parseCell(freeze)) {
        xb::Panes p;
        // The freeze name is the first cell that scrolls, and its parsed place counts from 1. "B3"
        // fixes one column and two rows; "A1" fixes nothing and sets no pane.
        p.xSplit = std::max<int64_t>(0, ref->col - 1);
        p.ySplit = std::max<int64_t>(0, ref->row - 1);
        if (p.xSplit > 0 || p.ySplit > 0) {
          p.frozen = true;
          p.topLeftCell = freeze;
          // The active pane is the one that scrolls: bottom right when both directions are split,
          // top right for columns alone, bottom left for rows alone.
          p.activePane = p.xSplit > 0 && p.ySplit > 0 ? "bottomRight" : p.xSplit > 0 ? "topRight" : "bottomLeft";
          (void)book_.setPanes(s, p);
        }
      }

    if (!st.state.empty())
      if (Status r = book_.setSheetState(s, st.state); !r.ok())
        base::logWarn("sheet state passed over", {{"sheet", name}, {"error", r.error()}});
    for (const auto& [a, b] : st.hiddenRows) (void)book_.hideRows(s, a, b);
    for (const auto& [a, b] : st.hiddenCols) (void)book_.hideColumns(s, a, b);

    for (auto& img : st.images) writeImage(s, name, img);
    // Pairs the name as the input wrote it with the sheet's place, since the name in the book may
    // have been changed above.
    written_.emplace_back(st.hasName ? st.name : std::string(), s);
    sheet_ = SheetState{};
    return true;
  }

 public:
  // The defined names, once every sheet is written: a name's scope is the
  // sheet of that input name (or, failing that, of that name as written);
  // names whose sheet is gone are left out.
  void writeNames() {
    for (const NameIn& n : names_) {
      std::optional<size_t> scope;
      if (!n.sheet.empty()) {
        // The loop does not stop at a match, so of several input sheets with the same name the
        // last one is taken.
        for (const auto& [input, at] : written_)
          if (input == n.sheet) scope = at;
        if (!scope) scope = book_.findSheet(n.sheet);
        // Leaving the name out keeps it from turning into one for the whole workbook, which is
        // what an empty scope means.
        if (!scope) {
          base::logWarn("defined name passed over: its sheet is gone", {{"name", n.name}, {"sheet", n.sheet}});
          continue;
        }
      }
      if (Status r = book_.addDefinedName(n.name, n.formula, scope, n.hidden); !r.ok())
        base::logWarn("defined name passed over", {{"name", n.name}, {"error", r.error()}});
    }
  }

 private:

  void writeImage(size_t s, const std::string& sheetName, ImageIn& img) {
    // The position must be checked while it is still 64 bits wide, because the casts in the call
    // below would wrap a bad one.
    if (img.base64.empty() || img.row < 0 || img.col < 0 || img.row >= kMaxRows || img.col >= kMaxColumns) return;
    std::string ext = base::toLowerAscii(base::trimAscii(img.ext));
    // Brings "PNG", ".png" and an empty text to the one form ".png" before the test; the dot comes
    // off again when the picture is added.
    if (ext.empty()) ext = "png";
    if (ext[0] != '.') ext.insert(ext.begin(), '.');
    if (!acceptedPicture(ext)) {
      base::logWarn("picture type not accepted, passed over", {{"sheet", sheetName}, {"ext", ext}});
      return;
    }
    if (ext == ".jpg") ext = ".jpeg";
    auto bytes = base::base64Decode(img.base64);
    if (!bytes.ok() || bytes->empty()) {
      base::logWarn("picture bytes do not decode, passed over", {{"sheet", sheetName}});
      return;
    }
    long long w = img.width, h = img.height;
    // If either side is missing, both are replaced by the picture's own size, so a lone width is
    // not used. If the header gives no size either, 96 x 96 remains.
    if (w <= 0 || h <= 0) {
      w = h = 96;
      if (auto own = base::pictureHeaderSize(*bytes)) {
        w = own->width;
        h = own->height;
      }
    }
    Status st = book_.addPicture(s, static_cast<uint32_t>(img.row), static_cast<uint32_t>(img.col),
                                 std::move(bytes).value(), std::string_view(ext).substr(1), w, h);
    if (!st.ok()) base::logWarn("picture passed over", {{"sheet", sheetName}, {"error", st.error()}});
  }

  // Held by reference, so the book must outlive the events object.
  xb::Book& book_;
  size_t inputSize_;
  size_t reserved_ = 0;
  std::vector<Ctx> stack_;
  std::string key_, rawKey_, cellKey_;
  CellIn cell_;
  ImageIn image_;
  xb::TableSpec table_;
  NameIn name_;
  // Collected for the whole workbook, as "names" may come before "sheets" in the JSON and a scope
  // may point to a later sheet.
  std::vector<NameIn> names_;
  // Each input sheet's name and the position it was written at.
  std::vector<std::pair<std::string, size_t>> written_;
  std::vector<int64_t> range_;
  bool hiddenCols_ = false;
  std::string styleKey_;
  SheetState sheet_;
  size_t sheetsSeen_ = 0;
  std::string writeError_;
};

}  // namespace

Status WriteXLSX(const std::string& path, std::string_view workbookJson) {
  xb::Book book;
  WriterEvents events(book, workbookJson.size());
  Status st = core::ParseJsonEvents(workbookJson, events);
  if (!st.ok()) {
    // Tested first, because a cell refused by the book also ends the parse with an error and would
    // otherwise be reported as faulty JSON.
    if (!events.writeError().empty()) return makeError(events.writeError());
    return makeError("unmarshal: " + st.error());
  }
  if (events.sheetsSeen() == 0) return makeError("empty workbook");
  // Comes after the parse, when the sheets have their final names and places, and before the save.
  events.writeNames();
  Status saved = book.save(path);
  if (!saved.ok()) return makeError("save: " + saved.error());
  return {};
}

}  // namespace quillmere::parser::xlsx
