// Office Math to LaTeX: element by element, with the symbol tables and the
// KaTeX-safe forms.
#include <gtest/gtest.h>

#include <string>

#include "parser/docx/omml.h"

namespace docx = quillmere::parser::docx;

namespace {

// One formula: the body goes inside <m:oMath>.
std::string latex(const std::string& body) {
  // Element names carry no m: prefix because ommlToLatex takes the captured form, in which
  // serializeStart has already dropped it; the round-trip test at the end shows that step.
  return docx::ommlToLatex("<oMath>" + body + "</oMath>");
}
// The text goes in unescaped, so a case that needs a less-than sign must write it as &lt; itself.
std::string r(const std::string& t) { return "<r><t>" + t + "</t></r>"; }

// One row of the table. The name becomes the last part of the test's name, so it must be unique in
// the table and hold only letters, digits and underscores.
struct Case {
  const char* name;
  std::string omml;
  std::string want;
};

class OmmlTable : public ::testing::TestWithParam<Case> {};

// The whole string is compared, so the spaces in the expected LaTeX count as well.
TEST_P(OmmlTable, Converts) { EXPECT_EQ(latex(GetParam().omml), GetParam().want); }

// A command is followed by a space only when a letter comes next: \prod f needs it, or TeX would
// read \prodf, while \oint1 does not. A base that already has a superscript is braced, since
// x^{2}^{3} is an error in TeX. Delimiters default to round brackets. An empty or unknown one
// becomes the invisible dot, but \left and \right still come as a pair: an unknown opening
// character around u gives \left .u\right ). An n-ary operator with no character, or an unknown
// one, is written as a sum.
INSTANTIATE_TEST_SUITE_P(
    Elements, OmmlTable,
    ::testing::Values(
        Case{"fraction", "<f><fPr><type val=\"bar\"/></fPr><num>" + r("a") + "</num><den>" + r("b") + "</den></f>",
             "\\frac{a}{b}"},
        Case{"fraction_without_den", "<f><num>" + r("a") + "</num></f>", "\\frac{a}{}"},
        Case{"sup", "<sSup><e>" + r("x") + "</e><sup>" + r("2") + "</sup></sSup>", "x^{2}"},
        Case{"sub", "<sSub><e>" + r("a") + "</e><sub>" + r("i") + "</sub></sSub>", "a_{i}"},
        Case{"subsup", "<sSubSup><e>" + r("x") + "</e><sub>" + r("i") + "</sub><sup>" + r("2") + "</sup></sSubSup>",
             "x_{i}^{2}"},
        Case{"pre", "<sPre><sub>" + r("a") + "</sub><sup>" + r("b") + "</sup><e>" + r("X") + "</e></sPre>",
             "_{a}^{b}X"},
        Case{"nested_sup_is_braced",
             "<sSup><e><sSup><e>" + r("x") + "</e><sup>" + r("2") + "</sup></sSup></e><sup>" + r("3") + "</sup></sSup>",
             "{x^{2}}^{3}"},
        Case{"integral",
             "<nary><naryPr><chr val=\"∫\"/></naryPr><sub>" + r("0") + "</sub><sup>" + r("1") + "</sup><e>" + r("f") +
                 "</e></nary>",
             "\\int_{0}^{1}f"},
        Case{"nary_default_sum", "<nary><sub>" + r("0") + "</sub><sup>" + r("1") + "</sup><e>" + r("f") + "</e></nary>",
             "\\sum_{0}^{1}f"},
        Case{"nary_prod", "<nary><naryPr><chr val=\"∏\"/></naryPr><e>" + r("f") + "</e></nary>", "\\prod f"},
        Case{"nary_quoted_oint", "<nary><naryPr><chr val='\"∮\"'/></naryPr><e>" + r("1") + "</e></nary>", "\\oint1"},
        Case{"nary_bigcup", "<nary><naryPr><chr val=\"⋃\"/></naryPr><e>" + r("A") + "</e></nary>", "\\bigcup A"},
        Case{"nary_unknown_is_sum", "<nary><naryPr><chr val=\"x\"/></naryPr><e>" + r("2") + "</e></nary>", "\\sum2"},
        Case{"delims_default", "<d><e>" + r("a") + "</e><e>" + r("b") + "</e></d>", "\\left (a, b\\right )"},
        Case{"delims_square", "<d><dPr><begChr val=\"[\"/><endChr val=\"]\"/></dPr><e>" + r("a") + "</e><e>" + r("b") +
                                  "</e></d>",
             "\\left [a, b\\right ]"},
        Case{"delims_empty_begin", "<d><dPr><begChr val=\"\"/><endChr val=\"|\"/></dPr><e>" + r("a") + "</e></d>",
             "\\left .a\\right |"},
        Case{"delims_braces", "<d><dPr><begChr val=\"{\"/><endChr val=\"}\"/></dPr><e>" + r("x") + "</e></d>",
             "\\left \\{x\\right \\}"},
        Case{"delims_norm", "<d><dPr><begChr val=\"‖\"/><endChr val=\"‖\"/></dPr><e>" + r("v") + "</e></d>",
             "\\left \\Vert v\\right \\Vert"},
        Case{"delims_angle", "<d><dPr><begChr val=\"⟨\"/><endChr val=\"⟩\"/></dPr><e>" + r("u") + "</e></d>",
             "\\left \\langle u\\right \\rangle"},
        Case{"delims_unknown_invisible", "<d><dPr><begChr val=\"★\"/></dPr><e>" + r("u") + "</e></d>",
             "\\left .u\\right )"},
        Case{"accent_dot", "<acc><accPr><chr val=\"\xCC\x87\"/></accPr><e>" + r("x") + "</e></acc>", "\\dot{x}"},
        Case{"accent_default_hat", "<acc><e>" + r("x") + "</e></acc>", "\\hat{x}"},
        Case{"accent_tilde", "<acc><accPr><chr val=\"~\"/></accPr><e>" + r("x") + "</e></acc>", "\\tilde{x}"},
        Case{"accent_ddot", "<acc><accPr><chr val=\"\xC2\xA8\"/></accPr><e>" + r("x") + "</e></acc>", "\\ddot{x}"},
        Case{"accent_vec", "<acc><accPr><chr val=\"\xE2\x83\x97\"/></accPr><e>" + r("x") + "</e></acc>", "\\vec{x}"},
        Case{"accent_vec_mojibake", "<acc><accPr><chr val=\"\xC3\xA2\xC2\x86\xC2\x92\"/></accPr><e>" + r("v") + "</e></acc>",
             "\\vec{v}"},
        Case{"accent_bar", "<acc><accPr><chr val=\"\xE2\x80\xBE\"/></accPr><e>" + r("b") + "</e></acc>", "\\bar{b}"},
        Case{"bar", "<bar><barPr><pos val=\"top\"/></barPr><e>" + r("z") + "</e></bar>", "\\overline{z}"},
        Case{"box", "<box><e>" + r("1") + "</e></box>", "\\boxed{1}"},
        Case{"border_box", "<borderBox><e>" + r("2") + "</e></borderBox>", "\\boxed{2}"},
        Case{"rad", "<rad><radPr><degHide val=\"1\"/></radPr><deg/><e>" + r("x") + "</e></rad>", "\\sqrt{x}"},
        Case{"rad_no_deg", "<rad><e>" + r("x") + "</e></rad>", "\\sqrt{x}"},
        Case{"rad_degree", "<rad><deg>" + r("3") + "</deg><e>" + r("x") + "</e></rad>", "\\sqrt[3]{x}"},
        Case{"func", "<func><fName>" + r("sin") + "</fName><e>" + r("x") + "</e></func>", "sin(x)"},
        Case{"lim_low", "<limLow><e>" + r("lim") + "</e><lim>" + r("n→∞") + "</lim></limLow>", "lim_{n\\to\\infty}"},
        Case{"lim_upp", "<limUpp><e>" + r("A") + "</e><lim>" + r("k") + "</lim></limUpp>", "A^{k}"},
        Case{"group_chr", "<groupChr><groupChrPr><chr val=\"⏟\"/></groupChrPr><e>" + r("abc") + "</e></groupChr>", "abc"},
        Case{"matrix", "<m><mPr/><mr><e>" + r("a") + "</e><e>" + r("b") + "</e></mr><mr><e>" + r("c") + "</e><e>" +
                           r("d") + "</e></mr></m>",
             "\\begin{matrix}a & b \\\\ c & d \\\\ \\end{matrix}"},
        Case{"eq_array", "<eqArr><e>" + r("x=1") + "</e><e>" + r("y=2") + "</e></eqArr>",
             "\\begin{array}{l}x=1 \\\\ y=2 \\\\ \\end{array}"},
        Case{"greek", r("α+β"), "\\alpha+\\beta"},
        Case{"symbol_then_letter_gets_space", r("αx"), "\\alpha x"},
        Case{"symbol_then_letter_across_runs", r("α") + r("x"), "\\alpha x"},
        Case{"symbol_then_digit", r("π2"), "\\pi2"},
        Case{"specials_escaped", r("{a}#%$&_"), "\\{a\\}\\#\\%\\$\\&\\_"},
        Case{"escaped_less_than", r("x&lt;y"), "x<y"},
        Case{"cjk_and_others_unchanged", r("面积=ab"), "面积=ab"},
        Case{"whitespace_between_elements_dropped", "\n  <r>\n <t>x</t>\n</r>\n  ", "x"},
        Case{"only_whitespace", r("  "), ""},
        Case{"unknown_element_writes_children", "<phant><e>" + r("q") + "</e></phant>", "q"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Omml, AllTwentyEightSymbols) {
  // ommlText is called on bare text here, with no XML around it. No spaces appear between the
  // commands, because the backslash of the next one already ends the one before.
  EXPECT_EQ(docx::ommlText("∑∫∏√αβγδθλμ±∈∃πσφω∞≤≥≠≈×÷→∀∇"),
            "\\sum\\int\\prod\\sqrt\\alpha\\beta\\gamma\\delta\\theta\\lambda\\mu\\pm\\in\\exists\\pi\\sigma\\phi"
            "\\omega\\infty\\le\\ge\\ne\\approx\\times\\div\\to\\forall\\nabla");
}

TEST(Omml, SeveralFormulasJoinAndParaKeepsInnerMath) {
  // Formulas are joined with nothing between them, whether they are siblings or share an
  // oMathPara. A caller that wants them apart has to convert each one separately, as the paragraph
  // reader's results show.
  EXPECT_EQ(docx::ommlToLatex("<oMath>" + r("x") + "</oMath><oMath>" + r("y") + "</oMath>"), "xy");
  EXPECT_EQ(docx::ommlToLatex("<oMathPara><oMath>" + r("a") + "</oMath><oMath>" + r("b") + "</oMath></oMathPara>"),
            "ab");
  EXPECT_EQ(docx::ommlToLatex(""), "");
}

TEST(Omml, BrokenCaptureKeepsEarlierFormulas) {
  // The second formula stops inside a numerator. Nothing of it is written, not even the start of a
  // fraction, and the finished first formula is still returned.
  EXPECT_EQ(docx::ommlToLatex("<oMath>" + r("a") + "</oMath><oMath><f><num>"), "a");
}

// A formula nested too deeply gives an empty result instead of a shortened one. The limit counts
// open elements, including the ones that hold the text.
TEST(Omml, NestingPastTheLimitFailsWithoutCrashing) {
  // Builds r("z") inside the given number of <e> elements. Since <e> has no LaTeX of its own at
  // this place, an accepted formula gives just "z" at whatever depth.
  auto nest = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    s += r("z");
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  // oMath itself, the <e>s, then r and t: 253 <e>s reach exactly the limit.
  EXPECT_EQ(latex(nest(docx::kMaxOmmlDepth - 3)), "z");
  // One <e> more than the line above goes one level past the limit, and the whole formula is lost.
  // The pair of checks pins the boundary from both sides.
  EXPECT_EQ(latex(nest(docx::kMaxOmmlDepth - 2)), "");
  // This depth is far beyond the limit and shows that the converter stops there and does not go on
  // descending with the input.
  EXPECT_EQ(latex(nest(100000)), "");
  // A deep formula after a good one keeps the good one.
  EXPECT_EQ(docx::ommlToLatex("<oMath>" + r("ok") + "</oMath><oMath>" + nest(5000) + "</oMath>"), "ok");
}

// Takes the path from source XML to LaTeX: the tokenizer yields the start tag, serializeStart
// writes it out, collectElement appends the rest of the element, and ommlToLatex reads the
// captured text. Each step needs the one before it, because collectElement continues from the
// token just read.
TEST(Omml, CaptureRoundTripsThroughSerializeAndCollect) {
  // The text and the attribute both hold characters that must be escaped again on capture. If they
  // were written raw, the captured string would not parse a second time.
  std::string src = "<m:oMath xmlns:m=\"urn:m\"><m:r><m:t>x&lt;y &amp; \"q\"</m:t></m:r>"
                    "<m:d><m:dPr><m:begChr m:val=\"&quot;[&quot;\"/></m:dPr><m:e><m:r><m:t>a</m:t></m:r></m:e></m:d>"
                    "</m:oMath>";
  quillmere::xml::Tokenizer tz(src);
  quillmere::xml::Token tok;
  ASSERT_TRUE(tz.next(tok));
  std::string captured = docx::serializeStart(tok);
  docx::collectElement(tz, tok, captured);
  // The match includes the closing bracket, so it proves that both the prefix and the namespace
  // declaration are gone from the start tag.
  EXPECT_EQ(captured.rfind("<oMath>", 0), 0u) << captured;
  // Quotes around the delimiter's value are stripped, so "[" gives \left [, while quotes in the
  // text stay. The ampersand becomes \& for LaTeX. There is no endChr, so the closing delimiter is
  // the default round bracket.
  EXPECT_EQ(docx::ommlToLatex(captured), "x<y \\& \"q\"\\left [a\\right )");
}

}  // namespace
