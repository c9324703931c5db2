/*
 * Turns captured formula XML into LaTeX in two passes. collectElement and serializeStart write a
 * formula out as XML without prefixes; ommlToLatex reads that text again, has parseOMMLNode build
 * a tree for each formula, and lets writeNodeLatex walk the trees, recursing into children. The
 * writing functions share one output string, and its end matters: put and the sPre case look at it
 * to decide whether a space or an empty base must come first. Pieces that may start with a letter
 * therefore go through put.
 */
#include "parser/docx/omml.h"

#include <cstdint>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quillmere::parser::docx {
namespace {

// The output is parsed again by ommlToLatex, so markup characters must not come out bare. A double
// quote needs escaping only in attributes, since serializeStart puts their values between double
// quotes.
void escapeInto(std::string& out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) { out += "&quot;"; break; }
        out += c;
        break;
      default: out += c;
    }
  }
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when `s` ends with a control word such as \alpha (not an escaped
// backslash followed by letters).
bool endsWithControlWord(std::string_view s) {
  size_t i = s.size();
  while (i > 0 && isAsciiLetter(s[i - 1])) --i;
  if (i == s.size() || i == 0 || s[i - 1] != '\\') return false;
  // An even run of backslashes is made of escaped pairs, so the letters after it are plain text:
  // one backslash before alpha gives true, two give false.
  size_t slashes = 0;
  for (size_t j = i; j > 0 && s[j - 1] == '\\'; --j) ++slashes;
  return slashes % 2 == 1;
}

// Appends a piece of LaTeX; a letter right after a control word gets a space
// so that \alpha followed by x stays two tokens.
void put(std::string& out, std::string_view piece) {
  // Only the seam is looked at: \alpha plus x gives "\alpha x", while \alpha plus 2 needs no space
  // because a digit ends the command.
  if (!piece.empty() && isAsciiLetter(piece.front()) && endsWithControlWord(out)) out += ' ';
  out += piece;
}

bool escapedAt(std::string_view s, size_t i) {
  size_t slashes = 0;
  for (size_t j = i; j > 0 && s[j - 1] == '\\'; --j) ++slashes;
  return slashes % 2 == 1;
}

// True when `s` ends with a script group (x^{2}, a_{i}): another script on
// it would be a double script, which TeX refuses.
bool endsWithScript(std::string_view s) {
  if (s.empty() || s.back() != '}' || escapedAt(s, s.size() - 1)) return false;
  int depth = 0;
  // Walks back to the brace that opens the last group and looks at the character before it. For
  // x^{2} the walk meets that brace at i = 3, depth falls to 0 and s[1] is ^, so the result is
  // true; for \frac{a}{b} the character is a closing brace and the result is false.
  for (size_t i = s.size(); i > 0; --i) {
    char c = s[i - 1];
    if ((c == '{' || c == '}') && escapedAt(s, i - 1)) continue;
    if (c == '}') ++depth;
    else if (c == '{' && --depth == 0) return i >= 2 && (s[i - 2] == '^' || s[i - 2] == '_');
  }
  return false;
}

// First direct child of that name, or null. The pointer leads into the tree and holds only while
// the tree is left unchanged.
const ommlNode* child(const ommlNode& n, std::string_view name) {
  for (const auto& c : n.children)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<const ommlNode*> childrenOf(const ommlNode& n, std::string_view name) {
  std::vector<const ommlNode*> out;
  for (const auto& c : n.children)
    if (c.name == name) out.push_back(&c);
  return out;
}

void writeChildrenLatex(std::string& out, const ommlNode& n) {
  for (const auto& c : n.children) writeNodeLatex(out, c);
}

void writeOptLatex(std::string& out, const ommlNode* n) {
  if (n) writeChildrenLatex(out, *n);
}

// The children of the named child, as text (empty when it is missing).
std::string childLatex(const ommlNode& n, std::string_view name) {
  std::string s;
  writeOptLatex(s, child(n, name));
  return s;
}

// The base of a script, braced when it already ends with a script.
void putBase(std::string& out, const ommlNode& n) {
  // The base is built in a string of its own so that endsWithScript judges the base alone, not
  // what out already holds. A base x_{1} under a superscript 2 ends up as {x_{1}}^{2}.
  std::string base = childLatex(n, "e");
  if (endsWithScript(base)) base = "{" + base + "}";
  put(out, base);
}

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  else if (!v.empty() && v.front() == '"') v.remove_prefix(1);
  else if (!v.empty() && v.back() == '"') v.remove_suffix(1);
  return std::string(v);
}

// The `val` of <pr><name/></pr>; `found` tells whether that child exists.
std::string propVal(const ommlNode& n, std::string_view pr, std::string_view name, bool& found) {
  // found separates a missing element, for which callers use their default, from one whose val is
  // empty. An empty begChr thus becomes the invisible delimiter and not the default parenthesis.
  found = false;
  const ommlNode* p = child(n, pr);
  if (!p) return "";
  const ommlNode* c = child(*p, name);
  if (!c) return "";
  found = true;
  return unquote(c->val);
}

// A delimiter character as KaTeX accepts it after \left or \right; one it
// would refuse becomes the invisible delimiter.
std::string delimiter(const std::string& ch) {
  static const std::pair<std::string_view, std::string_view> kMap[] = {
      {"(", "("}, {")", ")"}, {"[", "["}, {"]", "]"}, {"|", "|"}, {"/", "/"},
      {"{", "\\{"}, {"}", "\\}"}, {"\xE2\x80\x96", "\\Vert"} /* ‖ */, {"\xE2\x88\xA5", "\\Vert"} /* ∥ */,
      {"\xE2\x88\xA3", "|"} /* ∣ */, {"\xE2\x9F\xA8", "\\langle"}, {"\xE2\x9F\xA9", "\\rangle"},
      {"\xE3\x80\x88", "\\langle"}, {"\xE3\x80\x89", "\\rangle"}, {"\xE2\x8C\x88", "\\lceil"},
      {"\xE2\x8C\x89", "\\rceil"}, {"\xE2\x8C\x8A", "\\lfloor"}, {"\xE2\x8C\x8B", "\\rfloor"},
      {"\\", "\\backslash"}, {"<", "\\langle"}, {">", "\\rangle"}};
  if (ch.empty()) return ".";
  for (const auto& [k, v] : kMap)
    if (ch == k) return std::string(v);
  return ".";
}

std::string accentOf(const ommlNode& n) {
  bool found = false;
  std::string ch = propVal(n, "accPr", "chr", found);
  if (!found) return "\\hat";
  if (ch == "." || ch == "\xCC\x87") return "\\dot";
  if (ch == "~" || ch == "\xCC\x83") return "\\tilde";
  if (ch == "\xC2\xA8" || ch == "\xCC\x88") return "\\ddot";
  if (ch == "\xE2\x83\x97" || ch == "\xC3\xA2\xC2\x86\xC2\x92") return "\\vec";
  // Bars over a letter (overline, macron, combining macron and overline):
  // a circumflex there would change the formula's meaning.
  if (ch == "\xE2\x80\xBE" || ch == "\xC2\xAF" || ch == "\xCC\x84" || ch == "\xCC\x85") return "\\bar";
  return "\\hat";
}

// Without this list writeNodeLatex would take these elements for plain wrappers and write any text
// found below them into the formula.
bool isPropertyElement(std::string_view name) {
  static const std::string_view kProps[] = {
      "dPr", "fPr", "mPr", "accPr", "argPr", "barPr", "boxPr", "radPr", "ctrlPr", "funcPr", "naryPr",
      "sSubPr", "sSupPr", "eqArrPr", "sSubSupPr", "groupChrPr", "borderBoxPr"};
  for (auto p : kProps)
    if (p == name) return true;
  return false;
}

}  // namespace

std::string serializeStart(const xml::Token& start) {
  std::string out = "<";
  out += start.local;
  for (const auto& a : start.attrs) {
    if (a.prefix == "xmlns" || (a.prefix.empty() && a.local == "xmlns")) continue;
    out += ' ';
    out += a.local;
    out += "=\"";
    escapeInto(out, a.value, true);
    out += '"';
  }
  out += '>';
  return out;
}

void collectElement(xml::Tokenizer& tz, xml::Token& tok, std::string& out) {
  // Starts at 1 for the element the caller has already opened, so the loop ends on that element's
  // own end tag and not on a nested one.
  size_t depth = 1;
  while (tz.next(tok)) {
    switch (tok.kind) {
      case xml::TokenKind::StartElement:
        out += serializeStart(tok);
        ++depth;
        break;
      case xml::TokenKind::CharData:
        escapeInto(out, tok.text, false);
        break;
      case xml::TokenKind::EndElement:
        out += "</";
        out += tok.local;
        out += '>';
        if (--depth == 0) return;
        break;
      default: return;
    }
  }
}

bool parseOMMLNode(xml::Tokenizer& tz, xml::Token& tok, ommlNode& node, int depth) {
  // depth is 1 for the outermost element, so 256 levels are accepted and the 257th fails; false
  // then passes up through the recursion and the whole formula is dropped.
  if (depth > kMaxOmmlDepth) return false;
  // Name and val are copied before the next read, since the loop and the recursion fill the same
  // tok again.
  node.name = std::string(tok.local);
  node.val = std::string(tok.attr("val"));
  while (tz.next(tok)) {
    switch (tok.kind) {
      case xml::TokenKind::StartElement:
        node.children.emplace_back();
        if (!parseOMMLNode(tz, tok, node.children.back(), depth + 1)) return false;
        break;
      case xml::TokenKind::CharData: node.text += tok.text; break;
      case xml::TokenKind::EndElement: return true;
      default: return false;
    }
  }
  return false;
}

std::string ommlToLatex(std::string_view captured) {
  xml::Tokenizer tz(captured);
  xml::Token tok;
  std::vector<ommlNode> trees;
  while (tz.next(tok)) {
    // parseOMMLNode reads through the matching end tag, so an oMath inside an oMathPara belongs to
    // that tree and is not converted twice.
    if (tok.isStart("oMath") || tok.isStart("oMathPara")) {
      ommlNode n;
      if (!parseOMMLNode(tz, tok, n)) break;
      trees.push_back(std::move(n));
    }
  }
  std::string out;
  for (const auto& t : trees) writeNodeLatex(out, t);
  return std::string(base::trimAscii(out));
}

std::string latexOf(const ommlNode& node) {
  std::string s;
  writeChildrenLatex(s, node);
  return s;
}

std::string naryChrOf(const ommlNode& nary) {
  bool found = false;
  std::string ch = propVal(nary, "naryPr", "chr", found);
  if (!found) return "\\sum";
  static const std::pair<std::string_view, std::string_view> kOps[] = {
      {"\xE2\x88\xAB", "\\int"},     {"\xE2\x88\xAE", "\\oint"},    {"\xE2\x88\x8F", "\\prod"},
      {"\xE2\x8B\x80", "\\bigwedge"}, {"\xE2\x8B\x81", "\\bigvee"}, {"\xE2\x8B\x82", "\\bigcap"},
      {"\xE2\x8B\x83", "\\bigcup"}};
  for (const auto& [k, v] : kOps)
    if (ch == k) return std::string(v);
  return "\\sum";
}

std::string ommlText(std::string_view text) {
  static const std::pair<char32_t, std::string_view> kSymbols[] = {
      {U'∑', "\\sum"},    {U'∫', "\\int"},     {U'∏', "\\prod"},   {U'√', "\\sqrt"},
      {U'α', "\\alpha"},  {U'β', "\\beta"},    {U'γ', "\\gamma"},  {U'δ', "\\delta"},
      {U'θ', "\\theta"},  {U'λ', "\\lambda"},  {U'μ', "\\mu"},     {U'±', "\\pm"},
      {U'∈', "\\in"},     {U'∃', "\\exists"},  {U'π', "\\pi"},     {U'σ', "\\sigma"},
      {U'φ', "\\phi"},    {U'ω', "\\omega"},   {U'∞', "\\infty"},  {U'≤', "\\le"},
      {U'≥', "\\ge"},     {U'≠', "\\ne"},      {U'≈', "\\approx"}, {U'×', "\\times"},
      {U'÷', "\\div"},    {U'→', "\\to"},      {U'∀', "\\forall"}, {U'∇', "\\nabla"}};
  // Characters TeX gives a meaning of their own, written so they print.
  static const std::pair<char, std::string_view> kSpecials[] = {
      {'\\', "\\backslash"}, {'{', "\\{"}, {'}', "\\}"}, {'#', "\\#"}, {'%', "\\%"},
      {'$', "\\$"},          {'&', "\\&"}, {'_', "\\_"}, {'^', "\\hat{}"}};
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t startPos = pos;
    char32_t cp = base::decodeUtf8At(text, pos);
    // decodeUtf8At has moved pos past the character, so piece is its original bytes; they go out
    // unchanged when neither table has it. Through put, "αx" becomes "\alpha x" and "α2" becomes
    // "\alpha2".
    std::string_view piece = text.substr(startPos, pos - startPos);
    std::string_view replaced;
    for (const auto& [k, v] : kSymbols)
      if (k == cp) { replaced = v; break; }
    if (replaced.empty() && cp < 0x80)
      for (const auto& [k, v] : kSpecials)
        if (static_cast<char32_t>(k) == cp) { replaced = v; break; }
    put(out, replaced.empty() ? piece : replaced);
  }
  return out;
}

// Chooses the output by local name. A fraction, script or root whose part is missing still gets
// its braces, around an empty group. Elements not named here, such as runs, are passed through to
// their children; text directly inside them is not written.
void writeNodeLatex(std::string& out, const ommlNode& n) {
  const std::string& name = n.name;
  if (name == "t" || name == "i" || name == "lit") {
    put(out, ommlText(n.text));
  } else if (name == "f") {
    out += "\\frac{";
    writeOptLatex(out, child(n, "num"));
    out += "}{";
    writeOptLatex(out, child(n, "den"));
    out += "}";
  } else if (name == "sSub" || name == "sSup" || name == "sSubSup") {
    putBase(out, n);
    // The two negated tests let sSubSup write both scripts, subscript first: x with 1 and 2 gives
    // x_{1}^{2}.
    if (name != "sSup") {
      out += "_{";
      writeOptLatex(out, child(n, "sub"));
      out += "}";
    }
    if (name != "sSub") {
      out += "^{";
      writeOptLatex(out, child(n, "sup"));
      out += "}";
    }
  } else if (name == "sPre") {
    // The scripts come before their base here, so behind a^{2} they would attach to it as double
    // scripts. The empty group gives them a base of their own: a^{2}{}_{1}^{3}X.
    if (endsWithScript(out)) out += "{}";
    out += "_{";
    writeOptLatex(out, child(n, "sub"));
    out += "}^{";
    writeOptLatex(out, child(n, "sup"));
    out += "}";
    put(out, childLatex(n, "e"));
  } else if (name == "rad") {
    out += "\\sqrt";
    const ommlNode* deg = child(n, "deg");
    // The degree element may be there but empty, as for a plain square root; brackets are written
    // only when it yields visible text. A degree of 3 over x gives \sqrt[3]{x}.
    if (deg && !base::trimAscii(latexOf(*deg)).empty()) {
      out += "[";
      writeChildrenLatex(out, *deg);
      out += "]";
    }
    out += "{";
    writeOptLatex(out, child(n, "e"));
    out += "}";
  } else if (name == "nary") {
    put(out, naryChrOf(n));
    // Limits are written only when their element exists. An integral from 0 to 1 over x gives
    // \int_{0}^{1}x; without limits put adds the space in "\int x".
    if (const ommlNode* sub = child(n, "sub")) {
      out += "_{";
      writeChildrenLatex(out, *sub);
      out += "}";
    }
    if (const ommlNode* sup = child(n, "sup")) {
      out += "^{";
      writeChildrenLatex(out, *sup);
      out += "}";
    }
    put(out, childLatex(n, "e"));
  } else if (name == "d") {
    // Parentheses stand when dPr or the character element is missing. Several e children form one
    // delimited list: a and b give "\left (a, b\right )".
    std::string open = "(", close = ")";
    if (child(n, "dPr")) {
      bool found = false;
      std::string b = propVal(n, "dPr", "begChr", found);
      if (found) open = b;
      std::string e = propVal(n, "dPr", "endChr", found);
      if (found) close = e;
    }
    out += "\\left ";
    out += delimiter(open);
    bool first = true;
    for (const ommlNode* e : childrenOf(n, "e")) {
      if (!first) out += ", ";
      first = false;
      put(out, latexOf(*e));
    }
    // Written even when the closing delimiter is invisible, because TeX needs a \right for each
    // \left.
    put(out, "\\right ");
    out += delimiter(close);
  } else if (name == "acc") {
    put(out, accentOf(n));
    out += "{";
    writeOptLatex(out, child(n, "e"));
    out += "}";
  } else if (name == "bar") {
    out += "\\overline{";
    writeOptLatex(out, child(n, "e"));
    out += "}";
  } else if (name == "box" || name == "borderBox") {
    out += "\\boxed{";
    writeOptLatex(out, child(n, "e"));
    out += "}";
  } else if (name == "func") {
    put(out, childLatex(n, "fName"));
    if (const ommlNode* e = child(n, "e")) {
      out += "(";
      writeChildrenLatex(out, *e);
      out += ")";
    }
  } else if (name == "limLow" || name == "limUpp") {
    putBase(out, n);
    if (const ommlNode* lim = child(n, "lim")) {
      out += name == "limLow" ? "_{" : "^{";
      writeChildrenLatex(out, *lim);
      out += "}";
    }
  } else if (name == "groupChr") {
    put(out, childLatex(n, "e"));
  } else if (name == "m") {
    out += "\\begin{matrix}";
    for (const ommlNode* row : childrenOf(n, "mr")) {
      bool first = true;
      for (const ommlNode* e : childrenOf(*row, "e")) {
        if (!first) out += " & ";
        first = false;
        put(out, latexOf(*e));
      }
      out += " \\\\ ";
    }
    out += "\\end{matrix}";
  } else if (name == "eqArr") {
    out += "\\begin{array}{l}";
    for (const ommlNode* e : childrenOf(n, "e")) {
      put(out, latexOf(*e));
      out += " \\\\ ";
    }
    out += "\\end{array}";
  } else if (isPropertyElement(name)) {
    // formatting of the formula: nothing to write
  } else {
    for (const auto& c : n.children) writeNodeLatex(out, c);
  }
}

}  // namespace quillmere::parser::docx
