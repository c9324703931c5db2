// The document's own style definitions (word/styles.xml) as `StyleDef`s.
// A definition is named by its style id, the name the body's paragraphs use;
// the name shown in the file's style list goes to the `displayName` key when
// it differs. Run properties are kept in the editor's style form (size as CSS
// pixels, `fontFamily`), paragraph properties as the paragraph-format keys.
#include <cmath>

#include "base/ascii.h"
#include "parser/docx/internal.h"
#include "parser/docx/util.h"

namespace quillmere::parser::docx {
namespace {

// The editor's alignment words; values it has none for stay as found.
std::string styleAlign(std::string_view jc) {
  if (jc == "both") return "justify";
  if (jc == "start") return "left";
  if (jc == "end") return "right";
  return std::string(jc);
}

// Points as the editor's size text, to a tenth of a pixel ("14.7px" for 11 pt).
std::string sizeText(double pt) {
  double px = std::round(pt * 4 / 3 * 10) / 10;
  std::string s = std::to_string(px);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s + "px";
}

void putRun(const core::Text& run, bool seen[], core::Json& props) {
  // seen: b, i, u, strike; a property switched off in a style overrides its parent.
  if (seen[0]) props["bold"] = run.bold;
  if (seen[1]) props["italic"] = run.italic;
  if (seen[2]) props["under"] = run.under;
  if (seen[3]) props["strike"] = run.strike;
  if (run.fontSize > 0) props["fontSize"] = sizeText(run.fontSize);
  if (!run.color.empty()) props["color"] = run.color;
  if (!run.font.empty()) props["fontFamily"] = run.font;
  if (!run.highlight.empty()) props["highlight"] = run.highlight;
  if (run.superscript) props["superscript"] = true;
  if (run.subscript) props["subscript"] = true;
}

}  // namespace

std::vector<core::StyleDef> parseStyles(std::string_view stylesXml) {
  std::vector<core::StyleDef> out;
  xml::Tokenizer tz(stylesXml, htmlLenient());
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart("style") || tok.selfClosing) continue;
    std::string type(tok.attr("type"));
    std::string id(tok.attr("styleId"));
    std::string dflt = base::toLowerAscii(tok.attr("default"));
    bool isDefault = dflt == "1" || dflt == "true" || dflt == "on";
    size_t depth = tz.depth();
    core::StyleDef def;
    def.name = id;
    def.type = type;
    core::Json props = core::Json::object();
    std::string displayName;
    core::Text run;
    bool hasSz = false, inPPr = false, inRPr = false;
    bool seen[4] = {false, false, false, false};
    while (tz.next(tok)) {
      if (tok.kind == xml::TokenKind::EndElement) {
        if (tz.depth() < depth) break;
        if (tok.local == "pPr") inPPr = false;
        else if (tok.local == "rPr") inRPr = false;
        continue;
      }
      if (tok.kind != xml::TokenKind::StartElement) continue;
      std::string_view n = tok.local;
      // Property changes of tracked formatting and nested tables of
      // conditional formats are not the style's own properties.
      if (n == "pPrChange" || n == "rPrChange" || n == "tblStylePr" || n == "tblPr" || n == "trPr" ||
          n == "tcPr") {
        tz.skipElement(tok);
        continue;
      }
      if (tz.depth() == depth + 1) {
        if (n == "name") displayName = std::string(tok.attr("val"));
        else if (n == "basedOn") def.parent = std::string(tok.attr("val"));
        else if (n == "next") props["next"] = std::string(tok.attr("val"));
        else if (n == "qFormat") props["quick"] = true;
        else if (n == "pPr") inPPr = !tok.selfClosing;
        else if (n == "rPr") inRPr = !tok.selfClosing;
        continue;
      }
      if (inRPr) {
        if (n == "b") seen[0] = true;
        else if (n == "i") seen[1] = true;
        else if (n == "u") seen[2] = true;
        else if (n == "strike") seen[3] = true;
        if (n == "rFonts") {
          // The Latin font names the style; an East Asian one of its own is kept beside it.
          std::string_view latin = tok.attr("ascii");
          if (latin.empty()) latin = tok.attr("hAnsi");
          std::string_view east = tok.attr("eastAsia");
          if (!latin.empty()) run.font = std::string(latin);
          else if (!east.empty()) run.font = std::string(east);
          if (!east.empty() && east != run.font) props["fontEastAsia"] = std::string(east);
        } else {
          readRunProperty(tok, run, hasSz);
        }
      } else if (inPPr) {
        if (n == "jc") props["align"] = styleAlign(tok.attr("val"));
        else readParagraphProperty(tz, tok, props, true);
      }
    }
    if (id.empty() || (type != "paragraph" && type != "character")) continue;
    putRun(run, seen, props);
    if (!displayName.empty() && displayName != id) props["displayName"] = displayName;
    if (isDefault) props["default"] = true;
    if (!props.empty()) def.props = std::move(props);
    out.push_back(std::move(def));
    if (out.size() >= core::kMaxElements) break;
  }
  return out;
}

}  // namespace quillmere::parser::docx
