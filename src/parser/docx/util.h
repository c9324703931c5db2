// Small value readers shared by the parts of the .docx reader.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/tokenizer.h"

namespace quillmere::parser::docx {

// Tokenizer options: the parts read element by element also know the HTML
// entities and void elements; the others do not.
xml::Options htmlLenient();

// The leading decimal digits as a number (no sign); 0 when there are none.
int64_t atoiSafe(std::string_view s);
// Whole-text integer with an optional sign; false when it does not convert.
bool parseIntWhole(std::string_view s, int64_t& out);
// Decimal number; 0 when the text does not parse as a whole.
double parseNumber(std::string_view s);
bool parseNumberStrict(std::string_view s, double& out);

std::string_view attrOf(const xml::Token& el, std::string_view local);
// On/off value of `val`: absent, empty, 1, true, on are true.
bool readOnOffAttr(const xml::Token& el);

// Highlight name to "#RRGGBB"; empty for unknown names and "none".
std::string wordHighlightHex(std::string_view name);
std::string mediaMime(std::string_view name);
// EMU text to pixels at 96 dpi, two decimals; 0 when not a positive number.
double emuToPx(std::string_view text);
// Level 1..9 of a style id "HeadingN" (any case), else 0.
int headingLevel(std::string_view styleId);
// Level 1..9 of a style name "heading N" (any case, space optional), else 0.
int headingLevelOfName(std::string_view name);
// w:spacing line value as the `lineHeight` text.
std::string lineHeightText(double line, std::string_view rule);

// A colour value with its leading "#".
std::string hashColour(std::string_view v);

bool isWordNamespace(std::string_view ns);

// A formatting revision's record of the properties before the change
// (w:rPrChange, w:pPrChange, w:sectPrChange and the table ones): the reader
// takes the formatting the file has now, so their content is never read as
// the element's own.
bool isFormerProperties(std::string_view local);

}  // namespace quillmere::parser::docx
