// Number formats of workbooks: the `fmt` tokens of workbook JSON, the
// built-in format codes, date serials, and a renderer of format codes into
// display text.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::parser::xlsx {

// Ids below this are the format's built-in ones; custom codes start here.
inline constexpr uint32_t kFirstCustomNumFmt = 164;

// --- tokens -------------------------------------------------------------------
// The date ids: 14-22, 27-36, 45-47, 50-58.
bool isDateNumFmtId(uint32_t id);
// The date ids that show only a time of day.
bool isTimeOnlyNumFmtId(uint32_t id);
// Every character of the (non-empty) code is one the tokens keep, but for a
// leading quoted text (a currency symbol) when something follows it.
bool passesAllowList(std::string_view code);
// The token of a cell format, or nothing. `customCode` is the code of a
// format id the style sheet defines itself (empty for built-in ids).
std::optional<std::string> fmtTokenFromNumFmt(uint32_t id, std::string_view customCode);
struct NumFmtChoice {
  std::optional<uint32_t> id;  // a built-in id, or
  std::string code;            // a custom code
};
// The way back, for writers.
std::optional<NumFmtChoice> numFmtFromToken(std::string_view token);
// The token of a date or time code: the code with its backslash escapes and
// the quotes of its quoted texts taken out ("mmm\ d\,\ yyyy" and
// mmm d", "yyyy give "mmm d, yyyy") when that passes the allow-list and reads
// as a date pattern to the page (a date letter and a separator), else "date";
// "date" too when such a literal text holds a letter or a digit.
std::string dateTokenOf(std::string_view code);
// The built-in id (1 to 49) whose code is exactly `code`, or nothing.
std::optional<uint32_t> builtinIdOfCode(std::string_view code);
// The tokens whose numbers the page formats itself: the named numeric tokens
// and codes that are a plain number pattern after an optional leading currency
// sign or quoted text. Their cells carry the bare number.
bool pageFormatsToken(std::string_view token);
// What a cell format's number format gives a cell: its token (a date
// format's is always a date token), the format's own code where no token
// carries it exactly (empty when the token does, or for General), and
// whether it shows a date or only a time of day. `code` is the format's
// code (its own definition, else the built-in one); `customCode` the code of
// an id past the built-in ones (empty for those).
struct NumFmtKeys {
  std::optional<std::string> fmt;
  std::string fmtCode;
  bool date = false, timeOnly = false;
};
NumFmtKeys numFmtKeys(uint32_t id, std::string_view code, std::string_view customCode);

// --- codes --------------------------------------------------------------------
// The code a built-in id stands for ("" when the id has none; dates give their
// usual codes).
std::string_view builtinFormatCode(uint32_t id);
// The code shows a date or a time (it has date or time fields outside quoted
// text, escapes and brackets).
bool isDateFormatCode(std::string_view code);
// Of those, one that shows only a time of day.
bool isTimeOnlyFormatCode(std::string_view code);

// --- values -------------------------------------------------------------------
// The shortest text that reads back as the same double ("1234.5", "0.125",
// "1e+21"); -0 as "0".
std::string shortestNumber(double v);
// Date text of a serial: "yyyy-mm-dd", with " hh:mm:ss" when it has a time of
// day; "hh:mm:ss" alone when `timeOnly`. Serials count days from 1899-12-30
// (from 1904-01-01 in 1904 workbooks). Nothing for negative serials and those
// past 9999-12-31.
std::optional<std::string> serialToDateText(double serial, bool date1904, bool timeOnly);
// The same text written into `out` (kDateTextChars bytes at least), for
// readers that write many; its length, 0 for nothing.
inline constexpr size_t kDateTextChars = 20;
size_t serialToDateChars(double serial, bool date1904, bool timeOnly, char* out);
// An ISO 8601 date-time ("2024-03-05T10:20:30Z") in the same text form.
std::optional<std::string> isoToDateText(std::string_view iso, bool timeOnly);

// A parsed format code that renders numbers and texts like a spreadsheet's
// display (sections, conditions, literals, grouping, scaling, percent,
// exponents and fractions; colours dropped, padding as one space, fills
// dropped). Dates are not rendered here: callers give date text instead.
class NumberFormat {
 public:
  // Longer codes render as General.
  static constexpr size_t kMaxRenderedCode = 1024;

  NumberFormat();  // General
  explicit NumberFormat(std::string_view code);
  ~NumberFormat();
  NumberFormat(NumberFormat&&) noexcept;
  NumberFormat& operator=(NumberFormat&&) noexcept;

  bool isGeneral() const;
  std::string format(double v) const;
  std::string formatText(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::parser::xlsx
