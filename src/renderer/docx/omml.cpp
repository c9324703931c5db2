/*
 * Turns a small subset of LaTeX math into Office Math markup with a recursive descent parser over
 * the trimmed text. A sequence is a row of items; an item is a base with its scripts, and the base
 * is a character, a braced group or a command, which may read arguments of its own. The parser's
 * methods share one read position and one failure flag, and hand finished markup back as strings
 * for their callers to wrap. Once nesting passes the limit the flag stays set, the loops stop and
 * the whole formula gives nothing.
 */
#include "renderer/docx/omml.h"

#include <string>
#include <unordered_map>

#include "base/ascii.h"
#include "base/utf8.h"
#include "xml/writer.h"

namespace quillmere::renderer::docx {
namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;

const Table& greek() {
  static const Table t = {
      {"alpha", "α"},   {"beta", "β"},    {"gamma", "γ"},  {"delta", "δ"},   {"epsilon", "ε"},
      {"zeta", "ζ"},    {"eta", "η"},     {"theta", "θ"},  {"iota", "ι"},    {"kappa", "κ"},
      {"lambda", "λ"},  {"mu", "μ"},      {"nu", "ν"},     {"xi", "ξ"},      {"pi", "π"},
      {"rho", "ρ"},     {"sigma", "σ"},   {"tau", "τ"},    {"upsilon", "υ"}, {"phi", "φ"},
      {"chi", "χ"},     {"psi", "ψ"},     {"omega", "ω"},  {"Gamma", "Γ"},   {"Delta", "Δ"},
      {"Theta", "Θ"},   {"Lambda", "Λ"},  {"Pi", "Π"},     {"Sigma", "Σ"},   {"Phi", "Φ"},
      {"Psi", "Ψ"},     {"Omega", "Ω"},
  };
  return t;
}

const Table& operators() {
  static const Table t = {
      {"times", "×"},    {"div", "÷"},       {"pm", "±"},        {"mp", "∓"},
      {"cdot", "·"},     {"ast", "∗"},       {"star", "⋆"},      {"circ", "∘"},
      {"bullet", "∙"},   {"oplus", "⊕"},     {"otimes", "⊗"},    {"leq", "≤"},
      {"geq", "≥"},      {"neq", "≠"},       {"approx", "≈"},    {"equiv", "≡"},
      {"propto", "∝"},   {"sim", "∼"},       {"cong", "≅"},      {"in", "∈"},
      {"notin", "∉"},    {"subset", "⊂"},    {"supset", "⊃"},    {"subseteq", "⊆"},
      {"supseteq", "⊇"}, {"emptyset", "∅"},  {"infty", "∞"},     {"partial", "∂"},
      {"nabla", "∇"},    {"to", "→"},        {"rightarrow", "→"}, {"leftarrow", "←"},
      {"leftrightarrow", "↔"}, {"Rightarrow", "⇒"}, {"Leftarrow", "⇐"}, {"Leftrightarrow", "⇔"},
      {"angle", "∠"},    {"perp", "⊥"},      {"parallel", "∥"},  {"forall", "∀"},
      {"exists", "∃"},   {"neg", "¬"},       {"wedge", "∧"},     {"vee", "∨"},
      {"cap", "∩"},      {"cup", "∪"},       {"ni", "∋"},
  };
  return t;
}

// Kept apart from operators() because these take limits and an operand: parseCommand hands the
// character to parseNary, which puts it into m:chr instead of a run.
const Table& naryChars() {
  static const Table t = {
      {"int", "∫"}, {"sum", "∑"}, {"oint", "∮"}, {"prod", "∏"}, {"coprod", "∐"},
  };
  return t;
}

// The font itself is dropped and the braced content is parsed as ordinary math: \mathrm{d} gives a
// plain d.
bool isFontCommand(std::string_view n) {
  return n == "text" || n == "mathrm" || n == "mathsf" || n == "mathtt" || n == "mathbf" ||
         n == "mathit" || n == "operatorname";
}

// Just the command word disappears. The delimiter after it is read as the next item, so \left(
// still writes its bracket.
bool isIgnoredCommand(std::string_view n) {
  return n == "left" || n == "right" || n == "big" || n == "Big" || n == "bigg" || n == "Bigg" ||
         n == "mathring";
}

std::string run(std::string_view text) {
  std::string out = "<m:r><m:t>";
  xml::appendText(out, text);
  out += "</m:t></m:r>";
  return out;
}

// Arguments (scripts, fraction parts, limits) are written straight into their
// m:sup / m:sub / m:num / m:den / m:e slot: those elements are argument
// containers themselves, and a braced group adds no element of its own.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::string parseSequence(char stop) {
    Depth d(*this);
    std::string out;
    while (!failed_) {
      char c = peek();
      if (pos_ >= s_.size() || c == '\0' || c == stop) break;
      // A script sign met here has no base, as in {^2}. Skipping it keeps the 2; parsePrimary
      // would write the sign out as a character.
      if (c == '^' || c == '_') {
        next();
        continue;
      }
      out += parseWithScripts();
    }
    return out;
  }

  bool failed() const { return failed_; }

 private:
  // Counts one level for the lifetime of a call. parseSequence, parseWithScripts and parsePrimary
  // each hold one, so a pair of braces costs three: 20 nested pairs around a letter reach 63 and
  // convert, 21 pairs pass 64 and fail. The destructor gives the level back on every return path,
  // but failed_ is never cleared.
  struct Depth {
    explicit Depth(Parser& p) : p(p) {
      if (++p.depth_ > kMaxFormulaDepth) p.failed_ = true;
    }
    ~Depth() { --p.depth_; }
    Parser& p;
  };

  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void next() {
    if (pos_ < s_.size()) ++pos_;
  }
  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
      ++pos_;
  }

  // Each script wraps what is built so far, so x_i^2 becomes an m:sSup whose base is the m:sSub of
  // x and i.
  std::string parseWithScripts() {
    Depth d(*this);
    std::string base = parsePrimary();
    while (!failed_ && (peek() == '^' || peek() == '_')) {
      bool sup = peek() == '^';
      next();
      std::string arg = parseArgument();
      if (sup)
        base = "<m:sSup><m:e>" + base + "</m:e><m:sup>" + arg + "</m:sup></m:sSup>";
      else
        base = "<m:sSub><m:e>" + base + "</m:e><m:sub>" + arg + "</m:sub></m:sSub>";
    }
    return base;
  }

  // One primary and no more, as in TeX: x^10 raises just the 1, and the 0 follows as an item of
  // its own.
  std::string parseArgument() { return parsePrimary(); }

  std::string parseGroup() {  // after "{"
    std::string inner = parseSequence('}');
    // Input that ends before the closing brace is accepted: {ab reads like {ab}.
    if (peek() == '}') next();
    return inner;
  }

  std::string parsePrimary() {
    Depth d(*this);
    if (failed_) return {};
    skipSpace();
    if (pos_ >= s_.size()) return {};
    char c = s_[pos_];
    switch (c) {
      case '(': case ')': case '[': case ']':
        next();
        return run(std::string_view(&s_[pos_ - 1], 1));
      case '\\':
        return parseCommand();
      case '{':
        next();
        return parseGroup();
      default: {
        size_t start = pos_;
        base::decodeUtf8At(s_, pos_);
        // One whole code point per run, so a multi-byte character is never split.
        return run(s_.substr(start, pos_ - start));
      }
    }
  }

  std::string parseCommand() {
    next();  // the backslash
    size_t start = pos_;
    // The name is the longest row of letters, so \int is never taken for \in followed by a t.
    while (pos_ < s_.size() && ((s_[pos_] >= 'a' && s_[pos_] <= 'z') || (s_[pos_] >= 'A' && s_[pos_] <= 'Z')))
      ++pos_;
    std::string_view name = s_.substr(start, pos_ - start);
    if (name == "frac") {
      // Two statements, because both calls move pos_: inside one concatenation their order would
      // not be fixed and the parts could swap.
      std::string num = parseArgument();
      std::string den = parseArgument();
      return "<m:f><m:num>" + num + "</m:num><m:den>" + den + "</m:den></m:f>";
    }
    if (name == "sqrt") {
      std::string arg = parseArgument();
      return "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg></m:deg><m:e>" + arg +
             "</m:e></m:rad>";
    }
    if (auto it = naryChars().find(name); it != naryChars().end()) return parseNary(it->second);
    if (isFontCommand(name)) {
      if (peek() != '{') return {};
      next();
      return parseGroup();
    }
    if (isIgnoredCommand(name)) return {};
    if (auto it = greek().find(name); it != greek().end()) return run(it->second);
    if (auto it = operators().find(name); it != operators().end()) return run(it->second);
    // An unknown command shows its name without the backslash.
    return run(name);
  }

  std::string parseNary(std::string_view chr) {
    std::string lower, upper;
    bool hasLower = false, hasUpper = false;
    if (peek() == '_') {
      next();
      lower = parseArgument();
      hasLower = true;
    }
    if (peek() == '^') {
      next();
      upper = parseArgument();
      hasUpper = true;
    }
    // The operand is one item with its scripts: in \sum_{i=1}^{n} i^2 + 1 the sum holds i^2, and +
    // 1 follows outside it.
    std::string operand = parseWithScripts();
    std::string out = "<m:nary><m:naryPr><m:chr m:val=\"";
    xml::appendAttr(out, chr);
    out += "\"/>";
    // An empty limit would show as an empty box: hide it.
    if (!hasLower || lower.empty()) out += "<m:subHide m:val=\"1\"/>";
    if (!hasUpper || upper.empty()) out += "<m:supHide m:val=\"1\"/>";
    out += "</m:naryPr><m:sub>" + lower + "</m:sub><m:sup>" + upper + "</m:sup><m:e>" + operand +
           "</m:e></m:nary>";
    return out;
  }

  std::string_view s_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<std::string> latexToOMML(std::string_view latex) {
  std::string_view text = base::trimAscii(latex);
  if (text.empty()) return std::nullopt;
  Parser p(text);
  std::string out = p.parseSequence('}');
  // Input such as {} parses without failure yet yields no markup, which counts as no formula.
  if (p.failed() || out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> extractFormulaOMML(std::string_view text) {
  static constexpr std::string_view kOpen = "⟨formula:";
  static constexpr std::string_view kClose = "⟩";
  // The marks take 11 and 3 bytes and cannot overlap, so a text that passes has at least 14 and
  // the length below never wraps around. With exactly 14 the formula is empty and latexToOMML
  // returns nothing.
  if (text.size() <= 10 || !base::startsWith(text, kOpen) || !base::endsWith(text, kClose))
    return std::nullopt;
  return latexToOMML(text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size()));
}

}  // namespace quillmere::renderer::docx
