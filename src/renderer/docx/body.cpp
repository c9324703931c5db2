// Paragraph-level and run-level markup of word/document.xml, and the
// footnotes and comments parts.
#include <algorithm>
#include <cstdlib>

#include "base/ascii.h"
#include "renderer/docx/internal.h"
#include "renderer/docx/omml.h"
#include "xml/writer.h"

namespace quillmere::renderer::docx {

using xml::appendAttr;
using xml::appendText;

// ---- props helpers ------------------------------------------------------------

bool parseDouble(std::string_view s, double& out) {
  // The text is copied because strtod needs a terminating zero, which a string_view does not
  // promise. All of it must be consumed, so "12" parses while "12px", "12 " and "" are refused, as
  // is a value out of range. On false `out` keeps what it had.
  if (s.empty()) return false;
  std::string tmp(s);
  char* end = nullptr;
  // strtod never clears errno, so a leftover ERANGE would make a good number fail.
  errno = 0;
  double v = std::strtod(tmp.c_str(), &end);
  if (end != tmp.c_str() + tmp.size() || errno == ERANGE) return false;
  out = v;
  return true;
}

namespace {

// The typed readers below go through here: props that are not an object and a missing key both
// give nullptr. The pointer leads into `props` and lives no longer than they do.
const core::Json* propAt(const core::Json& props, const char* key) {
  if (!props.is_object()) return nullptr;
  auto it = props.find(key);
  return it == props.end() ? nullptr : &*it;
}

}  // namespace

// A missing key and a value of another type both read as 0, so the string "12" counts as not
// given; numAny is the reader that accepts such strings.
double propNumber(const core::Json& props, const char* key) {
  const auto* v = propAt(props, key);
  return v && v->is_number() ? v->get<double>() : 0.0;
}

bool propFlag(const core::Json& props, const char* key) {
  const auto* v = propAt(props, key);
  return v && v->is_boolean() && v->get<bool>();
}

std::string propText(const core::Json& props, const char* key) {
  const auto* v = propAt(props, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Takes a number or a string holding one, so 1.5 and " 1.5 " give the same. nullopt keeps "no
// number" apart from a real 0.
std::optional<double> numAny(const core::Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    double d;
    if (parseDouble(base::trimAscii(v.get_ref<const std::string&>()), d)) return d;
  }
  return std::nullopt;
}

// Gives bare lower-case digits: "#F0A" has each digit doubled to "ff00aa", and "#C00000" becomes
// "c00000". Only the length is looked at; text that is no hex colour passes through in lower case,
// so callers escape the result.
std::string normalizeColor(std::string_view text) {
  std::string_view t = base::trimAscii(text);
  if (!t.empty() && t.front() == '#') t.remove_prefix(1);
  std::string out;
  if (t.size() == 3) {
    for (char c : t) out.append(2, c);
  } else {
    out = std::string(t);
  }
  return base::toLowerAscii(out);
}

// ---- paragraph properties ----------------------------------------------------------

namespace {

// One edge of a paragraph border. The size is in eighths of a point, as w:sz counts border widths,
// so 4 is half a point. An edge whose `set` is false is not written.
struct Side {
  std::string color;
  double size = 0;
  bool set = false;
};

// Reads the value of a single edge: an object with a colour and a size in points, or a string that
// is the colour. What they leave out keeps the half-point black line.
Side sideFrom(const core::Json& v) {
  Side s{"000000", 4, true};
  if (v.is_object()) {
    auto c = v.find("color");
    if (c != v.end() && c->is_string() && !c->get_ref<const std::string&>().empty())
      s.color = normalizeColor(c->get_ref<const std::string&>());
    auto sz = v.find("size");
    auto w = v.find("width");
    double size = sz != v.end() ? numAny(*sz).value_or(0) : 0;
    double width = w != v.end() ? numAny(*w).value_or(0) : 0;
    // Points become eighths, so 1.5 gives 12. `size` wins over `width`; zero, negative or
    // unreadable values leave the default of 4.
    if (size > 0)
      s.size = size * 8;
    else if (width > 0)
      s.size = width * 8;
  } else if (v.is_string()) {
    std::string t = v.get<std::string>();
    if (!t.empty()) s.color = normalizeColor(t);
  }
  return s;
}

// Splits at runs of white space, so doubled, leading and trailing blanks give no empty entries.
// The views point into `s`, which has to outlive them.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < s.size()) {
    while (i < s.size() && sp(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !sp(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace

// Each form of the value, except the ready-made "redBottom", fills the same four edges, and one
// loop at the end writes them. When no edge is set the result is empty, so no empty w:pBdr
// appears.
std::string paraBorderXML(const core::Json& value) {
  // top, right, bottom, left
  Side sides[4];
  static const char* kNames[4] = {"top", "right", "bottom", "left"};
  auto pick = [&](std::string_view names, const Side& spec) {
    for (auto n : fields(names)) {
      if (n == "all") {
        for (auto& s : sides) s = spec;
        continue;
      }
      for (int k = 0; k < 4; ++k)
        if (n == kNames[k]) sides[k] = spec;
    }
  };
  if (value.is_string()) {
    const std::string& t = value.get_ref<const std::string&>();
    if (t == "redBottom")
      return "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"12\" w:space=\"1\" w:color=\"C00000\"/></w:pBdr>";
    // Edges named in a plain string get fixed lines: index 3, the left one, is a bar of 18 eighths
    // (2.25 points), the others thin lines of 6 (0.75 points). "left top" sets just those two.
    for (auto n : fields(t)) {
      for (int k = 0; k < 4; ++k) {
        if (n == "all" || n == kNames[k])
          sides[k] = k == 3 ? Side{"4F46E5", 18, true} : Side{"CCCCCC", 6, true};
      }
    }
  } else if (value.is_object()) {
    auto s = value.find("sides");
    if (s != value.end() && s->is_string()) {
      Side spec{"000000", 4, true};
      auto c = value.find("color");
      if (c != value.end() && c->is_string() && !c->get_ref<const std::string&>().empty())
        spec.color = normalizeColor(c->get_ref<const std::string&>());
      auto sz = value.find("size");
      std::optional<double> n = sz != value.end() ? numAny(*sz) : std::nullopt;
      if (n && *n > 0) spec.size = *n * 8;
      pick(s->get_ref<const std::string&>(), spec);
    }
    // Runs after `sides` so that an edge with its own key replaces the shared line. With sides
    // "all" and left {"size": 2}, left is written with w:sz 16 and the other three with 4.
    for (int k = 0; k < 4; ++k) {
      auto it = value.find(kNames[k]);
      if (it != value.end()) sides[k] = sideFrom(*it);
    }
  }
  // The children of w:pBdr form a sequence in the schema, so they must come in this order, which
  // is not that of the array.
  static const int kOrder[4] = {0, 3, 2, 1};  // top, left, bottom, right
  std::string out;
  for (int k : kOrder) {
    if (!sides[k].set) continue;
    out += "<w:";
    out += kNames[k];
    out += " w:val=\"single\" w:sz=\"" + std::to_string(truncInt(sides[k].size)) + "\" w:space=\"1\" w:color=\"";
    appendAttr(out, sides[k].color);
    out += "\"/>";
  }
  return out.empty() ? out : "<w:pBdr>" + out + "</w:pBdr>";
}

namespace {

std::string paraShadingXML(const core::Json* v) {
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return {};
  std::string out = "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"";
  appendAttr(out, normalizeColor(v->get_ref<const std::string&>()));
  out += "\"/>";
  return out;
}

// Works out w:line and its rule. Under "auto" the line counts 240ths of a single line, under
// "exact" and "atLeast" twentieths of a point: "multiple" with 1.5 gives 360, and so does "exact"
// with 18. A line of 0 means that no spacing is to be written; `rule` may then be empty.
void lineSpacing(const core::Json& props, std::int64_t& line, std::string& rule) {
  line = 0;
  std::string kind = propText(props, "lineSpacingKind");
  double value = propNumber(props, "lineSpacingValue");
  if (kind == "single") { line = 240; rule = "auto"; return; }
  if (kind == "1.5") { line = 360; rule = "auto"; return; }
  if (kind == "double") { line = 480; rule = "auto"; return; }
  if (kind == "multiple") { line = truncInt(value * 240); rule = "auto"; return; }
  if (kind == "exact") { line = truncInt(value * 20); rule = "exact"; return; }
  if (kind == "atLeast") { line = truncInt(value * 20); rule = "atLeast"; return; }
  // Reached when the kind is missing or none of those above. With "pt" the height is fixed, "18pt"
  // giving 360 exact; a bare number is a factor, "2" giving 480 auto. Other units fail to parse
  // and leave the line at 0.
  std::string lh = propText(props, "lineHeight");
  if (lh.empty()) return;
  double d;
  if (base::endsWith(lh, "pt")) {
    if (parseDouble(std::string_view(lh).substr(0, lh.size() - 2), d)) {
      line = truncInt(d * 20);
      rule = "exact";
    }
  } else if (parseDouble(lh, d)) {
    line = nearInt(240 * d);
    rule = "auto";
  }
}

}  // namespace

// Writes each property only when it is given. With nothing to write the result is an empty string,
// not a bare pair of tags. withMarkRevision and renderHeading rely on that, and on the exact
// opening and closing tags, when they add to the result or unwrap it.
std::string paraPr(std::string_view style, std::string_view align, const core::Json& props, bool keepZero) {
  std::string c;
  if (!style.empty()) {
    c += "<w:pStyle w:val=\"";
    appendText(c, style);
    c += "\"/>";
  }
  if (!align.empty()) {
    c += "<w:jc w:val=\"";
    appendText(c, align);
    c += "\"/>";
  }
  // Whether a length is written: any value but 0, and with `keepZero` a 0 given as a number.
  auto given = [&](const char* key, double v) {
    if (v != 0) return true;
    const auto* p = keepZero ? propAt(props, key) : nullptr;
    return p && p->is_number();
  };
  double left = propNumber(props, "indentLeft");
  double indent = propNumber(props, "indent");
  // One step of `indent` equals two of the units `indentLeft` counts, and it applies only when
  // `indentLeft` is missing or 0. An indent of 1 gives a left of 2, written below as 480.
  if (left == 0 && indent > 0) left = 2 * indent;
  double right = propNumber(props, "indentRight");
  double first = propNumber(props, "firstLine");
  double hang = propNumber(props, "hanging");
  bool hasLeft = given("indentLeft", left), hasRight = given("indentRight", right);
  bool hasFirst = given("firstLine", first), hasHang = given("hanging", hang);
  if (hasLeft || hasRight || hasFirst || hasHang) {
    c += "<w:ind";
    // Indents come in units of 240 twips, which is 12 points, so 1.5 is written as 360.
    if (hasLeft) c += " w:left=\"" + std::to_string(nearInt(left * 240)) + "\"";
    if (hasRight) c += " w:right=\"" + std::to_string(nearInt(right * 240)) + "\"";
    if (hasFirst) c += " w:firstLine=\"" + std::to_string(nearInt(first * 240)) + "\"";
    if (hasHang) c += " w:hanging=\"" + std::to_string(nearInt(hang * 240)) + "\"";
    c += "/>";
  }
  std::int64_t line = 0;
  std::string rule;
  lineSpacing(props, line, rule);
  double before = propNumber(props, "spaceBefore");
  double after = propNumber(props, "spaceAfter");
  bool hasBefore = given("spaceBefore", before), hasAfter = given("spaceAfter", after);
  if (hasBefore || hasAfter || line != 0) {
    c += "<w:spacing";
    // Distances are points in the props and twips in the file, 20 to the point: 6 becomes 120.
    if (hasBefore) c += " w:before=\"" + std::to_string(nearInt(before * 20)) + "\"";
    if (hasAfter) c += " w:after=\"" + std::to_string(nearInt(after * 20)) + "\"";
    if (line != 0) c += " w:line=\"" + std::to_string(line) + "\" w:lineRule=\"" + rule + "\"";
    c += "/>";
  }
  if (propFlag(props, "keepLines")) c += "<w:keepLines/>";
  if (propFlag(props, "keepWithNext")) c += "<w:keepNext/>";
  if (propFlag(props, "pageBreakBefore")) c += "<w:pageBreakBefore/>";
  if (const auto* b = propAt(props, "border")) c += paraBorderXML(*b);
  c += paraShadingXML(propAt(props, "shading"));
  // Levels count from 1 in the props and from 0 in w:outlineLvl, so level 1 is written as 0. A
  // missing level reads as 0 and writes nothing.
  double outline = propNumber(props, "outlineLevel");
  if (outline > 0) c += "<w:outlineLvl w:val=\"" + std::to_string(truncInt(outline) - 1) + "\"/>";
  return c.empty() ? c : "<w:pPr>" + c + "</w:pPr>";
}

// Turns a CSS length into twips. A pixel is 15 twips (1440 to the inch against 96), an em is taken
// as 16 pixels and a point is 20: "2px" and a bare "2" give 30, "0.5em" gives 120, "1.5pt" gives
// 30. Words such as "normal" fail to parse and give 0, which callers read as no spacing.
std::int64_t letterSpacingTwips(std::string_view text) {
  std::string_view t = base::trimAscii(text);
  if (t.empty()) return 0;
  std::string lower = base::toLowerAscii(t);
  std::string unit = "px";
  std::string_view num = t;
  for (const char* u : {"px", "em", "pt"}) {
    if (base::endsWith(lower, u)) {
      unit = u;
      num = t.substr(0, t.size() - 2);
      break;
    }
  }
  double d;
  if (!parseDouble(base::trimAscii(num), d) || d == 0) return 0;
  if (unit == "em") return truncInt(d * 16 * 15);
  if (unit == "pt") return truncInt(d * 20);
  return truncInt(d * 15);
}

// Letter spacing is a run property in Word, so the paragraph's value is made into a fragment once
// and handed down to its runs.
std::string runSpacingXML(const core::Json& props) {
  std::string ls = propText(props, "letterSpacing");
  if (ls.empty()) return {};
  std::int64_t tw = letterSpacingTwips(ls);
  if (tw == 0) return {};
  return "<w:spacing w:val=\"" + std::to_string(tw) + "\"/>";
}

// ---- runs -------------------------------------------------------------------------------

namespace {

// Word's highlighter knows a fixed set of named colours. The eight here are matched by name or hex
// digits, with two hex values for green; an empty result means no match. Short hex is not
// expanded, so "#ff0" does not match yellow.
std::string wordHighlight(std::string_view value) {
  std::string_view v = value;
  if (!v.empty() && v.front() == '#') v.remove_prefix(1);
  std::string l = base::toLowerAscii(v);
  if (l == "red" || l == "ff0000") return "red";
  if (l == "blue" || l == "0000ff") return "blue";
  if (l == "cyan" || l == "00ffff") return "cyan";
  if (l == "black" || l == "000000") return "black";
  if (l == "green" || l == "00b050" || l == "00ff00") return "green";
  if (l == "white" || l == "ffffff") return "white";
  if (l == "yellow" || l == "ffff00") return "yellow";
  if (l == "magenta" || l == "ff00ff") return "magenta";
  return {};
}

}  // namespace

// A colour without a match becomes run shading, which takes any hex fill: "#ffcc00" is written as
// w:shd with the fill ffcc00.
std::string highlightXML(std::string_view value) {
  std::string name = wordHighlight(value);
  if (!name.empty()) return "<w:highlight w:val=\"" + name + "\"/>";
  std::string out = "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"";
  appendAttr(out, normalizeColor(value));
  out += "\"/>";
  return out;
}

// Word chooses the font by character range, so the name is given for Latin and East Asian text
// alike.
void fontsXML(std::string& out, std::string_view font) {
  out += "<w:rFonts w:ascii=\"";
  appendText(out, font);
  out += "\" w:hAnsi=\"";
  appendText(out, font);
  out += "\" w:eastAsia=\"";
  appendText(out, font);
  out += "\"/>";
}

namespace {

// The text of a run and the end of the run. A line feed inside the text is a
// line break in Word (a carriage return before it belongs to the break), a
// tab character a tab.
void textElement(std::string& out, std::string_view content) {
  // Writes one line, given without its line end. Empty pieces are skipped except at the very end
  // of the content, so even empty content leaves a w:t in the run.
  auto line = [&](std::string_view text, bool last) {
    size_t start = 0;
    while (true) {
      size_t tab = text.find('\t', start);
      std::string_view piece = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      if (!piece.empty() || (last && tab == std::string_view::npos)) {
        // Without xml:space, blanks at either end of a piece could be lost when the file is read.
        out += "<w:t xml:space=\"preserve\">";
        appendText(out, piece);
        out += "</w:t>";
      }
      if (tab == std::string_view::npos) break;
      out += "<w:tab/>";
      start = tab + 1;
    }
  };
  size_t start = 0;
  while (true) {
    size_t nl = content.find('\n', start);
    std::string_view text = content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Only a carriage return right before a line feed goes: "a\r\nb" gives two texts with one
    // break between them.
    if (nl != std::string_view::npos && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text, nl == std::string_view::npos);
    if (nl == std::string_view::npos) break;
    out += "<w:br/>";
    start = nl + 1;
  }
  // The caller opens the run and writes its properties first, and must not close it again.
  out += "</w:r>";
}

// A run without text is not written at all. `runSpacing` is the paragraph's fragment from
// runSpacingXML.
void writeTextRun(std::string& out, const std::string& runSpacing, const core::Text& t) {
  if (t.content.empty()) return;
  out += "<w:r>";
  bool code = t.style == "code";
  // This condition names every source of a property written below. One added there but not here
  // would be lost on runs that have no other formatting.
  if (t.bold || t.italic || t.under || t.strike || code || !t.font.empty() || t.fontSize != 0 ||
      !t.color.empty() || !t.highlight.empty() || t.superscript || t.subscript || !t.letterSpacing.empty() ||
      !runSpacing.empty()) {
    out += "<w:rPr>";
    if (!t.font.empty()) fontsXML(out, t.font);
    // w:sz counts half points, so a size of 10.5 is written as 21.
    if (t.fontSize != 0) out += "<w:sz w:val=\"" + std::to_string(truncInt(t.fontSize * 2)) + "\"/>";
    if (!t.color.empty()) {
      out += "<w:color w:val=\"";
      appendAttr(out, normalizeColor(t.color));
      out += "\"/>";
    }
    if (t.bold) out += "<w:b/>";
    if (t.italic) out += "<w:i/>";
    if (t.under) out += "<w:u w:val=\"single\"/>";
    if (t.strike) out += "<w:strike/>";
    // The run's own spacing takes the place of the paragraph's, so only one w:spacing is written.
    // One that comes to 0, because it is empty or does not parse, leaves the paragraph's in force.
    std::int64_t own = letterSpacingTwips(t.letterSpacing);
    if (own != 0)
      out += "<w:spacing w:val=\"" + std::to_string(own) + "\"/>";
    else
      out += runSpacing;
    if (!t.highlight.empty()) out += highlightXML(t.highlight);
    if (t.superscript)
      out += "<w:vertAlign w:val=\"superscript\"/>";
    else if (t.subscript)
      out += "<w:vertAlign w:val=\"subscript\"/>";
    if (code) out += "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/>";
    out += "</w:rPr>";
  }
  textElement(out, t.content);
}

// A commented text is wrapped in a range and followed by a run with the reference mark, all under
// one id. A text with a comment but no content still gets these marks, so the comment keeps its
// place.
void renderText(std::string& out, const std::string& runSpacing, const core::Text& t, const Context& ctx) {
  if (t.content.empty() && t.commentId.empty()) return;
  if (t.commentId.empty()) {
    writeTextRun(out, runSpacing, t);
    return;
  }
  // Marks only for comments the package holds: a dangling reference would
  // point at nothing.
  auto it = ctx.commentIdById.find(t.commentId);
  if (it == ctx.commentIdById.end()) {
    writeTextRun(out, runSpacing, t);
    return;
  }
  std::string id = std::to_string(it->second);
  out += "<w:commentRangeStart w:id=\"" + id + "\"/>";
  writeTextRun(out, runSpacing, t);
  out += "<w:commentRangeEnd w:id=\"" + id + "\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr>"
         "<w:commentReference w:id=\"" + id + "\"/></w:r>";
}

// A revision's opening attributes: its number, author ("User" without one) and the time of writing.
void revisionAttrs(std::string& out, std::string_view author, Context& ctx) {
  // Tracked runs and tracked paragraph marks draw on the same counter in the context, so no two
  // revisions written through here share a number.
  out += " w:id=\"" + std::to_string(ctx.nextRevisionId++) + "\" w:author=\"";
  appendAttr(out, author.empty() ? std::string_view("User") : author);
  out += "\" w:date=\"";
  appendAttr(out, ctx.now);
  out += "\"";
}

// A tracked change is a revision other programs show and accept or reject:
// its run inside w:ins, or inside w:del with the text as w:delText, carrying
// the author and the time of writing. The run keeps its own formatting only.
void renderTrack(std::string& out, const std::string& runSpacing, const core::Track& t, Context& ctx) {
  // Leaves before a revision number is taken. Below, any `track` value other than "delete" is
  // written as an insertion.
  if (t.content.empty()) return;
  bool del = t.track == "delete";
  std::string tag = del ? "w:del" : "w:ins";
  out += "<" + tag;
  revisionAttrs(out, t.author, ctx);
  out += "><w:r>";
  if (t.bold || t.italic || t.under || t.strike || !t.font.empty() || t.fontSize != 0 || !t.color.empty() ||
      !t.highlight.empty() || t.superscript || t.subscript || !runSpacing.empty()) {
    out += "<w:rPr>";
    if (!t.font.empty()) fontsXML(out, t.font);
    if (t.bold) out += "<w:b/>";
    if (t.italic) out += "<w:i/>";
    if (t.strike) out += "<w:strike/>";
    if (!t.color.empty()) {
      out += "<w:color w:val=\"";
      appendAttr(out, normalizeColor(t.color));
      out += "\"/>";
    }
    out += runSpacing;
    if (t.fontSize != 0) out += "<w:sz w:val=\"" + std::to_string(truncInt(t.fontSize * 2)) + "\"/>";
    if (!t.highlight.empty()) out += highlightXML(t.highlight);
    if (t.under) out += "<w:u w:val=\"single\"/>";
    if (t.superscript)
      out += "<w:vertAlign w:val=\"superscript\"/>";
    else if (t.subscript)
      out += "<w:vertAlign w:val=\"subscript\"/>";
    out += "</w:rPr>";
  }
  // Both branches close the run, this one by hand and the other through textElement, so only the
  // outer tag is left to close.
  if (del) {
    // Deleted text has its own element; line feeds stay in it as text.
    out += "<w:delText xml:space=\"preserve\">";
    appendText(out, t.content);
    out += "</w:delText></w:r>";
  } else {
    textElement(out, t.content);
  }
  out += "</" + tag + ">";
}

// The links [from, to), all to one target, as one w:hyperlink:
// a place in the document ("#name") by its bookmark name, an address by its
// relationship. Without a target (an empty address, a bare "#") the runs alone.
void renderHyperlinks(std::string& out, const core::Inline* from, const core::Inline* to, const std::string& runSpacing,
                      Context& ctx) {
  // The range must not be empty and must hold hyperlinks only: the first one's address stands for
  // all, and each element is read as a link without a test.
  const std::string& url = from->as<core::Hyperlink>()->url;
  std::string open;
  // A place needs a name after the hash: "#intro" becomes the anchor "intro".
  if (url.size() > 1 && url[0] == '#') {
    open = "<w:hyperlink w:anchor=\"";
    xml::appendAttr(open, std::string_view(url).substr(1));
    open += "\">";
  } else if (auto it = url.empty() ? ctx.linkIdByUrl.end() : ctx.linkIdByUrl.find(url); it != ctx.linkIdByUrl.end()) {
    open = "<w:hyperlink r:id=\"" + it->second + "\">";
  }
  // Still empty when there is no target or the address has no relationship. The text is then kept
  // without a link, and the closing tag below is left out to match.
  out += open;
  for (const core::Inline* k = from; k != to; ++k)
    for (const auto& in : k->as<core::Hyperlink>()->text) {
      if (const auto* t = in.as<core::Text>())
        renderText(out, runSpacing, *t, ctx);
      else if (const auto* tr = in.as<core::Track>())
        renderTrack(out, runSpacing, *tr, ctx);
      else if (const auto* img = in.as<core::InlineImage>())
        renderInlineImage(out, *img, ctx);  // a linked picture
    }
  if (!open.empty()) out += "</w:hyperlink>";
}

// Ids follow the order of first mention, not the note's number: references to 3, 1 and 3 write ids
// 1 and 2 and no third mark. The entries pushed to ctx.footnotes are what renderFootnotesXML
// writes, so the body has to be rendered before that part.
void renderFootnoteRef(std::string& out, std::int64_t num, Context& ctx) {
  auto content = ctx.noteContent.find(num);
  if (content == ctx.noteContent.end()) return;  // below 1: no note exists for it
  // A note has one reference mark; a second mark for the same number would
  // make other programs attach the notes to the wrong marks.
  if (ctx.noteIdByNum.count(num)) return;
  // Counts from 1 because the two separators in the footnotes part hold -1 and 0.
  std::int64_t id = static_cast<std::int64_t>(ctx.footnotes.size()) + 1;
  ctx.noteIdByNum[num] = id;
  ctx.footnotes.push_back({id, num, content->second});
  out += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/><w:vertAlign w:val=\"superscript\"/></w:rPr>"
         "<w:footnoteReference w:id=\"" + std::to_string(id) + "\"/></w:r>";
}

// In a contents entry each tab stands in a run of its own: "Intro\t5" gives a text run, a tab run
// and a text run. The tab leads to the right-hand stop set by renderParagraph, so what follows it
// ends at that stop behind dots. Inlines other than text take the usual way.
void renderInlineTOC(std::string& out, const core::Inline& in, const std::string& runSpacing, Context& ctx) {
  const auto* t = in.as<core::Text>();
  if (!t) {
    renderInline(out, in, runSpacing, ctx);
    return;
  }
  size_t start = 0;
  while (true) {
    size_t tab = t->content.find('\t', start);
    std::string piece = t->content.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (!piece.empty()) {
      // Each piece is a copy of the whole text, so it keeps the formatting and the comment.
      core::Text copy = *t;
      copy.content = std::move(piece);
      renderText(out, runSpacing, copy, ctx);
    }
    if (tab == std::string::npos) break;
    out += "<w:r><w:tab/></w:r>";
    start = tab + 1;
  }
}

}  // namespace

// Sends one inline to its writer; a kind not named here writes nothing. A single link goes as a
// range of one.
void renderInline(std::string& out, const core::Inline& in, const std::string& runSpacing, Context& ctx) {
  if (const auto* t = in.as<core::Text>())
    renderText(out, runSpacing, *t, ctx);
  else if (const auto* tr = in.as<core::Track>())
    renderTrack(out, runSpacing, *tr, ctx);
  else if (in.is<core::Hyperlink>())
    renderHyperlinks(out, &in, &in + 1, runSpacing, ctx);
  else if (const auto* fn = in.as<core::FootnoteRef>())
    renderFootnoteRef(out, fn->num, ctx);
  else if (const auto* img = in.as<core::InlineImage>())
    renderInlineImage(out, *img, ctx);
}

// Joins neighbouring links to the same address: links to a, a and b give two w:hyperlink elements.
// Anything between two links, even to the same address, keeps them apart.
void renderInlines(std::string& out, const std::vector<core::Inline>& inlines, const std::string& runSpacing,
                   Context& ctx) {
  for (size_t i = 0; i < inlines.size();) {
    const auto* link = inlines[i].as<core::Hyperlink>();
    if (!link) {
      renderInline(out, inlines[i], runSpacing, ctx);
      ++i;
      continue;
    }
    // The editor gives each run of a link a link of its own: one link in the file.
    size_t j = i + 1;
    while (j < inlines.size() && inlines[j].is<core::Hyperlink>() && inlines[j].as<core::Hyperlink>()->url == link->url)
      ++j;
    // The pointers lead into the vector's own storage. `j` is the first index after the group, so
    // the loop goes on behind it.
    renderHyperlinks(out, inlines.data() + i, inlines.data() + j, runSpacing, ctx);
    i = j;
  }
}

// ---- blocks -----------------------------------------------------------------------------

namespace {

// A paragraph mark inserted or deleted as a tracked change (`trackMark` in
// its props): the revision inside the mark's run properties, the last child
// of the paragraph properties.
std::string markRevisionXML(const core::Json& props, Context& ctx) {
  // Any other value, or none, gives an empty string and takes no revision number.
  std::string kind = propText(props, "trackMark");
  if (kind != "insert" && kind != "delete") return {};
  std::string out = kind == "insert" ? "<w:rPr><w:ins" : "<w:rPr><w:del";
  revisionAttrs(out, propText(props, "trackMarkAuthor"), ctx);
  out += "/></w:rPr>";
  return out;
}

// Paragraph properties with the mark's revision added at their end.
std::string withMarkRevision(std::string pPr, const core::Json& props, Context& ctx) {
  std::string mark = markRevisionXML(props, ctx);
  if (mark.empty()) return pPr;
  if (pPr.empty()) return "<w:pPr>" + mark + "</w:pPr>";
  // Inserted right before the closing tag. Counting back by its length works because a result of
  // paraPr that is not empty ends with exactly that tag.
  pPr.insert(pPr.size() - std::string_view("</w:pPr>").size(), mark);
  return pPr;
}

}  // namespace

namespace {

// The props of a paragraph that continues a list item: its own indent, else the level's.
core::Json withListIndent(const core::Json& props, std::int64_t indent) {
  // Works on a copy, so the document's props stay untouched. paraPr multiplies by 240 again, so a
  // level indent of 720 twips is stored as 3 and written as 720. An own indent of 0 counts as not
  // given.
  core::Json out = props.is_object() ? props : core::Json::object();
  if (propNumber(out, "indentLeft") == 0 && propNumber(out, "indent") == 0)
    out["indentLeft"] = static_cast<double>(indent) / 240;
  return out;
}

}  // namespace

// `listIndent` decides the mode: 0 or more places the paragraph in a list at that many twips, a
// negative value makes it an ordinary one. `alignOverride` acts as a fallback, used only when the
// paragraph has no alignment itself.
void renderParagraph(std::string& out, const core::Paragraph& p, Context& ctx, std::int64_t width,
                     std::string_view alignOverride, std::int64_t listIndent) {
  const bool inList = listIndent >= 0;
  std::string_view style = inList ? std::string_view("ListParagraph") : std::string_view(p.style);
  std::string_view align = p.align.empty() ? alignOverride : std::string_view(p.align);
  // Declared outside the choice below so that `props` can refer to it until the end of the
  // function.
  core::Json listProps;
  const core::Json& props = inList ? (listProps = withListIndent(p.props, listIndent)) : p.props;
  // A paragraph made of one text that extractFormulaOMML accepts is written as a display equation
  // and ends here. With a second inline beside it the test is not made.
  if (p.inlines.size() == 1) {
    if (const auto* t = p.inlines[0].as<core::Text>()) {
      if (auto omml = extractFormulaOMML(t->content)) {
        out += "<w:p>" + (inList ? paraPr(style, align, props) : std::string()) + "<m:oMathPara><m:oMath>" + *omml +
               "</m:oMath></m:oMathPara></w:p>\n";
        return;
      }
    }
  }
  out += "<w:p>";
  // Contents entries skip paraPr: they get a fixed style and one right-aligned tab stop with dots
  // at the given width, or at the default width when that is below 1. Inside a list the list style
  // wins and the entry is written like any other paragraph there.
  bool toc = p.style == "TOC Entry" && !inList;
  if (toc) {
    out += "<w:pPr><w:pStyle w:val=\"TOC Entry\"/><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"" +
           std::to_string(width < 1 ? kDefaultContentWidth : width) + "\"/></w:tabs></w:pPr>";
  } else {
    out += withMarkRevision(paraPr(style, align, props), props, ctx);
  }
  std::string spacing = runSpacingXML(props);
  if (toc) {
    for (const auto& in : p.inlines) renderInlineTOC(out, in, spacing, ctx);
  } else {
    renderInlines(out, p.inlines, spacing, ctx);
  }
  out += "</w:p>\n";
}

void renderHeading(std::string& out, const core::Heading& h, Context& ctx) {
  // Held to 1 to 6: level 0 becomes Heading1 and level 9 becomes Heading6.
  std::int64_t level = h.level < 1 ? 1 : (h.level > 6 ? 6 : h.level);
  out += "<w:p><w:pPr><w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/>";
  std::string pr = paraPr("", "", h.props);
  // The w:pPr is already open with the heading style in it, so the wrapper is cut from paraPr's
  // result: 7 characters of opening tag and 8 of closing tag. Left in, it would nest one w:pPr in
  // another.
  if (!pr.empty()) out += pr.substr(7, pr.size() - 7 - 8);
  out += markRevisionXML(h.props, ctx);
  out += "</w:pPr>";
  renderInlines(out, h.inlines, runSpacingXML(h.props), ctx);
  out += "</w:p>\n";
}

namespace {

// A block of a list item after its first paragraph. Paragraphs, pictures and
// formulas continue the item in its list (the list paragraph style at the
// item's indent, no number), so a reader puts them back into it; a nested
// list goes one level deeper; other blocks are written as they stand.
void renderItemBlock(std::string& out, const core::Block& b, Context& ctx, std::int64_t level) {
  // The level is capped for the indent only; a nested list is handed the real level plus one and
  // caps it itself.
  std::int64_t indent = listIndent(std::min(level, kMaxListLevel));
  if (const auto* p = b.as<core::Paragraph>()) {
    renderParagraph(out, *p, ctx, ctx.contentWidth, {}, indent);
  } else if (const auto* list = b.as<core::BulletList>()) {
    renderBulletList(out, *list, ctx, level + 1);
  } else if (const auto* m = b.as<core::Math>()) {
    // The null Json stands for no props, so the formula gets the list style and the level's indent
    // and nothing else.
    renderMath(out, *m, paraPr("ListParagraph", "", withListIndent(core::Json(), indent)));
  } else if (const auto* img = b.as<core::Image>();
             img && img->floatSide != "left" && img->floatSide != "right" && img->floatSide != "topBottom" &&
             img->floatSide != "behind" && img->floatSide != "front") {
    // The picture gets a paragraph of its own, so it takes the same way as the item's text and
    // shares its style and indent. Floating pictures go to renderBlock instead.
    core::Paragraph p;
    p.align = img->align.empty() ? "center" : img->align;
    p.inlines.push_back(core::InlineImage{img->src, img->width, img->height});
    renderParagraph(out, p, ctx, ctx.contentWidth, {}, indent);
  } else {
    renderBlock(out, b, ctx, ctx.contentWidth);
  }
}

}  // namespace

// Writes a numbered paragraph for each item and hands the item's other blocks to renderItemBlock,
// which calls back here for lists inside. ctx.depth counts these nested calls; at kMaxBlockDepth
// the list is flattened to one plain paragraph instead of going deeper. An empty list takes no
// instance.
void renderBulletList(std::string& out, const core::BulletList& list, Context& ctx, std::int64_t level) {
  if (list.items.empty()) return;
  if (ctx.depth >= kMaxBlockDepth) {
    renderPlainText(out, core::Block(list));
    return;
  }
  std::int64_t ilvl = std::min(level, kMaxListLevel);
  // Bullets at the top share the bullet definition's own instance; every
  // ordered list, and every list inside another, has an instance of its own
  // that starts it at its first number.
  std::string numId = "1";
  if (list.ordered || level > 0) {
    // Taken before the entry is added, so the number follows from the entry's position: the first
    // gets kFirstOrderedNumId, the next one more. Removing or reordering entries later would point
    // lists at the wrong instance.
    numId = std::to_string(kFirstOrderedNumId + static_cast<std::int64_t>(ctx.listInstances.size()));
    ctx.listInstances.push_back({list.ordered ? 1 : 0, ilvl, list.ordered && list.start > 1 ? list.start : 1});
  }
  // Both early returns lie above, so each increase is matched by the decrease at the end.
  ++ctx.depth;
  for (const auto& item : list.items) {
    out += "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) +
           "\"/><w:numId w:val=\"" + numId + "\"/></w:numPr></w:pPr>";
    // The item's first paragraph carries the number; an item that starts
    // with another block gets an empty numbered paragraph before it.
    const auto* first = item.empty() ? nullptr : item[0].as<core::Paragraph>();
    if (first) renderInlines(out, first->inlines, runSpacingXML(first->props), ctx);
    out += "</w:p>\n";
    // Starts at the second block when the first went into the numbered paragraph, else at the
    // first. An item without blocks is just its number.
    for (size_t k = first ? 1 : 0; k < item.size(); ++k) renderItemBlock(out, item[k], ctx, level);
  }
  --ctx.depth;
}

void renderCodeBlock(std::string& out, const core::CodeBlock& code) {
  out += "<w:p><w:pPr><w:pStyle w:val=\"Code\"/></w:pPr>";
  // One run: each line feed of the code is a line break, so the lines stay lines.
  if (!code.code.empty()) {
    // The run is opened only when text follows, as textElement is what closes it. Empty code
    // leaves an empty paragraph in the Code style.
    out += "<w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr>";
    textElement(out, code.code);
  }
  out += "</w:p>\n";
}

// `pPr` is a whole properties element or empty, and goes in as it is. A formula that latexToOMML
// cannot convert is kept as its source text in a plain run.
void renderMath(std::string& out, const core::Math& math, std::string_view pPr) {
  auto omml = latexToOMML(math.formula);
  out += "<w:p>";
  out += pPr;
  if (!omml) {
    out += "<w:r>";
    textElement(out, math.formula);
  } else if (math.isInline) {
    // Office Math sits directly in the paragraph, beside runs, not inside one.
    out += "<m:oMath>" + *omml + "</m:oMath>";
  } else {
    out += "<m:oMathPara><m:oMath>" + *omml + "</m:oMath></m:oMathPara>";
  }
  out += "</w:p>\n";
}

namespace {

// Adds no blanks between inlines, because a word may be split over several: "Hel" in bold and "lo"
// give "Hello". Links are followed into their own text.
void plainTextOf(std::string& acc, const std::vector<core::Inline>& inlines) {
  for (const auto& in : inlines) {
    if (const auto* t = in.as<core::Text>()) acc += t->content;
    else if (const auto* tr = in.as<core::Track>()) acc += tr->content;
    else if (const auto* l = in.as<core::Hyperlink>()) plainTextOf(acc, l->text);
  }
}

// Gathers the text of a block and of the blocks inside it into `acc`. Kinds not named here, such
// as pictures, add nothing.
void plainTextOf(std::string& acc, const core::Block& b) {
  // Puts a blank between blocks, but none at the start or after one already there: a heading "A"
  // before a paragraph "B" gives "A B". Lists and text boxes leave this to their inner blocks.
  auto sep = [&] {
    if (!acc.empty() && acc.back() != ' ') acc += ' ';
  };
  if (const auto* p = b.as<core::Paragraph>()) { sep(); plainTextOf(acc, p->inlines); }
  else if (const auto* h = b.as<core::Heading>()) { sep(); plainTextOf(acc, h->inlines); }
  else if (const auto* c = b.as<core::CodeBlock>()) { sep(); acc += c->code; }
  else if (const auto* m = b.as<core::Math>()) { sep(); acc += m->formula; }
  else if (const auto* l = b.as<core::BulletList>()) {
    for (const auto& item : l->items) for (const auto& x : item) plainTextOf(acc, x);
  } else if (const auto* t = b.as<core::Table>()) {
    for (const auto& row : t->rows)
      for (const auto& cell : row) {
        sep();
        plainTextOf(acc, cell.inlines);
        for (const auto& x : cell.blocks) plainTextOf(acc, x);
      }
  } else if (const auto* box = b.as<core::Textbox>()) {
    for (const auto& x : box->blocks) plainTextOf(acc, x);
  }
}

}  // namespace

// renderBulletList falls back to this at its depth limit. All text lands in one paragraph, where
// line feeds still become breaks through textElement; a block without text leaves an empty
// paragraph.
void renderPlainText(std::string& out, const core::Block& block) {
  std::string text;
  plainTextOf(text, block);
  out += "<w:p><w:r>";
  textElement(out, text);
  out += "</w:p>\n";
}

// ---- footnotes and comments parts ----------------------------------------------------------------

std::string renderFootnotesXML(const Context& ctx) {
  // Needs a context whose body is already rendered, since ctx.footnotes fills up as marks are
  // written. The two notes put first are the line above the notes and its form for notes continued
  // from the page before.
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
      "w:lineRule=\"auto\"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:pPr><w:spacing w:after=\"0\" "
      "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
  for (const auto& note : ctx.footnotes) {
    out += "<w:footnote w:id=\"" + std::to_string(note.id) + "\">";
    // w:footnoteRef repeats the note's mark inside the note, and the blank put before the content
    // keeps the two apart. A note without content shows the mark alone.
    out += "<w:p><w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/><w:vertAlign w:val=\"superscript\"/>"
           "</w:rPr><w:footnoteRef/></w:r>";
    if (!note.content.empty()) {
      out += "<w:r>";
      textElement(out, " " + note.content);
    }
    out += "</w:p></w:footnote>";
  }
  out += "</w:footnotes>";
  return out;
}

std::string renderCommentsXML(const core::Document& doc, const Context& ctx, const std::string& now) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  std::unordered_map<std::string, bool> written;
  for (const auto& c : doc.comments) {
    // The first comment with an id is kept and later ones are passed over.
    if (!written.emplace(c.id, true).second) continue;  // one comment per id
    // The number comes from the map renderText uses for its marks, which ties comment and text
    // together. `at` throws for an id the map lacks, so it has to hold the id of each comment in
    // the document beforehand.
    out += "<w:comment w:id=\"" + std::to_string(ctx.commentIdById.at(c.id)) + "\" w:author=\"";
    appendAttr(out, c.author);
    out += "\" w:date=\"";
    appendAttr(out, now);
    out += "\"><w:p><w:r>";
    textElement(out, c.content);
    out += "</w:p></w:comment>";
  }
  out += "</w:comments>";
  return out;
}

}  // namespace quillmere::renderer::docx
