// Office Math (OMML) to LaTeX. The paragraph reader captures each formula
// element as XML text; ommlToLatex rebuilds a small tree from it and writes
// LaTeX that KaTeX can typeset.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "xml/tokenizer.h"

namespace quillmere::parser::docx {

// Formulas nested deeper than this are refused (the conversion keeps the
// formulas read before), so a hostile file cannot exhaust the stack.
constexpr int kMaxOmmlDepth = 256;

struct ommlNode {
  std::string name;  // local name, no prefix
  std::string val;   // the attribute whose local name is "val"
  std::string text;  // character data directly inside, in order
  std::vector<ommlNode> children;
};

// "<" + local name + attributes (local names, escaped values) + ">".
std::string serializeStart(const xml::Token& start);
// Appends the rest of the element whose start tag `tz` has just given, up to
// and including its end tag, as XML text (prefixes dropped). Stops on a read
// error with what was appended. `out` may be a throw-away buffer (to skip).
void collectElement(xml::Tokenizer& tz, xml::Token& scratch, std::string& out);

// LaTeX of every formula in the captured text, trimmed; empty when none.
std::string ommlToLatex(std::string_view captured);

// Builds the node of the start tag just read (`start` is that token); false
// on a read error or when nesting passes kMaxOmmlDepth.
bool parseOMMLNode(xml::Tokenizer& tz, xml::Token& start, ommlNode& node, int depth = 1);

void writeNodeLatex(std::string& out, const ommlNode& node);
std::string latexOf(const ommlNode& node);
std::string naryChrOf(const ommlNode& nary);
// Symbols replaced by commands, LaTeX specials escaped.
std::string ommlText(std::string_view text);

}  // namespace quillmere::parser::docx
