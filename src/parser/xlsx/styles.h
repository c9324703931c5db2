// The workbook's style sheet (xl/styles.xml) as the module reads it for
// fonts, alignment, borders and number formats: leniently, so a damaged part
// still gives what it holds. Colours of cells come from the style context
// (style_context.h), which reads the same part by stricter rules.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/xlsx/values.h"

namespace quillmere::parser::xlsx {

// A colour element (color, fgColor, bgColor) as written.
struct ColorSpec {
  std::string rgb;
  std::optional<int64_t> theme;
  std::optional<int64_t> indexed;
  std::optional<double> tint;
  bool automatic = false;
};

struct Font {
  bool bold = false, italic = false, strike = false;
  std::string underline;  // "" when none is set; "single", "double", "none", ...
  double size = 0;        // points
  std::string name;
  std::optional<ColorSpec> color;
};

struct Fill {
  std::optional<std::string> patternType;  // nothing: no patternFill
  std::optional<ColorSpec> fg, bg;
};

struct BorderSide {
  std::string style;  // "" when none
  std::optional<ColorSpec> color;
};

struct Border {
  BorderSide left, right, top, bottom, diagonal;
  bool diagonalUp = false, diagonalDown = false;
};

struct Alignment {
  std::string horizontal, vertical;
  bool wrapText = false;
};

struct CellXf {
  uint32_t numFmtId = 0;
  int64_t fontId = -1, fillId = -1, borderId = -1;  // -1: not given
  std::optional<Alignment> alignment;
};

struct StyleSheet {
  std::map<uint32_t, std::string> numFmts;  // id -> code, as defined in the part
  std::vector<Font> fonts;
  std::vector<Fill> fills;
  std::vector<Border> borders;
  std::vector<CellXf> cellXfs;

  const CellXf* xf(uint32_t index) const { return index < cellXfs.size() ? &cellXfs[index] : nullptr; }
  const Font* font(int64_t id) const {
    return id >= 0 && static_cast<uint64_t>(id) < fonts.size() ? &fonts[static_cast<size_t>(id)] : nullptr;
  }
  const Border* border(int64_t id) const {
    return id >= 0 && static_cast<uint64_t>(id) < borders.size() ? &borders[static_cast<size_t>(id)] : nullptr;
  }
  // The code the style sheet defines for an id of its own (id >= 164), else "".
  std::string_view customCode(uint32_t numFmtId) const;
  // The code a cell format shows numbers with: the part's own definition of
  // the id, else the built-in code, else "" (General).
  std::string_view effectiveCode(uint32_t numFmtId) const;
};

// Never fails: what cannot be read is left out.
StyleSheet parseStyleSheet(std::string_view xml);

}  // namespace quillmere::parser::xlsx
