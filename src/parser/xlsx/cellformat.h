// The formatting of a cell-format index as workbook JSON and the model's
// tables show it, and the text of a cell's value under it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parser/xlsx/numfmt.h"
#include "parser/xlsx/sheet.h"
#include "parser/xlsx/strings.h"
#include "parser/xlsx/style_context.h"
#include "parser/xlsx/styles.h"

namespace quillmere::parser::xlsx {

// How a number of the format is given.
enum class ValueForm {
  Display,  // rendered with the format code
  Number,   // the bare number, for formats the page renders itself
  Date,     // "yyyy-mm-dd[ hh:mm:ss]"
  Time,     // "hh:mm:ss"
};

struct CellFormat {
  bool hasRecord = false;  // the index names a cell format of the style sheet
  bool bold = false, italic = false, under = false, strike = false;
  std::string color, bg, align;
  double fontSize = 0;
  std::string fontFamily;
  std::string border, borderColor;
  std::string valign;
  bool wrap = false;
  std::optional<std::string> fmt;  // the workbook JSON token
  // The format's own code where no token carries it exactly (a code the
  // tokens refuse, a date code, a built-in id other than the tokens'), so a
  // save writes the format the file had; "" when the token does.
  std::string fmtCode;
  ValueForm form = ValueForm::Display;
  NumberFormat display;  // the code numbers are rendered with
};

// The border word of a line style: "thin", "thick", "medium", or "" for
// none and unknown styles.
std::string_view borderWord(std::string_view lineStyle);

// Formatting of the cell-format index `xf`; a format without a record
// leaves everything unset.
CellFormat resolveCellFormat(const StyleSheet& styles, const StyleContext& ctx, uint32_t xf);

// The cell's value as text under its format. With `bareNumbers`, numbers of
// formats the page renders itself stay bare numbers (workbook JSON); without
// it every number is rendered (the model's tables).
void appendCellText(std::string& out, const Cell& cell, const Sheet& sheet, const SharedStrings& sst,
                    const CellFormat& format, bool date1904, bool bareNumbers);
// The same text as a view: of the shared string or the sheet's own text
// where it is shown as stored, else of `scratch`, which then holds it.
std::string_view cellText(const Cell& cell, const Sheet& sheet, const SharedStrings& sst, const CellFormat& format,
                          bool date1904, bool bareNumbers, std::string& scratch);

}  // namespace quillmere::parser::xlsx
