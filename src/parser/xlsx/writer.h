// The value and name rules WriteXLSX (workbook.h) applies to workbook JSON,
// apart so they can be checked one by one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::parser::xlsx {

// The opaque ARGB form of a colour: "#rrggbb", "0xrrggbb", "rrggbb" or eight
// digits (their alpha byte replaced by FF); hexadecimal digits only.
std::optional<std::string> workbookARGB(std::string_view color);
// The text read entirely as a finite decimal number: an optional "-", digits
// without a leading zero before another digit, an optional point and digits,
// an optional exponent. "007", "1,234" and " 12" are not numbers.
std::optional<double> decimalNumber(std::string_view value);
// "yyyy-mm-dd[ hh:mm[:ss]]" as days from 1899-12-30, "hh:mm[:ss]" as a
// fraction of a day; nothing for other texts and dates before the base.
std::optional<double> dateSerial(std::string_view value);
// The number a cell stores for its value and format token: a decimal number,
// or a date under a date format; nothing under "@".
std::optional<double> numericValue(std::string_view value, std::string_view fmt);
// A sheet name the format can hold: each of : \ / ? * [ ] as "_", control
// characters dropped, apostrophes at either end dropped, at most 31
// characters; "Sheet1" when nothing is left.
std::string sheetNameFor(std::string_view name);

}  // namespace quillmere::parser::xlsx
