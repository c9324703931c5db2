/*
 * Turns a style index into one flat CellFormat, and a cell with that format into its text. The
 * `form` and `display` set by resolveCellFormat choose the path a value takes through
 * appendCellText. cellText is the cheaper way in: it returns a view of stored text that needs no
 * formatting and otherwise has appendCellText fill the caller's scratch string.
 */
#include "parser/xlsx/cellformat.h"

#include "base/ascii.h"

namespace quillmere::parser::xlsx {

// Reduces the style names to three words, so "hair" and "double" both become "medium". An unknown
// name gives "", which makes the caller go on to the next side.
std::string_view borderWord(std::string_view s) {
  if (s == "thin") return "thin";
  if (s == "thick") return "thick";
  for (std::string_view m : {"medium", "dashed", "dotted", "double", "hair", "mediumDashed", "dashDot", "mediumDashDot",
                             "dashDotDot", "mediumDashDotDot", "slantDashDot"})
    if (s == m) return "medium";
  return "";
}

CellFormat resolveCellFormat(const StyleSheet& styles, const StyleContext& ctx, uint32_t xfIndex) {
  CellFormat f;
  const CellXf* xf = styles.xf(xfIndex);
  // An index without a record returns the defaults, with hasRecord still false.
  if (!xf) return f;
  f.hasRecord = true;
  const int64_t index = static_cast<int64_t>(xfIndex);

  if (const Font* font = styles.font(xf->fontId)) {
    f.bold = font->bold;
    f.italic = font->italic;
    f.strike = font->strike;
    f.under = !font->underline.empty() && font->underline != "none";
    // The colour from the style context wins; the font's own RGB value is tried only when the
    // context has none.
    if (auto c = styleFontColor(ctx, index)) {
      f.color = *c;
    } else if (font->color) {
      if (auto n = normalizeColor(font->color->rgb)) f.color = *n;
    }
    if (font->size > 0) f.fontSize = font->size;
    f.fontFamily = font->name;
  }
  if (xf->alignment && !xf->alignment->horizontal.empty()) {
    std::string h = base::toLowerAscii(xf->alignment->horizontal);
    // Other alignments, such as "fill", leave the field at its default.
    if (h == "left" || h == "right" || h == "center" || h == "justify") f.align = h;
    else if (h == "centercontinuous") f.align = "center";
  }
  if (auto c = fillRGBFromStyles(ctx, index)) f.bg = *c;

  if (const Border* b = styles.border(xf->borderId)) {
    // The order matters, as the first side with a known style names the whole border: thin on the
    // left and thick on top gives "thin". The diagonal counts only in a direction that is switched
    // on.
    const BorderSide* sides[6] = {&b->left, &b->right, &b->top, &b->bottom, b->diagonalUp ? &b->diagonal : nullptr,
                                  b->diagonalDown ? &b->diagonal : nullptr};
    for (const BorderSide* s : sides) {
      if (!s || s->style.empty() || s->style == "none") continue;
      auto w = borderWord(s->style);
      if (!w.empty()) {
        f.border = std::string(w);
        break;
      }
    }
    if (auto c = styleBorderColor(ctx, index)) {
      f.borderColor = *c;
    } else {
      for (const BorderSide* s : sides) {
        if (!s || !s->color) continue;
        if (auto n = normalizeColor(s->color->rgb)) {
          f.borderColor = *n;
          break;
        }
      }
    }
  }

  const uint32_t id = xf->numFmtId;
  std::string_view code = styles.effectiveCode(id);
  NumFmtKeys keys = numFmtKeys(id, code, styles.customCode(id));
  f.fmt = std::move(keys.fmt);
  // Dates are tested first, so a date format never gets the Number form, even if its token is one
  // the page formats.
  if (keys.date) f.form = keys.timeOnly ? ValueForm::Time : ValueForm::Date;
  else if (f.fmt && pageFormatsToken(*f.fmt)) f.form = ValueForm::Number;
  f.display = NumberFormat(code);
  if (!keys.fmtCode.empty()) f.fmtCode = std::move(keys.fmtCode);

  if (xf->alignment) {
    std::string v = base::toLowerAscii(xf->alignment->vertical);
    if (v == "top") f.valign = "top";
    else if (v == "bottom") f.valign = "bottom";
    else if (v == "center" || v == "middle") f.valign = "middle";
    f.wrap = xf->alignment->wrapText;
  }
  return f;
}

void appendCellText(std::string& out, const Cell& cell, const Sheet& sheet, const SharedStrings& sst,
                    const CellFormat& fmt, bool date1904, bool bareNumbers) {
  switch (cell.type) {
    case CellType::Blank:
      return;
    case CellType::Number: {
      const double v = cell.number;
      if (fmt.form == ValueForm::Date || fmt.form == ValueForm::Time) {
        // A serial that has no date text falls through to the plain number, so the value is not
        // lost.
        if (auto d = serialToDateText(v, date1904, fmt.form == ValueForm::Time)) {
          out += *d;
          return;
        }
        out += shortestNumber(v);
        return;
      }
      // With bareNumbers set, a number whose format the page can apply is written unformatted;
      // without it, the display format is applied here.
      if (fmt.form == ValueForm::Number && bareNumbers) {
        out += shortestNumber(v);
        return;
      }
      out += fmt.display.format(v);
      return;
    }
    case CellType::SharedString:
    case CellType::String: {
      std::string_view t = cell.type == CellType::SharedString ? sst.at(cell.sst) : sheet.textOf(cell.text);
      // The format's text section applies only to the Display form; under date, time and number
      // forms a string passes unchanged. cellText repeats this test and must stay in step with it.
      if (fmt.display.isGeneral() || fmt.form != ValueForm::Display)
        out += t;
      else
        out += fmt.display.formatText(t);
      return;
    }
    case CellType::Bool:
      out += cell.number != 0 ? "TRUE" : "FALSE";
      return;
    case CellType::Error:
      out += sheet.textOf(cell.text);
      return;
    case CellType::Date: {
      std::string_view t = sheet.textOf(cell.text);
      if (auto d = isoToDateText(t, fmt.form == ValueForm::Time)) {
        out += *d;
        return;
      }
      out += t;
      return;
    }
  }
}

// The view may point into the shared strings, the sheet or `scratch`, so it must be used before
// any of them changes, including by the next call with the same scratch.
std::string_view cellText(const Cell& cell, const Sheet& sheet, const SharedStrings& sst, const CellFormat& fmt,
                          bool date1904, bool bareNumbers, std::string& scratch) {
  switch (cell.type) {
    case CellType::Blank:
      return {};
    case CellType::SharedString:
    case CellType::String:
      if (fmt.display.isGeneral() || fmt.form != ValueForm::Display)
        return cell.type == CellType::SharedString ? sst.at(cell.sst) : sheet.textOf(cell.text);
      break;
    case CellType::Error:
      return sheet.textOf(cell.text);
    default:
      break;
  }
  // appendCellText only adds to its output, so without this the previous cell's text would stay in
  // front.
  scratch.clear();
  appendCellText(scratch, cell, sheet, sst, fmt, date1904, bareNumbers);
  return scratch;
}

}  // namespace quillmere::parser::xlsx
