// word/styles.xml: the document's own style definitions, and the built-in
// sheet for every id the body may name that the document does not define.
#include <cctype>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "renderer/docx/internal.h"
#include "renderer/docx/parts.h"
#include "xml/writer.h"

namespace quillmere::renderer::docx {
namespace {

using xml::appendAttr;

// Builds the text of word/styles.xml by joining strings. renderStylesXML writes the defaults, then
// runs ownStyleXML over the document's styles, then adds the entries of builtinStyles whose ids
// are still free. A set of used ids and a pair of default flags carry the result of the first pass
// into the second, so the document's styles have to be written first. Inside a style, the helpers
// leave out what is unset or unusable, and the style then inherits it through basedOn or from the
// defaults.
std::string num(std::int64_t v) { return std::to_string(v); }

// Sizes here are half-points and spacing is in twentieths of a point: 22 gives 11 pt text, 120
// gives 6 pt after a paragraph. With lineRule "auto" the line value counts 240ths of a line, so
// 264 is 1.1 lines.
std::string docDefaults() {
  return "  <w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr>"
         "</w:pPrDefault></w:docDefaults>\n";
}

// (style id, definition) of the built-in sheet.
std::vector<std::pair<std::string, std::string>> builtinStyles() {
  // Built afresh on each call, so renderStylesXML may edit the strings in place. The first member
  // of a pair must equal the styleId inside its XML, because only that member is compared with the
  // document's own ids.
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&](std::string id, std::string xml) { out.emplace_back(std::move(id), std::move(xml)); };
  add("Normal", "  <w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
         "<w:qFormat/></w:style>\n");
  // Half-points for levels 1 to 6, so Heading1 is 16 pt and Heading6 is 11 pt. outlineLvl counts
  // from 0, hence level - 1 both there and as the index here.
  static const int kSizes[6] = {32, 28, 26, 24, 22, 22};
  for (int level = 1; level <= 6; ++level) {
    std::string l = num(level);
    add("Heading" + l, "  <w:style w:type=\"paragraph\" w:styleId=\"Heading" + l + "\"><w:name w:val=\"heading " + l +
           "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
           "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\"" +
           num(level - 1) + "\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"" + num(kSizes[level - 1]) +
           "\"/><w:szCs w:val=\"" + num(kSizes[level - 1]) + "\"/></w:rPr></w:style>\n");
  }
  // An indent of 720 twentieths of a point is half an inch. contextualSpacing drops the space
  // between neighbouring paragraphs of this same style, which keeps list items together.
  add("ListParagraph", "  <w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"34\"/><w:qFormat/><w:pPr><w:ind w:left=\"720\"/>"
         "<w:contextualSpacing/></w:pPr></w:style>\n");
  add("Code", "  <w:style w:type=\"paragraph\" w:styleId=\"Code\"><w:name w:val=\"Code\"/><w:basedOn w:val=\"Normal\"/>"
         "<w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F3F4F6\"/></w:pPr><w:rPr>"
         "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/><w:sz w:val=\"20\"/></w:rPr></w:style>\n");
  add("quote", "  <w:style w:type=\"paragraph\" w:styleId=\"quote\"><w:name w:val=\"Quote\"/><w:basedOn w:val=\"Normal\"/>"
         "<w:pPr><w:ind w:left=\"720\"/></w:pPr><w:rPr><w:i/></w:rPr></w:style>\n");
  // Two ids for the contents heading: the page's own and the one other
  // programs know; only the latter carries the built-in name.
  add("Table of Contents", "  <w:style w:type=\"paragraph\" w:styleId=\"Table of Contents\"><w:name w:val=\"Table of Contents\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr>"
         "</w:style>\n");
  // Based on Heading1 for its looks, but outline level 9 means body text, so the contents heading
  // does not show up in the outline or in the contents it introduces.
  add("TOCHeading", "  <w:style w:type=\"paragraph\" w:styleId=\"TOCHeading\"><w:name w:val=\"TOC Heading\"/>"
         "<w:basedOn w:val=\"Heading1\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"39\"/>"
         "<w:unhideWhenUsed/><w:qFormat/><w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr></w:style>\n");
  add("TOC Entry", "  <w:style w:type=\"paragraph\" w:styleId=\"TOC Entry\"><w:name w:val=\"toc 1\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/></w:style>\n");
  // The paragraph spacing cancels the document defaults inside cells: nothing after a paragraph
  // and 240, a single line. Border sizes are eighths of a point, so 4 draws a half-point rule.
  add("TableGrid", "  <w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"
         "<w:uiPriority w:val=\"39\"/><w:pPr><w:spacing w:after=\"0\" "
         "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:tblPr><w:tblBorders>"
         "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
         "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
         "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
         "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
         "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
         "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
         "</w:tblBorders></w:tblPr></w:style>\n");
  add("DefaultParagraphFont", "  <w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
         "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/></w:style>\n");
  add("FootnoteReference", "  <w:style w:type=\"character\" w:styleId=\"FootnoteReference\"><w:name w:val=\"footnote reference\"/>"
         "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:style>\n");
  add("CommentReference", "  <w:style w:type=\"character\" w:styleId=\"CommentReference\"><w:name w:val=\"annotation reference\"/>"
         "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:rPr><w:sz w:val=\"16\"/></w:rPr></w:style>\n");
  return out;
}

// A style's size text as half-points: "pt" sizes are points, any other
// (CSS pixels, as the editor writes) is taken as pixels; to the nearest half
// point. 0 when it has no number.
std::int64_t halfPoints(const core::Json& v) {
  // A JSON number is taken as points, but a string without a unit as pixels: 12 and "12pt" both
  // give 24, and "16px" gives 16 * 72 / 96 = 12 pt, also 24. Other JSON types leave pt at 0.
  double pt = 0;
  if (v.is_number()) {
    pt = v.get<double>();
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    std::size_t end = 0;
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
    double value = 0;
    // Text that starts with anything but a digit or a dot, such as "large" or "-3pt", has no
    // leading number and ends here.
    if (end == 0 || !parseDouble(std::string_view(s).substr(0, end), value)) return 0;
    std::string_view unit = std::string_view(s).substr(end);
    pt = unit == "pt" ? value : value * 72 / 96;
  }
  // Written as !(pt > 0) so that NaN is refused along with zero and negatives. The upper bound of
  // 1638 pt keeps the result at 3276 half-points or less.
  if (!(pt > 0) || pt > 1638) return 0;
  return static_cast<std::int64_t>(std::llround(pt * 2));
}

// Three outcomes: a missing or non-boolean property writes nothing and leaves the style to
// inherit, true switches the element on, and false writes an explicit 0, which turns off what the
// parent style had on.
void onOff(std::string& out, const core::Json& props, const char* key, const char* element) {
  auto it = props.find(key);
  if (it == props.end() || !it->is_boolean()) return;
  out += it->get<bool>() ? std::string("<") + element + "/>" : std::string("<") + element + " w:val=\"0\"/>";
}

// The value goes through appendAttr, while the element name is copied as it stands and so has to
// be a fixed literal.
void valElement(std::string& out, const char* element, std::string_view value) {
  out += "<";
  out += element;
  out += " w:val=\"";
  appendAttr(out, value);
  out += "\"/>";
}

// Children are appended in the sequence the WordprocessingML schema fixes: name, basedOn, next,
// qFormat, paragraph properties, run properties. A new property has to go in at its schema
// position, since strict readers reject elements out of order.
std::string ownStyleXML(const core::StyleDef& def) {
  // Stands in when props is not an object, so the lookups below find nothing. Being static, it
  // lets the reference bind without copying either side.
  static const core::Json kNone = core::Json::object();
  const core::Json& props = def.props.is_object() ? def.props : kNone;
  // Whatever is not "character" counts as a paragraph style. renderStylesXML sorts its default
  // flags by the same test, and the two must stay in step.
  std::string type = def.type == "character" ? "character" : "paragraph";
  std::string out = "  <w:style w:type=\"" + type + "\"";
  if (propFlag(props, "default")) out += " w:default=\"1\"";
  out += " w:styleId=\"";
  appendAttr(out, def.name);
  out += "\">";
  std::string display = propText(props, "displayName");
  valElement(out, "w:name", display.empty() ? def.name : display);
  if (!def.parent.empty()) valElement(out, "w:basedOn", def.parent);
  if (std::string next = propText(props, "next"); !next.empty()) valElement(out, "w:next", next);
  if (propFlag(props, "quick")) out += "<w:qFormat/>";
  // Character styles cannot hold paragraph properties, so alignment and the rest are skipped for
  // them. WordprocessingML calls justified text "both".
  if (type == "paragraph") {
    std::string align = propText(props, "align");
    if (align == "justify") align = "both";
    out += paraPr("", align, props, true);
  }
  // Run properties are gathered apart so that an empty w:rPr is not written when none is set.
  std::string r;
  std::string font = propText(props, "fontFamily"), east = propText(props, "fontEastAsia");
  if (!font.empty() && (east.empty() || east == font)) {
    fontsXML(r, font);
  } else if (!font.empty() || !east.empty()) {
    // Reached only with a non-empty East Asian font: either it differs from the main font, or
    // there is no main font, and then the Latin attributes are left out and inherited.
    r += "<w:rFonts";
    if (!font.empty()) {
      r += " w:ascii=\"";
      appendAttr(r, font);
      r += "\" w:hAnsi=\"";
      appendAttr(r, font);
      r += "\"";
    }
    r += " w:eastAsia=\"";
    appendAttr(r, east);
    r += "\"/>";
  }
  onOff(r, props, "bold", "w:b");
  onOff(r, props, "italic", "w:i");
  onOff(r, props, "strike", "w:strike");
  if (std::string color = propText(props, "color"); !color.empty()) {
    // Six hex digits keep their case, so a file's colour comes back as it was.
    std::string_view hex = color;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    // "#1a2B3c" becomes 1a2B3c with its case kept, while "red" or "#abc" fails this test and goes,
    // unstripped, to normalizeColor.
    bool plain = hex.size() == 6;
    for (char ch : hex) plain = plain && std::isxdigit(static_cast<unsigned char>(ch));
    valElement(r, "w:color", plain ? std::string(hex) : normalizeColor(color));
  }
  if (auto it = props.find("fontSize"); it != props.end()) {
    // Zero covers both unreadable sizes and ones that round to nothing; the element is then
    // omitted and the size inherited.
    if (std::int64_t hp = halfPoints(*it); hp > 0) r += "<w:sz w:val=\"" + num(hp) + "\"/><w:szCs w:val=\"" + num(hp) + "\"/>";
  }
  if (std::string hl = propText(props, "highlight"); !hl.empty()) r += highlightXML(hl);
  // As with onOff, false has to be written out as "none" to cancel an underline from the parent
  // style.
  if (auto it = props.find("under"); it != props.end() && it->is_boolean())
    r += it->get<bool>() ? "<w:u w:val=\"single\"/>" : "<w:u w:val=\"none\"/>";
  // One element holds both positions, so superscript wins when both flags are set.
  if (propFlag(props, "superscript")) r += "<w:vertAlign w:val=\"superscript\"/>";
  else if (propFlag(props, "subscript")) r += "<w:vertAlign w:val=\"subscript\"/>";
  if (!r.empty()) out += "<w:rPr>" + r + "</w:rPr>";
  out += "</w:style>\n";
  return out;
}

}  // namespace

std::string renderStylesXML(const std::vector<core::StyleDef>& own) {
  std::string out = kDecl;
  out += "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n";
  out += docDefaults();
  // Ids already written; it drops repeats among the document's styles and the built-ins they
  // replace.
  std::unordered_set<std::string> defined;
  bool ownDefault[2] = {false, false};  // paragraph, character
  for (const auto& def : own) {
    // The first definition of a name wins, and nameless ones are skipped because a style needs an
    // id to be referred to.
    if (def.name.empty() || !defined.insert(def.name).second) continue;
    out += ownStyleXML(def);
    if (def.props.is_object() && propFlag(def.props, "default")) ownDefault[def.type == "character" ? 1 : 0] = true;
  }
  for (auto& [id, xml] : builtinStyles()) {
    if (defined.count(id)) continue;
    // One default per kind: the document's own wins.
    bool isChar = xml.find("w:type=\"character\"") != std::string::npos;
    if (ownDefault[isChar ? 1 : 0]) {
      // The 14 characters are the length of the searched attribute with its leading space. The
      // built-in style stays and just stops being the default; most entries have no such attribute
      // and pass through unchanged.
      std::size_t at = xml.find(" w:default=\"1\"");
      if (at != std::string::npos) xml.erase(at, 14);
    }
    out += xml;
  }
  out += "</w:styles>";
  return out;
}

// With no own styles nothing is replaced, so the result is the whole built-in sheet with its
// defaults intact.
std::string StylesXML() { return renderStylesXML({}); }

}  // namespace quillmere::renderer::docx
