/*
 * Reads the style sheet part into plain lists of fonts, fills, borders and cell formats plus a map
 * of number format codes. parseStyleSheet walks the tokens once, keeps the path of open elements
 * and lets that path decide which record a tag belongs to; child elements fill in the record added
 * last. Records refer to each other by position, so each list keeps document order. Bad values
 * become defaults or stay empty and do not stop the reading.
 */
#include "parser/xlsx/styles.h"

#include <charconv>

#include "base/ascii.h"
#include "parser/xlsx/numfmt.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {

// The fallback covers both an empty value and a word that is not recognised, so the caller decides
// what a missing attribute means.
bool xmlBool(std::string_view v, bool fallback) {
  v = base::trimAscii(v);
  if (v == "1" || base::equalsFoldAscii(v, "true") || base::equalsFoldAscii(v, "on")) return true;
  if (v == "0" || base::equalsFoldAscii(v, "false") || base::equalsFoldAscii(v, "off")) return false;
  return fallback;
}

namespace {

// The presence tests keep an attribute that was not written distinct from one with the value 0,
// which is a valid theme or palette index.
ColorSpec readColor(const xml::Token& tok) {
  ColorSpec c;
  c.rgb = std::string(tok.attr("rgb"));
  if (tok.hasAttr("theme")) c.theme = xmlNumber<int64_t>(tok.attr("theme"));
  if (tok.hasAttr("indexed")) c.indexed = xmlNumber<int64_t>(tok.attr("indexed"));
  if (tok.hasAttr("tint")) c.tint = xmlNumber<double>(tok.attr("tint"));
  c.automatic = xmlBool(tok.attr("auto"), false);
  return c;
}

// A font flag element: <b/>, <b val="0"/>.
bool flag(const xml::Token& tok) { return !tok.hasAttr("val") || xmlBool(tok.attr("val"), true); }

}  // namespace

// Ids below the custom range give "" even when the part defines them; effectiveCode does honour
// such definitions. The view points into numFmts and lasts only as long as that entry is
// unchanged.
std::string_view StyleSheet::customCode(uint32_t numFmtId) const {
  if (numFmtId < kFirstCustomNumFmt) return {};
  auto it = numFmts.find(numFmtId);
  return it == numFmts.end() ? std::string_view() : std::string_view(it->second);
}

std::string_view StyleSheet::effectiveCode(uint32_t numFmtId) const {
  auto it = numFmts.find(numFmtId);
  if (it != numFmts.end()) return it->second;
  return builtinFormatCode(numFmtId);
}

StyleSheet parseStyleSheet(std::string_view xml) {
  StyleSheet out;
  xml::Tokenizer tz(xml);
  xml::Token tok;
  // Element names from the root down to the current element.
  std::vector<std::string_view> path;
  auto parentIs = [&](std::initializer_list<std::string_view> names) { return ancestorsAre(path, names); };
  BorderSide* side = nullptr;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      // Lenient reading may meet an end tag with nothing open, hence the test before the pop.
      if (!path.empty()) path.pop_back();
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    path.push_back(tok.local);
    std::string_view n = tok.local;
    if (parentIs({"styleSheet", "numFmts"}) && n == "numFmt") {
      // An id that is not a number is skipped; when an id is defined twice, the later code
      // replaces the earlier.
      if (auto id = xmlNumber<uint32_t>(tok.attr("numFmtId"))) out.numFmts[*id] = std::string(tok.attr("formatCode"));
    } else if (parentIs({"styleSheet", "fonts"}) && n == "font") {
      out.fonts.emplace_back();
    } else if (parentIs({"styleSheet", "fonts", "font"}) && !out.fonts.empty()) {
      Font& f = out.fonts.back();
      if (n == "b") f.bold = flag(tok);
      else if (n == "i") f.italic = flag(tok);
      else if (n == "strike") f.strike = flag(tok);
      else if (n == "u") f.underline = tok.hasAttr("val") ? std::string(tok.attr("val")) : "single";
      else if (n == "sz") f.size = xmlNumber<double>(tok.attr("val")).value_or(0);
      else if (n == "name") f.name = std::string(tok.attr("val"));
      else if (n == "color") f.color = readColor(tok);
    } else if (parentIs({"styleSheet", "fills"}) && n == "fill") {
      out.fills.emplace_back();
    } else if (parentIs({"styleSheet", "fills", "fill"}) && n == "patternFill" && !out.fills.empty()) {
      // A patternFill without the attribute stores "", which stays distinct from a fill that has
      // no patternFill at all.
      out.fills.back().patternType = std::string(tok.attr("patternType"));
    } else if (parentIs({"styleSheet", "fills", "fill", "patternFill"}) && !out.fills.empty()) {
      if (n == "fgColor") out.fills.back().fg = readColor(tok);
      else if (n == "bgColor") out.fills.back().bg = readColor(tok);
    } else if (parentIs({"styleSheet", "borders"}) && n == "border") {
      Border b;
      b.diagonalUp = xmlBool(tok.attr("diagonalUp"), false);
      b.diagonalDown = xmlBool(tok.attr("diagonalDown"), false);
      out.borders.push_back(b);
      // The push may have moved the borders, so a pointer into the old storage must not be kept.
      side = nullptr;
    } else if (parentIs({"styleSheet", "borders", "border"}) && !out.borders.empty()) {
      Border& b = out.borders.back();
      // Each child of a border sets side again, and an unknown one sets it to null, so a colour
      // inside it is dropped and does not land on the side before.
      side = n == "left" || n == "start" ? &b.left
             : n == "right" || n == "end" ? &b.right
             : n == "top" ? &b.top
             : n == "bottom" ? &b.bottom
             : n == "diagonal" ? &b.diagonal
             : nullptr;
      if (side) side->style = std::string(tok.attr("style"));
    } else if (path.size() == 5 && path[0] == "styleSheet" && path[1] == "borders" && path[2] == "border" &&
               n == "color" && side) {
      side->color = readColor(tok);
    } else if (parentIs({"styleSheet", "cellXfs"}) && n == "xf") {
      // The format is added whatever its attributes hold, so that later formats keep their
      // positions. An id of -1 makes font() and border() return null.
      CellXf xf;
      xf.numFmtId = xmlNumber<uint32_t>(tok.attr("numFmtId")).value_or(0);
      xf.fontId = xmlNumber<int64_t>(tok.attr("fontId")).value_or(-1);
      xf.fillId = xmlNumber<int64_t>(tok.attr("fillId")).value_or(-1);
      xf.borderId = xmlNumber<int64_t>(tok.attr("borderId")).value_or(-1);
      out.cellXfs.push_back(xf);
    } else if (parentIs({"styleSheet", "cellXfs", "xf"}) && n == "alignment" && !out.cellXfs.empty()) {
      Alignment a;
      a.horizontal = std::string(tok.attr("horizontal"));
      a.vertical = std::string(tok.attr("vertical"));
      a.wrapText = xmlBool(tok.attr("wrapText"), false);
      out.cellXfs.back().alignment = a;
    }
  }
  // Reached also when the part breaks off early; the records read up to then are kept.
  return out;
}

}  // namespace quillmere::parser::xlsx
