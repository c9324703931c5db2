// The .docx builder through the create route's steps: each part unzipped and
// compared by meaning (attributes sorted, layout white space ignored).
#include <gtest/gtest.h>

#include <limits>

#include "officelib/records.h"
#include "officelib/routes.h"
#include "support.h"

using namespace quillmere::officelib;
using qmgen::Node;
namespace docbuilder = quillmere::builders::docbuilder;

namespace {

constexpr const char* kClock = "2026-03-04T05:06:07+08:00";

// Takes the document by value, as setting the clock changes it; callers move theirs in. A failed
// Bytes() is recorded with EXPECT, since this function returns a value and ASSERT could not be
// used.
qmgen::Parts build(docbuilder::Document doc) {
  doc.SetClock([] { return std::string(kClock); });
  auto bytes = doc.Bytes();
  EXPECT_TRUE(bytes.ok());
  return qmgen::unzip(bytes.ok() ? *bytes : std::string());
}

qmgen::Parts build(const DocSpec& spec) { return build(buildDocument(spec)); }

DocSpec oneElement(DocElement e) {
  DocSpec s;
  s.elements.push_back(std::move(e));
  return s;
}

// Returns a copy because the parsed tree dies with this function and first() points into it. Tests
// that keep pointers from first() or all() must likewise hold the returned Node in a local; a
// temporary lasts only to the end of its statement. Without a w:body the result is an empty Node.
Node body(const qmgen::Parts& parts) {
  Node doc = qmgen::parse(parts.at("word/document.xml"));
  const Node* b = qmgen::first(doc, "w:body");
  return b ? *b : Node{};
}

// The canonical form of the first `name` in the body, or "(none)".
std::string firstIn(const qmgen::Parts& parts, const std::string& name) {
  Node b = body(parts);
  const Node* n = qmgen::first(b, name);
  return n ? qmgen::canon(*n) : "(none)";
}

// The expected strings fix the order of the child elements as well as their values. A paragraph
// with nothing to write has no w:pPr at all, which firstIn shows as "(none)".
TEST(DocBuilder, ParagraphPropertiesInSchemaOrder) {
  struct Case {
    const char* what;
    DocElement e;
    const char* pPr;
  };
  auto para = [](auto fill) {
    DocElement e;
    e.type = "paragraph";
    e.text = "x";
    fill(e);
    return e;
  };
  // Spacing in points becomes twentieths: 28 exact gives 560, 1 before gives 20. A line multiple
  // counts in 240ths, so 1.5 gives 360, and the exact value wins when both are set. A first-line
  // indent of 2 characters is written twice, as 2 x 480 = 960 and as 200 hundredths of a
  // character. An unknown align word, such as "Center" with a capital, is left out, so quotes in
  // it never reach the markup.
  Case cases[] = {
      {"nothing set", para([](DocElement&) {}), "(none)"},
      {"line spacing", para([](DocElement& e) { e.lineSpacing = 1.5; }),
       R"(<w:pPr><w:spacing w:line="360" w:lineRule="auto"/></w:pPr>)"},
      {"exact wins", para([](DocElement& e) { e.lineSpacing = 1.5; e.lineSpacingExact = 28; }),
       R"(<w:pPr><w:spacing w:line="560" w:lineRule="exact"/></w:pPr>)"},
      {"one spacing element",
       para([](DocElement& e) { e.spaceBefore = 1; e.spaceAfter = 2; e.lineSpacing = 2; }),
       R"(<w:pPr><w:spacing w:after="40" w:before="20" w:line="480" w:lineRule="auto"/></w:pPr>)"},
      {"first line", para([](DocElement& e) { e.firstLineIndent = 2; }),
       R"(<w:pPr><w:ind w:firstLine="960" w:firstLineChars="200"/></w:pPr>)"},
      {"all in order",
       para([](DocElement& e) {
         // align is set first here and still comes out last. Only spaceAfter is given, 3 x 20 =
         // 60, yet w:before is written too, as 0.
         e.align = "center"; e.pageBreakBefore = true; e.redBottomLine = true; e.spaceAfter = 3; e.firstLineIndent = 1;
       }),
       R"(<w:pPr><w:pageBreakBefore/><w:pBdr><w:bottom w:color="FF0000" w:space="1" w:sz="24" w:val="single"/></w:pBdr>)"
       R"(<w:spacing w:after="60" w:before="0"/><w:ind w:firstLine="480" w:firstLineChars="100"/><w:jc w:val="center"/></w:pPr>)"},
      {"justify is both", para([](DocElement& e) { e.align = "justify"; }), R"(<w:pPr><w:jc w:val="both"/></w:pPr>)"},
      {"distribute", para([](DocElement& e) { e.align = "distribute"; }),
       R"(<w:pPr><w:jc w:val="distribute"/></w:pPr>)"},
      {"unknown word", para([](DocElement& e) { e.align = "Center"; }), "(none)"},
      {"hostile align", para([](DocElement& e) { e.align = "center\"/><w:b/>"; }), "(none)"},
      {"char spacing is a run property", para([](DocElement& e) { e.charSpacing = 20; }), "(none)"},
      {"negatives are not written",
       para([](DocElement& e) { e.lineSpacing = -1; e.spaceBefore = -3; e.firstLineIndent = -2; }), "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(firstIn(build(oneElement(c.e)), "w:pPr"), c.pPr) << c.what;

  docbuilder::Document doc;
  // SetIndent and SetFirstLineIndent share one w:ind element: one indent step is 720 and the two
  // characters give 960, neither replacing the other.
  doc.AddParagraph("i").SetIndent(1).SetFirstLineIndent(2);
  EXPECT_EQ(firstIn(build(std::move(doc)), "w:pPr"),
            R"(<w:pPr><w:ind w:firstLine="960" w:firstLineChars="200" w:left="720"/></w:pPr>)");
}

TEST(DocBuilder, RunPropertiesFromRunsAndTheirElement) {
  struct Case {
    const char* what;
    std::vector<DocRun> runs;
    std::string font;
    std::int64_t fontSize;
    std::int64_t charSpacing;
    std::vector<std::string> rPr;  // one per run after the leading empty one
  };
  // Sizes are written in half-points, so 16 gives 32, and stop at 1638 points, 3276, even for the
  // largest 64-bit value. A run without a size takes the element's, but a size of -1 counts as
  // given: that run gets neither the element's 12 nor a w:sz of its own. Character spacing goes
  // out unscaled, 30 as 30. Designated initializers must keep DocRun's field order, so size stands
  // before font.
  Case cases[] = {
      {"bold italic colour size",
       {DocRun{.text = "a", .bold = true, .italic = true, .color = "#1F2937", .size = 16}},
       "", 0, 0,
       {R"(<w:rPr><w:b/><w:i/><w:color w:val="1F2937"/><w:sz w:val="32"/></w:rPr>)"}},
      {"font three times",
       {DocRun{.text = "a", .font = "SimSun"}}, "", 0, 0,
       {R"(<w:rPr><w:rFonts w:ascii="SimSun" w:eastAsia="SimSun" w:hAnsi="SimSun"/></w:rPr>)"}},
      {"element font and size for runs without",
       {DocRun{.text = "a"}, DocRun{.text = "b", .size = -1, .font = "Arial"}}, "KaiTi", 12, 0,
       {R"(<w:rPr><w:rFonts w:ascii="KaiTi" w:eastAsia="KaiTi" w:hAnsi="KaiTi"/><w:sz w:val="24"/></w:rPr>)",
        R"(<w:rPr><w:rFonts w:ascii="Arial" w:eastAsia="Arial" w:hAnsi="Arial"/></w:rPr>)"}},
      {"colours: hex only, one # dropped",
       {DocRun{.text = "a", .color = "red"}, DocRun{.text = "b", .color = "##ff0000"},
        DocRun{.text = "c", .color = "ff0000\"/><w:b/>"}, DocRun{.text = "d", .color = "abcdef"}},
       "", 0, 0,
       {"(none)", "(none)", "(none)", R"(<w:rPr><w:color w:val="abcdef"/></w:rPr>)"}},
      {"hostile font escaped",
       {DocRun{.text = "a", .font = "A\"B<&>"}}, "", 0, 0,
       {R"(<w:rPr><w:rFonts w:ascii="A&quot;B&lt;&amp;>" w:eastAsia="A&quot;B&lt;&amp;>" w:hAnsi="A&quot;B&lt;&amp;>"/></w:rPr>)"}},
      {"sizes beyond 1638 points are 1638",
       {DocRun{.text = "a", .size = 1000000000}, DocRun{.text = "b", .size = 1639}, DocRun{.text = "c", .size = 1638},
        DocRun{.text = "d"}},
       "", std::numeric_limits<std::int64_t>::max(), 0,
       {R"(<w:rPr><w:sz w:val="3276"/></w:rPr>)", R"(<w:rPr><w:sz w:val="3276"/></w:rPr>)",
        R"(<w:rPr><w:sz w:val="3276"/></w:rPr>)", R"(<w:rPr><w:sz w:val="3276"/></w:rPr>)"}},
      {"char spacing in every run",
       {DocRun{.text = "a", .bold = true}, DocRun{.text = "b"}}, "", 0, 30,
       {R"(<w:rPr><w:b/><w:spacing w:val="30"/></w:rPr>)", R"(<w:rPr><w:spacing w:val="30"/></w:rPr>)"}},
  };
  for (const auto& c : cases) {
    DocElement e;
    e.type = "paragraph";
    e.text = "unused when runs are given";
    e.runs = c.runs;
    e.font = c.font;
    e.fontSize = c.fontSize;
    e.charSpacing = c.charSpacing;
    Node b = body(build(oneElement(e)));
    auto runs = qmgen::all(b, "w:r");
    // An ASSERT, since the loop below indexes runs[i + 1] and would read past the end if a run
    // were lost.
    ASSERT_EQ(runs.size(), c.rPr.size() + 1) << c.what;
    EXPECT_EQ(qmgen::first(*runs[0], "w:t")->text, "") << c.what;  // AddParagraph's own run
    for (size_t i = 0; i < c.rPr.size(); ++i) {
      const Node* rPr = qmgen::first(*runs[i + 1], "w:rPr");
      EXPECT_EQ(rPr ? qmgen::canon(*rPr) : "(none)", c.rPr[i]) << c.what << " run " << i;
      EXPECT_EQ(qmgen::first(*runs[i + 1], "w:t")->text, c.runs[i].text) << c.what;
    }
  }

  docbuilder::Document doc;
  // p refers to a paragraph held by doc, so the runs are added before doc is moved into build.
  auto& p = doc.AddParagraph("");
  // The setters are called in another order than the schema's and w:b still comes first. With both
  // vertical positions set, only superscript is written.
  p.AddRun("u").Underline(true).Strike(true).Superscript(true).Subscript(true).Highlight("yellow").Bold(true);
  p.AddRun("h").Highlight("not-a-colour").Subscript(true);
  Node b = body(build(std::move(doc)));
  auto rPrs = qmgen::all(b, "w:rPr");
  // Two and not three: the empty run that AddParagraph makes has no w:rPr.
  ASSERT_EQ(rPrs.size(), 2u);
  EXPECT_EQ(qmgen::canon(*rPrs[0]),
            R"(<w:rPr><w:b/><w:strike/><w:highlight w:val="yellow"/><w:u w:val="single"/><w:vertAlign w:val="superscript"/></w:rPr>)");
  EXPECT_EQ(qmgen::canon(*rPrs[1]), R"(<w:rPr><w:vertAlign w:val="subscript"/></w:rPr>)");
}

TEST(DocBuilder, SectionPropertiesAndMargins) {
  struct Case {
    const char* what;
    DocSpec spec;
    const char* sectPr;
  };
  DocSpec plain;
  DocSpec gov;
  gov.govDoc = true;
  DocSpec govTop = gov;
  // Page margins given by the caller displace the official set as a whole: top is 3 x 567 = 1701,
  // while the sides not given fall back to 1440 and header and footer to 720, not to the official
  // values. The document grid stays.
  govTop.pageMargins = DocMargins{.top = 3};
  DocSpec odd;
  // Zero and negative sides count as not given. 1e30 is past the integer range and stops at
  // 2147483647 instead of overflowing in the conversion.
  odd.pageMargins = DocMargins{.top = -1, .bottom = 0, .left = 2.54, .right = 1e30};
  DocSpec framed;
  framed.header = "H";
  framed.footer = "F";
  framed.docGrid = DocGridSpec{.charsPerLine = 40, .linesPerPage = 30};
  Case cases[] = {
      {"defaults", plain,
       R"(<w:sectPr><w:pgSz w:h="16838" w:w="11906"/><w:pgMar w:bottom="1440" w:footer="720" w:gutter="0" w:header="720" w:left="1440" w:right="1440" w:top="1440"/></w:sectPr>)"},
      {"official document", gov,
       R"(<w:sectPr><w:pgSz w:h="16838" w:w="11906"/><w:pgMar w:bottom="1985" w:footer="1701" w:gutter="0" w:header="1701" w:left="1588" w:right="1474" w:top="2098"/>)"
       R"(<w:docGrid w:charSpace="0" w:linePitch="560" w:type="linesAndChars"/></w:sectPr>)"},
      {"page margins replace the official ones", govTop,
       R"(<w:sectPr><w:pgSz w:h="16838" w:w="11906"/><w:pgMar w:bottom="1440" w:footer="720" w:gutter="0" w:header="720" w:left="1440" w:right="1440" w:top="1701"/>)"
       R"(<w:docGrid w:charSpace="0" w:linePitch="560" w:type="linesAndChars"/></w:sectPr>)"},
      {"zero and negative keep 1440; x 567 truncated", odd,
       R"(<w:sectPr><w:pgSz w:h="16838" w:w="11906"/><w:pgMar w:bottom="1440" w:footer="720" w:gutter="0" w:header="720" w:left="1440" w:right="2147483647" w:top="1440"/></w:sectPr>)"},
      {"references first, grid last", framed,
       R"(<w:sectPr><w:headerReference r:id="rIdHdr" w:type="default"/><w:footerReference r:id="rIdFtr" w:type="default"/>)"
       R"(<w:pgSz w:h="16838" w:w="11906"/><w:pgMar w:bottom="1440" w:footer="720" w:gutter="0" w:header="720" w:left="1440" w:right="1440" w:top="1440"/>)"
       R"(<w:docGrid w:charSpace="0" w:linePitch="560" w:type="linesAndChars"/></w:sectPr>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(firstIn(build(c.spec), "w:sectPr"), c.sectPr) << c.what;

  // Read from the builder instead of the XML: the character and line counts, 28 and 22, and the
  // red line do not appear in the w:sectPr compared above. Replacing the margins leaves them in
  // place.
  auto govDoc = buildDocument(govTop);
  ASSERT_TRUE(govDoc.Grid());
  EXPECT_EQ(govDoc.Grid()->CharsPerLine, 28);
  EXPECT_EQ(govDoc.Grid()->LinesPerPage, 22);
  EXPECT_TRUE(govDoc.RedHeaderLine());
  EXPECT_EQ(buildDocument(odd).PageMargins().left, 1440);  // 2.54 * 567 = 1440.18

  // An empty document: the body holds the section properties only.
  EXPECT_EQ(qmgen::childNames(body(build(plain))), (std::vector<std::string>{"w:sectPr"}));
}

// Headings are held to 1 to 6 at both ends. A contents level of 0 counts as not given and becomes
// 3, while 9 is cut to 6.
TEST(DocBuilder, HeadingAndContentsLevelsAreClamped) {
  struct Case {
    const char* type;
    std::int64_t level;
    const char* want;  // style or TOC instruction
  } cases[] = {
      {"heading", 0, "Heading1"}, {"heading", 1, "Heading1"}, {"heading", 6, "Heading6"},
      {"heading", 7, "Heading6"}, {"heading", -4, "Heading1"}, {"toc", 0, "TOC \\o \"1-3\" \\h \\z \\u"},
      {"toc", 4, "TOC \\o \"1-4\" \\h \\z \\u"}, {"toc", 9, "TOC \\o \"1-6\" \\h \\z \\u"},
  };
  for (const auto& c : cases) {
    DocElement e;
    e.type = c.type;
    e.level = c.level;
    e.maxLevel = c.level;
    e.text = "T";
    Node b = body(build(oneElement(e)));
    if (std::string(c.type) == "heading") {
      ASSERT_NE(qmgen::first(b, "w:pStyle"), nullptr);
      EXPECT_EQ(qmgen::attr(*qmgen::first(b, "w:pStyle"), "w:val"), c.want) << c.level;
    } else {
      EXPECT_EQ(qmgen::first(b, "w:instrText")->text, c.want) << c.level;
      EXPECT_EQ(qmgen::attr(*qmgen::first(b, "w:pStyle"), "w:val"), "TOCHeading");
      EXPECT_EQ(qmgen::first(b, "w:t")->text, "目录");
    }
  }
  // Type names match with case. An element of unknown type is skipped without an error, leaving
  // only the section properties in the body.
  DocElement capital;
  capital.type = "Heading";
  capital.text = "skipped";
  EXPECT_EQ(qmgen::childNames(body(build(oneElement(capital)))), (std::vector<std::string>{"w:sectPr"}));
}

// A footer part is written when there is text or a page number; either is enough. With both, a run
// holding one space stands between them, so the second case collects the text, a space and PAGE.
TEST(DocBuilder, FooterWithAndWithoutText) {
  struct Case {
    const char* what;
    std::string footer;
    bool pageNum;
    std::vector<std::string> runs;  // texts, "PAGE" for the field's instruction
  } cases[] = {
      {"page number only", "", true, {"PAGE"}},
      {"text and page number", "第", true, {"第", " ", "PAGE"}},
      {"text only", "Confidential", false, {"Confidential"}},
  };
  for (const auto& c : cases) {
    DocSpec s;
    s.footer = c.footer;
    s.pageNum = c.pageNum;
    auto parts = build(s);
    ASSERT_TRUE(parts.count("word/footer1.xml")) << c.what;
    EXPECT_FALSE(parts.count("word/header1.xml"));
    Node ftr = qmgen::parse(parts.at("word/footer1.xml"));
    EXPECT_EQ(qmgen::canon(*qmgen::first(ftr, "w:pPr")), R"(<w:pPr><w:jc w:val="center"/></w:pPr>)");
    std::vector<std::string> got;
    for (const Node* r : qmgen::all(ftr, "w:r")) {
      if (const Node* t = qmgen::first(*r, "w:t")) got.push_back(t->text);
      if (const Node* i = qmgen::first(*r, "w:instrText")) got.push_back(i->text);
    }
    EXPECT_EQ(got, c.runs) << c.what;
    EXPECT_EQ(qmgen::all(ftr, "w:fldChar").size(), c.pageNum ? 2u : 0u);
    // The part must be named in three places to take effect: its content type, the relationship
    // from the main document and the reference in the section properties. With one missing, the
    // package would be inconsistent or the footer would not show.
    EXPECT_NE(parts.at("[Content_Types].xml").find("/word/footer1.xml"), std::string::npos);
    EXPECT_NE(parts.at("word/_rels/document.xml.rels").find("Target=\"footer1.xml\""), std::string::npos);
    EXPECT_NE(firstIn(parts, "w:footerReference"), "(none)");
  }
  auto none = build(DocSpec{});
  EXPECT_FALSE(none.count("word/footer1.xml"));
  EXPECT_EQ(none.at("[Content_Types].xml").find("footer"), std::string::npos);
  EXPECT_EQ(none.at("word/_rels/document.xml.rels").find("footer"), std::string::npos);

  DocSpec h;
  h.header = "R&D <draft>";
  auto parts = build(h);
  EXPECT_NE(parts.at("word/header1.xml").find("R&amp;D &lt;draft&gt;"), std::string::npos);
  EXPECT_EQ(qmgen::first(qmgen::parse(parts.at("word/header1.xml")), "w:t")->text, "R&D <draft>");
}

TEST(DocBuilder, TablesHaveTheirGridHeaderAndBorders) {
  DocElement t;
  t.type = "table";
  // Rows of two, zero and three cells. The widest sets the three grid columns, the short one is
  // made up with a w:gridAfter of 1, and the empty one is dropped.
  t.rows = {{"A", "B"}, {}, {"1", "2", "3"}};
  Node b = body(build(oneElement(t)));
  const Node* tbl = qmgen::first(b, "w:tbl");
  ASSERT_NE(tbl, nullptr);
  EXPECT_EQ(qmgen::childNames(*tbl), (std::vector<std::string>{"w:tblPr", "w:tblGrid", "w:tr", "w:tr"}));
  // The content width is 11906 - 1440 - 1440 = 9026, and 9026 / 3 is cut to 3008; the lost
  // remainder is not handed to a column.
  EXPECT_EQ(qmgen::canon(*qmgen::first(*tbl, "w:tblGrid")),
            R"(<w:tblGrid><w:gridCol w:w="3008"/><w:gridCol w:w="3008"/><w:gridCol w:w="3008"/></w:tblGrid>)");
  auto rows = qmgen::all(*tbl, "w:tr");
  ASSERT_EQ(rows.size(), 2u);  // the empty row has no cell to write
  EXPECT_EQ(qmgen::all(*rows[0], "w:tc").size(), 2u);
  EXPECT_EQ(qmgen::canon(*qmgen::first(*rows[0], "w:trPr")), R"(<w:trPr><w:gridAfter w:val="1"/></w:trPr>)");
  EXPECT_EQ(qmgen::first(*rows[1], "w:trPr"), nullptr);
  EXPECT_EQ(qmgen::all(*rows[1], "w:tc").size(), 3u);
  const char* borders =
      R"(<w:tcBorders><w:top w:sz="4" w:val="single"/><w:left w:sz="4" w:val="single"/><w:bottom w:sz="4" w:val="single"/><w:right w:sz="4" w:val="single"/></w:tcBorders>)";
  // The first row counts as a header unless told otherwise, with a fill and bold text that the
  // later row lacks; the borders are the same for both.
  EXPECT_EQ(qmgen::canon(*qmgen::first(*rows[0], "w:tcPr")),
            std::string("<w:tcPr>") + borders + R"(<w:shd w:color="auto" w:fill="EEEEEE" w:val="clear"/></w:tcPr>)");
  EXPECT_EQ(qmgen::canon(*qmgen::first(*rows[0], "w:rPr")), "<w:rPr><w:b/></w:rPr>");
  EXPECT_EQ(qmgen::canon(*qmgen::first(*rows[1], "w:tcPr")), std::string("<w:tcPr>") + borders + "</w:tcPr>");
  EXPECT_EQ(qmgen::first(*rows[1], "w:rPr"), nullptr);
  EXPECT_EQ(qmgen::attr(*qmgen::first(*tbl, "w:tblStyle"), "w:val"), "TableGrid");

  // The grid shares the content width of the page the margins leave.
  DocSpec gov = oneElement(t);
  gov.govDoc = true;
  EXPECT_EQ(qmgen::attr(*qmgen::first(body(build(gov)), "w:gridCol"), "w:w"), "2948");  // (11906-1588-1474)/3

  docbuilder::Document doc;
  // One width for two columns: the second keeps its equal share, 9026 / 2 = 4513, not what the
  // 1000 leaves over. The border style "Dashed" is not taken and becomes single, and without a
  // header there is no fill.
  doc.AddTable({{"x", "y"}}).SetBorderStyle("Dashed").SetHeader(false).SetColWidths({1000});
  doc.AddTable({{"z"}}).SetBorderStyle("double");
  Node b2 = body(build(std::move(doc)));
  auto tables = qmgen::all(b2, "w:tbl");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(qmgen::attr(*qmgen::first(*tables[0], "w:top"), "w:val"), "single");
  EXPECT_EQ(qmgen::first(*tables[0], "w:shd"), nullptr);
  EXPECT_EQ(qmgen::canon(*qmgen::first(*tables[0], "w:tblGrid")),
            R"(<w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="4513"/></w:tblGrid>)");
  EXPECT_EQ(qmgen::attr(*qmgen::first(*tables[1], "w:top"), "w:val"), "double");

  DocElement empty;
  empty.type = "table";
  // Rows without cells give no table at all, not an empty w:tbl.
  empty.rows = {{}, {}};
  EXPECT_EQ(qmgen::childNames(body(build(oneElement(empty)))), (std::vector<std::string>{"w:sectPr"}));
}

TEST(DocBuilder, ListsAndCode) {
  DocSpec s;
  DocElement bullets;
  bullets.type = "list";
  bullets.items = {"one", "two"};
  DocElement numbers = bullets;
  numbers.ordered = true;
  DocElement code;
  code.type = "code";
  code.language = "go";
  code.code = "a := 1\n\nreturn a";
  s.elements = {bullets, numbers, code};
  Node b = body(build(s));
  auto paras = qmgen::all(b, "w:p");
  // Each list item is a paragraph of its own, while the code block is one paragraph for its three
  // lines: 2 + 2 + 1 = 5. So index 3 is the second numbered item and index 4 the code.
  ASSERT_EQ(paras.size(), 5u);
  EXPECT_EQ(qmgen::canon(*qmgen::first(*paras[0], "w:pPr")),
            R"(<w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)");
  // Bullets use numId 1 and numbers numId 2; both must exist in word/numbering.xml, which
  // PackagePartsAndProperties checks.
  EXPECT_EQ(qmgen::attr(*qmgen::first(*paras[3], "w:numId"), "w:val"), "2");
  EXPECT_EQ(qmgen::first(*paras[3], "w:t")->text, "two");
  // The lines stay lines: a break before each one after the first, the
  // empty one included.
  auto codeRuns = qmgen::all(*paras[4], "w:r");
  ASSERT_EQ(codeRuns.size(), 3u);
  EXPECT_EQ(qmgen::first(*codeRuns[0], "w:t")->text, "a := 1");
  EXPECT_EQ(qmgen::first(*codeRuns[0], "w:br"), nullptr);
  EXPECT_NE(qmgen::first(*codeRuns[1], "w:br"), nullptr);
  EXPECT_EQ(qmgen::first(*codeRuns[1], "w:t"), nullptr);
  EXPECT_NE(qmgen::first(*codeRuns[2], "w:br"), nullptr);
  EXPECT_EQ(qmgen::first(*codeRuns[2], "w:t")->text, "return a");
  EXPECT_EQ(qmgen::attr(*qmgen::first(*paras[4], "w:rFonts"), "w:ascii"), "Consolas");
  EXPECT_EQ(qmgen::attr(*qmgen::first(*paras[4], "w:pStyle"), "w:val"), "Code");
}

TEST(DocBuilder, PackagePartsAndProperties) {
  DocSpec s;
  // The control character at the end has no form in XML 1.0 and is dropped, while the space before
  // it stays, so the title read back ends in a space.
  s.title = "Q\"3\" <report> \x01";
  s.author = "Ann & Bo";
  s.subject = "sales";
  s.header = "h";
  auto doc = buildDocument(s);
  doc.SetClock([] { return std::string(kClock); });
  auto bytes = doc.Bytes();
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(qmgen::entryNames(*bytes),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/document.xml",
                                      "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml",
                                      "word/header1.xml"}));
  auto parts = qmgen::unzip(*bytes);
  Node core = qmgen::parse(parts.at("docProps/core.xml"));
  EXPECT_EQ(qmgen::first(core, "dc:title")->text, "Q\"3\" <report> ");
  EXPECT_EQ(qmgen::first(core, "dc:creator")->text, "Ann & Bo");
  EXPECT_EQ(qmgen::first(core, "dc:subject")->text, "sales");
  // Both times come from the one clock and are written as it gives them, offset included.
  EXPECT_EQ(qmgen::first(core, "dcterms:created")->text, kClock);
  EXPECT_EQ(qmgen::first(core, "dcterms:modified")->text, kClock);
  EXPECT_EQ(buildDocument(DocSpec{}).Title(), "Untitled");

  Node types = qmgen::parse(parts.at("[Content_Types].xml"));
  std::map<std::string, std::string> overrides;
  for (const Node* o : qmgen::all(types, "Override")) overrides[qmgen::attr(*o, "PartName")] = qmgen::attr(*o, "ContentType");
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  EXPECT_EQ(overrides, (std::map<std::string, std::string>{
                           {"/word/document.xml", wml + "document.main+xml"},
                           {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
                           {"/word/styles.xml", wml + "styles+xml"},
                           {"/word/numbering.xml", wml + "numbering+xml"},
                           {"/word/header1.xml", wml + "header+xml"}}));
  Node rels = qmgen::parse(parts.at("word/_rels/document.xml.rels"));
  std::map<std::string, std::string> targets;
  // Keyed by Id because the body refers to parts that way: rIdHdr is the id in w:headerReference.
  for (const Node* r : qmgen::all(rels, "Relationship")) targets[qmgen::attr(*r, "Id")] = qmgen::attr(*r, "Target");
  EXPECT_EQ(targets, (std::map<std::string, std::string>{
                         {"rIdHdr", "header1.xml"}, {"rIdStyles", "styles.xml"}, {"rIdNumbering", "numbering.xml"}}));

  // The styles the body names, with headings the contents field collects.
  Node styles = qmgen::parse(parts.at("word/styles.xml"));
  // The pointers lead into styles, which must stay in scope. operator[] gives a null pointer for a
  // missing id, and the null checks below rely on that.
  std::map<std::string, const Node*> byId;
  for (const Node* st : qmgen::all(styles, "w:style")) byId[qmgen::attr(*st, "w:styleId")] = st;
  for (int level = 1; level <= 6; ++level) {
    const Node* h = byId["Heading" + std::to_string(level)];
    ASSERT_NE(h, nullptr) << level;
    EXPECT_EQ(qmgen::attr(*qmgen::first(*h, "w:outlineLvl"), "w:val"), std::to_string(level - 1));
  }
  for (const char* id : {"ListParagraph", "Code", "TOCHeading", "TableGrid"}) EXPECT_NE(byId[id], nullptr) << id;
  EXPECT_EQ(qmgen::attr(*byId["TableGrid"], "w:type"), "table");
  Node numbering = qmgen::parse(parts.at("word/numbering.xml"));
  std::vector<std::string> numIds;
  for (const Node* n : qmgen::all(numbering, "w:num")) numIds.push_back(qmgen::attr(*n, "w:numId"));
  EXPECT_EQ(numIds, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(qmgen::attr(*qmgen::first(numbering, "w:numFmt"), "w:val"), "bullet");
}

TEST(DocBuilder, HostileTextsStayWellFormed) {
  DocSpec s;
  s.title = "t\x01";
  s.header = "a\x02\"<&";
  s.footer = "\xEF\xBF\xBE";
  DocElement h;
  h.type = "heading";
  h.text = "x\x01y";
  DocElement p;
  p.type = "paragraph";
  // The colour is not hex and is left out. The font loses its control character but keeps the
  // quote, which must be escaped in the attribute and is read back at the end of the test.
  p.runs = {DocRun{.text = "]]><w:b/>", .color = "\"", .font = "\x01\""}};
  p.align = "\"";
  DocElement t;
  t.type = "table";
  // A cell with only a forbidden character still gets a w:t, an empty one. The second cell is
  // literal text: its & is escaped again, so it reads back as the same five characters.
  t.rows = {{"\x1f", "&amp;"}};
  DocElement l;
  l.type = "list";
  l.items = {"\x0b"};
  DocElement c;
  c.type = "code";
  // Once the control character is dropped, the trailing newline leaves an empty second line, which
  // has a break and no w:t, so the code adds just one text to the list.
  c.code = "if a < b && c\x07\n";
  s.elements = {h, p, t, l, c};
  auto parts = build(s);
  for (const auto& [name, text] : parts) qmgen::parse(text);  // strict: fails the test when not well-formed
  Node b = body(parts);
  auto texts = qmgen::all(b, "w:t");
  std::vector<std::string> got;
  for (const Node* n : texts) got.push_back(n->text);
  // The second entry is the empty run AddParagraph makes before the given runs; the fourth and
  // sixth are the cell and the list item whose only character was dropped.
  EXPECT_EQ(got, (std::vector<std::string>{"xy", "", "]]><w:b/>", "", "&amp;", "", "if a < b && c"}));
  EXPECT_EQ(qmgen::attr(*qmgen::first(b, "w:rFonts"), "w:ascii"), "\"");
}

}  // namespace
