/*
 * Checks the conversion of a small LaTeX subset to Office Math markup by comparing whole output
 * strings. A table pairs each formula with the exact markup expected, or with an empty string
 * where the converter must return no value. Two further tests cover the nesting limit and the
 * bracketed marker form of a formula. Tag order and the splitting into runs are part of the
 * expected strings, so a change to either fails here.
 */
#include <gtest/gtest.h>

#include "renderer/docx/omml.h"

namespace quillmere::renderer::docx {
namespace {

// The text goes in unescaped, so a case that expects "<" passes "&lt;" itself.
std::string r(const std::string& t) { return "<m:r><m:t>" + t + "</m:t></m:r>"; }

struct Case {
  const char* latex;
  std::string want;  // "" = no markup
};

TEST(Omml, ConvertsTheSubset) {
  const std::string sub = "<m:naryPr><m:chr m:val=\"∑\"/></m:naryPr>";
  // Scripts bind to what was built just before: in x^2_3 the finished superscript becomes the base
  // of the subscript. A closing brace without an opener ends the formula, so a}b yields only a.
  const Case cases[] = {
      {"x^2", "<m:sSup><m:e>" + r("x") + "</m:e><m:sup>" + r("2") + "</m:sup></m:sSup>"},
      {"x^{2}", "<m:sSup><m:e>" + r("x") + "</m:e><m:sup>" + r("2") + "</m:sup></m:sSup>"},
      {"x^", "<m:sSup><m:e>" + r("x") + "</m:e><m:sup></m:sup></m:sSup>"},
      {"x^2_3", "<m:sSub><m:e><m:sSup><m:e>" + r("x") + "</m:e><m:sup>" + r("2") +
                    "</m:sup></m:sSup></m:e><m:sub>" + r("3") + "</m:sub></m:sSub>"},
      {"x ^2", r("x") + r("^") + r("2")},  // after a space the caret is a character
      {"\\frac{a}{b}", "<m:f><m:num>" + r("a") + "</m:num><m:den>" + r("b") + "</m:den></m:f>"},
      {"\\alpha+\\beta", r("α") + r("+") + r("β")},
      {"\\Xi \\varepsilon", r("Xi") + r("varepsilon")},
      {"\\sin x", r("sin") + r("x")},
      {"\\left( x \\right)", r("(") + r("x") + r(")")},
      {"\\sum_{i=1}^{n} i", "<m:nary>" + sub + "<m:sub>" + r("i") + r("=") + r("1") + "</m:sub><m:sup>" +
                                r("n") + "</m:sup><m:e>" + r("i") + "</m:e></m:nary>"},
      {"\\int x", "<m:nary><m:naryPr><m:chr m:val=\"∫\"/><m:subHide m:val=\"1\"/><m:supHide m:val=\"1\"/>"
                  "</m:naryPr><m:sub></m:sub><m:sup></m:sup><m:e>" + r("x") + "</m:e></m:nary>"},
      {"\\text{if x}", r("i") + r("f") + r("x")},
      {"a}b", r("a")},
      {"a\\,b", r("a") + r("") + r(",") + r("b")},
      {"α中", r("α") + r("中")},
      {"\\sqrt{2}", "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg></m:deg><m:e>" + r("2") +
                        "</m:e></m:rad>"},
      {"a<b&c", r("a") + r("&lt;") + r("b") + r("&amp;") + r("c")},
      {"", ""},
      {"   ", ""},
      {"\\left\\right", ""},
      {"{}", ""},
  };
  for (const auto& c : cases) {
    auto got = latexToOMML(c.latex);
    if (c.want.empty()) {
      EXPECT_FALSE(got.has_value()) << c.latex;
    } else {
      ASSERT_TRUE(got.has_value()) << c.latex;
      EXPECT_EQ(*got, c.want) << c.latex;
    }
  }
}

TEST(Omml, DeepNestingIsRefused) {
  std::string deep(200, '{');
  deep += "x";
  EXPECT_FALSE(latexToOMML(deep).has_value());
  std::string scripts = "x";
  for (int i = 0; i < 200; ++i) scripts += "^{x";
  EXPECT_FALSE(latexToOMML(scripts).has_value());
  // Twenty unclosed braces still convert, so the brace case above is refused for its depth and not
  // for its missing closing braces.
  EXPECT_TRUE(latexToOMML(std::string(20, '{') + "x").has_value());
}

// A marker needs both brackets and a formula between them; otherwise there is no value.
TEST(Omml, FormulaMarker) {
  EXPECT_TRUE(extractFormulaOMML("⟨formula:x^2⟩").has_value());
  EXPECT_FALSE(extractFormulaOMML("⟨formula:⟩").has_value());
  EXPECT_FALSE(extractFormulaOMML("⟨formula:x^2").has_value());
  EXPECT_FALSE(extractFormulaOMML("x^2⟩").has_value());
}

}  // namespace
}  // namespace quillmere::renderer::docx
