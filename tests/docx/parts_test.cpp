// The package walk and the parts around the text: errors and warnings, core
// properties, page setup, header and footer, page numbers, footnotes,
// comments, protection, and damaged input.
#include <gtest/gtest.h>

#include "base/files.h"
#include "helpers.h"

using namespace docxtest;
using nlohmann::json;
namespace docx = quillmere::parser::docx;

namespace {

// --- package errors and warnings -------------------------------------------

TEST(Package, NotAZipIsAnOpenZipError) {
  // rfind with a start position of 0 can match at index 0 alone, so the check below is a
  // starts-with test. The reason after the prefix is left open, but the size check demands that
  // there is one.
  auto r = docx::readDocx("this is plain text, not a package");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("open zip: ", 0), 0u) << r.error();
  EXPECT_GT(r.error().size(), std::string("open zip: ").size());
}

TEST(Package, MissingMainPart) {
  // The package opens and holds other parts, so the failure comes from the lookup of the main part
  // and not from the zip. The message is compared whole, without a prefix test.
  auto r = docx::readDocx(zipOf({{"word/styles.xml", "<w:styles/>"}, {"docProps/core.xml", "<x/>"}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "missing word/document.xml");
}

// The main part sits at the package root while its relationships lie under word/_rels. The
// relative target media/p.png must then resolve to word/media/p.png, so both the rels file and the
// base folder are the ones of the standard path. The image is the single byte "P" (0x50), which is
// "UA==" in base64; a wrong base would leave the src without those bytes.
TEST(Package, NonStandardMainPartWarnsAndUsesWordRels) {
  std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"media/p.png\"/></Relationships>";
  auto res = read({{"document.xml", documentXml(para(run("root") +
                                                     "<w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r>"))},
                   {"word/_rels/document.xml.rels", rels},
                   {"word/media/p.png", "P"}});
  ASSERT_EQ(res.warnings.size(), 1u);
  EXPECT_EQ(res.warnings[0], quillmere::core::makeWarning("warn", "unzip", "document.xml path is non-standard: document.xml"));
  json blocks = json::parse(quillmere::core::EncodeDocument(res.document))["blocks"];
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"root"},{"src":"data:image/png;base64,UA=="}])"));
}

TEST(Package, ZipBombIsAClearError) {
  // The fixture is read from the source tree, so the test does not depend on the working
  // directory. The assert on the next line keeps a missing fixture from being mistaken for a
  // reader error.
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/bomb.docx");
  ASSERT_TRUE(bytes.ok());
  // The error names the step and the entry that is too large, and it must come back as a failed
  // result, not as a document with a warning.
  auto r = docx::readDocx(*bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("open document.xml: entry too large: word/document.xml", 0), 0u) << r.error();
}

TEST(Package, EmptyBodyHasNoBlocksButAList) {
  // An empty body still encodes "blocks" as an empty array, while page setup and warnings are left
  // out as keys. Code that reads the JSON can loop over blocks without a presence check but has to
  // test for the other two.
  json doc = readJson("");
  EXPECT_EQ(doc["blocks"], json::array());
  EXPECT_FALSE(doc.contains("pageSetup"));
  EXPECT_FALSE(doc.contains("warnings"));
}

// --- damaged input -----------------------------------------------------------

TEST(Damaged, CutMainPartKeepsWhatWasRead) {
  std::string full = documentXml(para(run("first")) + para(run("second")) + para(run("third paragraph here")));
  // Adding 5, the length of "third", ends the input inside the text of the third paragraph, so its
  // run, paragraph, body and document tags stay open. The partial text "third" must still come out
  // as a block of its own.
  std::string cut = full.substr(0, full.find("third") + 5);
  auto res = read({{"word/document.xml", cut}});
  json blocks = json::parse(quillmere::core::EncodeDocument(res.document))["blocks"];
  ASSERT_EQ(blocks.size(), 3u) << blocks.dump();
  EXPECT_EQ(blocks[0]["inline"][0]["content"], "first");
  EXPECT_EQ(blocks[1]["inline"][0]["content"], "second");
  EXPECT_EQ(blocks[2]["inline"][0]["content"], "third");
  // All the unclosed tags together give one warning, not one for each open element. The parser's
  // own reason follows the prefix and is not fixed here, and the path stays empty.
  ASSERT_EQ(res.warnings.size(), 1u);
  EXPECT_EQ(res.warnings[0].level, "warn");
  EXPECT_EQ(res.warnings[0].stage, "xml");
  EXPECT_EQ(res.warnings[0].message.rfind("xml token error: ", 0), 0u) << res.warnings[0].message;
  EXPECT_TRUE(res.warnings[0].path.empty());
}

TEST(Damaged, CutInsideATableKeepsItsRows) {
  std::string full = documentXml("<w:tbl><w:tr><w:tc>" + para(run("a")) + "</w:tc></w:tr><w:tr><w:tc>" + para(run("b")) +
                                 "</w:tc></w:tr></w:tbl>");
  // rfind finds the start of the second row, so the input stops just after the first </w:tr> with
  // the table still open. The finished row must survive although no </w:tbl> arrives to close the
  // block.
  auto res = read({{"word/document.xml", full.substr(0, full.rfind("<w:tr>"))}});
  json blocks = json::parse(quillmere::core::EncodeDocument(res.document))["blocks"];
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]["rows"].size(), 1u);
  EXPECT_EQ(res.warnings.size(), 1u);
}

// --- core properties ---------------------------------------------------------

TEST(CoreProps, ReadsTheDirectChildren) {
  // The prefixes cp and dcterms are bound to made-up URIs and xsi is not declared at all, so the
  // properties have to be found without the standard namespaces for those. The title has spaces
  // around it to show trimming.
  std::string core =
      "<cp:coreProperties xmlns:cp=\"urn:cp\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"urn:t\">"
      "<dc:title> Annual Report </dc:title><dc:creator>Mei</dc:creator><dc:subject>S</dc:subject>"
      "<dc:description>D</dc:description><cp:keywords>k</cp:keywords><cp:lastModifiedBy>X</cp:lastModifiedBy>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-01-02T03:04:05Z</dcterms:created>"
      "<dcterms:modified>2024-02-03T00:00:00Z</dcterms:modified><dc:language>zh-CN</dc:language></cp:coreProperties>";
  // The whole object is compared, so an extra key would fail. Keywords and lastModifiedBy are in
  // the input and must not reach meta; dc:creator arrives as "author", and the two dates pass
  // through as text.
  json doc = readJson("", {{"docProps/core.xml", core}});
  EXPECT_EQ(doc["meta"], json::parse(R"({"title":"Annual Report","author":"Mei","subject":"S","description":"D",
      "createdAt":"2024-01-02T03:04:05Z","modifiedAt":"2024-02-03T00:00:00Z","language":"zh-CN"})"));
}

// --- page setup ----------------------------------------------------------------

struct SetupCase {
  // The suite's name lambda turns this into the test name suffix, so it must be unique within the
  // table and hold just letters, digits and underscores.
  const char* name;
  std::string body;
  const char* want;  // JSON or "null"
};

// Empty on purpose: it ties the parameter type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share.
class PageSetupTable : public ::testing::TestWithParam<SetupCase> {};

TEST_P(PageSetupTable, LastSectionCounts) {
  json doc = readJson(GetParam().body);
  // A missing key is mapped to JSON null so that one comparison serves both kinds of case. Objects
  // compare by content, not key order, and a key that is not in the wanted text fails the case.
  EXPECT_EQ(doc.contains("pageSetup") ? doc["pageSetup"] : json(nullptr), json::parse(GetParam().want));
}

// In a4 the header distance 851 does not appear in the result. In the landscape case the negative
// top margin -720 is dropped while the bottom 720 stays, absent margins get no key, and the column
// spacing is ignored. A sectPr passed as the second argument of para belongs to an earlier
// section; the one directly in the body is the last. If that last one has no page size, the result
// is none at all: the 100 by 200 of the earlier section is not inherited, and its own top margin
// of 10 is not enough.
INSTANTIATE_TEST_SUITE_P(
    Sections, PageSetupTable,
    ::testing::Values(
        SetupCase{"a4", "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                        "w:bottom=\"1440\" w:left=\"1440\" w:header=\"851\"/></w:sectPr>",
                  R"({"widthTwips":11906,"heightTwips":16838,"marginTop":1440,"marginRight":1440,"marginBottom":1440,"marginLeft":1440})"},
        SetupCase{"landscape_cols_negative_margin",
                  "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
                  "<w:pgMar w:top=\"-720\" w:bottom=\"720\"/><w:cols w:num=\"2\" w:space=\"425\"/></w:sectPr>",
                  R"({"widthTwips":16838,"heightTwips":11906,"orientation":"landscape","marginBottom":720,"cols":2})"},
        SetupCase{"last_section_wins",
                  para(run("a"), "<w:sectPr><w:pgSz w:w=\"100\" w:h=\"200\"/></w:sectPr>") +
                      "<w:sectPr><w:pgSz w:w=\"300\" w:h=\"400\"/></w:sectPr>",
                  R"({"widthTwips":300,"heightTwips":400})"},
        SetupCase{"last_without_size_gives_none",
                  para(run("a"), "<w:sectPr><w:pgSz w:w=\"100\" w:h=\"200\"/></w:sectPr>") +
                      "<w:sectPr><w:pgMar w:top=\"10\"/></w:sectPr>",
                  "null"},
        SetupCase{"no_section", para(run("a")), "null"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- header and footer text ------------------------------------------------------

TEST(HeaderFooter, FirstNonBlankParagraphWithItsFormat) {
  // The first paragraph holds one space and must be skipped. In the second the format comes from
  // the first run: size 18 is in half-points and gives 9, "#" is stripped from the colour, and the
  // ascii font is preferred to the eastAsia one. The second run adds text but not its italic, and
  // its tab becomes a space, giving "Draft copy".
  std::string footer = wPart("ftr", "<w:p><w:r><w:t> </w:t></w:r></w:p><w:p><w:r><w:rPr><w:b/><w:sz w:val=\"18\"/>"
                                    "<w:color w:val=\"#336699\"/><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"SimSun\"/></w:rPr>"
                                    "<w:t>Draft</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:tab/><w:t>copy</w:t></w:r></w:p>");
  // The first paragraph holds nothing but a PAGE field with the stored result 3. It must not count
  // as header text, so the text and the alignment both come from the second paragraph: left, not
  // right.
  std::string header = wPart("hdr", "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                                    "<w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                                    "<w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
                                    "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>Company</w:t></w:r></w:p>");
  json doc = readJson("", {{"word/footer1.xml", footer}, {"word/header1.xml", header}});
  EXPECT_EQ(doc["footer"], json::parse(R"({"text":"Draft copy","align":"center","fontFamily":"Arial","fontSize":9,"bold":true,"color":"336699"})"));
  EXPECT_EQ(doc["header"], json::parse(R"({"text":"Company","align":"left"})"));
}

TEST(HeaderFooter, PageFieldAloneGivesNoText) {
  // The stored result "1" of the simple field is not footer text, so the footer key is absent
  // altogether, while the same paragraph still yields the page number. With no w:jc the alignment
  // falls back to center.
  std::string footer = wPart("ftr", "<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>");
  json doc = readJson("", {{"word/footer1.xml", footer}});
  EXPECT_FALSE(doc.contains("footer"));
  EXPECT_EQ(doc["pageNumber"], json::parse(R"({"enabled":true,"format":"{n}","align":"center"})"));
}

// --- page numbers ----------------------------------------------------------------

std::string field(const std::string& instr, const std::string& result = "1") {
  // Builds a complex field in the order a reader has to follow: begin, instruction, separate,
  // stored result, end. The result is what a word processor last displayed; the formats expected
  // below show a placeholder in its place, so a "1" in a format means the result text leaked
  // through. The instruction keeps its outer spaces, which lets cases pass " PAGE " as well as
  // "PAGE".
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" + instr +
         "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" + result +
         "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

struct PageNumberCase {
  // Becomes the test name suffix, with the same limits as in SetupCase.
  const char* name;
  std::string footer;
  const char* want;  // JSON or "null"
};

class PageNumberFormats : public ::testing::TestWithParam<PageNumberCase> {};

TEST_P(PageNumberFormats, FormatFromFieldsAndText) {
  // The case gives just the paragraphs; wPart wraps them as a footer part. There is no section in
  // the body, so page numbers are read without any sectPr.
  json doc = readJson("", {{"word/footer1.xml", wPart("ftr", GetParam().footer)}});
  EXPECT_EQ(doc.contains("pageNumber") ? doc["pageNumber"] : json(nullptr), json::parse(GetParam().want));
}

// Literal text stays and fields turn into placeholders: "Page " + PAGE + " of " + NUMPAGES gives
// "Page {n} of {total}". Switches such as MERGEFORMAT, outer spaces and letter case in the
// instruction do not matter. A total without a page field gives no numbering, yet SECTIONPAGES
// counts as {n}. Format and alignment both come from the first paragraph that holds a page field:
// in first_numbered_paragraph_only the left-aligned text before it and the bare PAGE after it have
// no effect.
INSTANTIATE_TEST_SUITE_P(
    Footers, PageNumberFormats,
    ::testing::Values(
        PageNumberCase{"page_of_total", "<w:p>" + run("Page ") + field(" PAGE ") + run(" of ") + field(" NUMPAGES ") + "</w:p>",
                       R"({"enabled":true,"format":"Page {n} of {total}","align":"center"})"},
        PageNumberCase{"chinese_right", "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" + run("第 ") + field("PAGE \\* MERGEFORMAT") +
                                            run(" 页") + "</w:p>",
                       R"({"enabled":true,"format":"第 {n} 页","align":"right"})"},
        PageNumberCase{"total_only", "<w:p>" + run("of ") + field("NUMPAGES") + "</w:p>", "null"},
        PageNumberCase{"simple_fields", "<w:p>" + run("- ") + "<w:fldSimple w:instr=\"page\"><w:r><w:t>4</w:t></w:r></w:fldSimple>" +
                                            run(" / ") + "<w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>9</w:t></w:r></w:fldSimple>" +
                                            run(" -") + "</w:p>",
                       R"({"enabled":true,"format":"- {n} / {total} -","align":"center"})"},
        PageNumberCase{"sectionpages_counts_as_page", "<w:p>" + field("SECTIONPAGES") + "</w:p>",
                       R"({"enabled":true,"format":"{n}","align":"center"})"},
        PageNumberCase{"other_paragraphs_stay_footer_text", "<w:p>" + run("Report") + "</w:p><w:p>" + field("PAGE") + "</w:p>",
                       R"({"enabled":true,"format":"{n}","align":"center"})"},
        PageNumberCase{"first_numbered_paragraph_only",
                       "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr>" + run("Confidential") + "</w:p><w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" +
                           run("Page ") + field("PAGE") + run(" of ") + field("NUMPAGES") + "</w:p><w:p>" + field("PAGE") + "</w:p>",
                       R"({"enabled":true,"format":"Page {n} of {total}","align":"right"})"},
        PageNumberCase{"no_fields", "<w:p>" + run("Confidential") + "</w:p>", "null"}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer's footer: the footer text, then the numbering; saved and read
// again it keeps the two apart, so neither grows round after round.
TEST(PageNumbers, FooterTextAndNumberingStayApart) {
  std::string footer = wPart("ftr", "<w:p>" + run("Confidential footer") + "</w:p><w:p>" + run("Page ") + field(" PAGE ") +
                                        run(" of ") + field(" NUMPAGES ") + "</w:p>");
  json doc = readJson("", {{"word/footer1.xml", footer}});
  EXPECT_EQ(doc["footer"]["text"], "Confidential footer");
  EXPECT_EQ(doc["pageNumber"]["format"], "Page {n} of {total}");
  // With the numbering paragraph alone, its literal words "Page " and " of " must not be taken for
  // footer text either. If they were, a save would write them next to the numbering and the footer
  // would grow.
  json numbersOnly = readJson("", {{"word/footer1.xml", wPart("ftr", "<w:p>" + run("Page ") + field("PAGE") + run(" of ") +
                                                                      field("NUMPAGES") + "</w:p>")}});
  EXPECT_FALSE(numbersOnly.contains("footer"));
}

TEST(PageNumbers, TitlePageMeansFirstPageDifferent) {
  // Both documents share this footer, so the titlePg element in the section is the sole difference
  // between them.
  Entries footer = {{"word/footer1.xml", wPart("ftr", "<w:p>" + field("PAGE") + "</w:p>")}};
  // An element without w:val means on, as is usual for on/off settings in WordprocessingML. The
  // second document sets the value to 0, and then the key is left out instead of being written as
  // false.
  json on = readJson("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:titlePg/></w:sectPr>", footer);
  EXPECT_EQ(on["pageNumber"]["firstPageDifferent"], true);
  json off = readJson("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:titlePg w:val=\"0\"/></w:sectPr>", footer);
  EXPECT_FALSE(off["pageNumber"].contains("firstPageDifferent"));
}

TEST(PageNumbers, FootersBeforeHeaders) {
  // The header comes first in the entries and has the lower part number, so neither entry order
  // nor numbering can explain the result "F{n}"; the kind of part decides.
  json doc = readJson("", {{"word/header1.xml", wPart("hdr", "<w:p>" + run("H") + field("PAGE") + "</w:p>")},
                           {"word/footer2.xml", wPart("ftr", "<w:p>" + run("F") + field("PAGE") + "</w:p>")}});
  EXPECT_EQ(doc["pageNumber"]["format"], "F{n}");
}

// --- footnotes -----------------------------------------------------------------

TEST(Footnotes, NumberedByFirstReference) {
  // The ids differ from the numbers expected later: note 2 is shown as 1, and note 1 is never
  // referenced, so it must not appear. Note 2 is also built to test trimming: its paragraphs read
  // tab + "two" and " more ", and joined with a newline and trimmed at the outer ends they give
  // "two\n more". The inner space survives because the trim runs on the joined text, not on each
  // paragraph.
  std::string notes = wPart("footnotes",
                            "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p>" + run("sep") + "</w:p></w:footnote>"
                            "<w:footnote w:id=\"0\"><w:p>" + run("cont") + "</w:p></w:footnote>"
                            "<w:footnote w:id=\"1\"><w:p>" + run("one") + "</w:p></w:footnote>"
                            "<w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:tab/><w:t>two</w:t></w:r></w:p>"
                            "<w:p>" + run(" more ") + "</w:p></w:footnote>");
  // The reference sits between two texts of one run, so that run has to be split into three
  // inlines with the note in the middle. The expectation gives bold to "x" alone.
  std::string ref = "<w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t><w:footnoteReference w:id=\"2\"/><w:t>y</w:t></w:r>";
  // The second paragraph repeats id 2, which must reuse number 1, and adds id 77, which has no
  // note. The unknown id still takes the next number, 2, with empty content, so the reference and
  // its entry in the section stay paired.
  json blocks = blocksOf(para(ref) + para("<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:r><w:footnoteReference w:id=\"77\"/></w:r>"),
                         {{"word/footnotes.xml", notes}});
  // Two paragraphs plus the footnote section, which is added as the last block.
  ASSERT_EQ(blocks.size(), 3u) << blocks.dump();
  // The note's two paragraphs are two lines of its text.
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"x","bold":true},{"type":"footnote","num":1,"content":"two\n more"},{"content":"y"}])"));
  EXPECT_EQ(blocks[1]["inline"], json::parse(R"([{"type":"footnote","num":1,"content":"two\n more"},{"type":"footnote","num":2,"content":""}])"));
  EXPECT_EQ(blocks[2], json::parse(R"({"type":"footnote_section","items":[{"num":1,"inline":[{"content":"two\n more"}]},{"num":2,"inline":[{"content":""}]}]})"));
}

TEST(Footnotes, NoReferenceNoSection) {
  // The notes part exists and holds text, but the section is built from references, so the
  // paragraph stays the one block.
  json blocks = blocksOf(para(run("a")), {{"word/footnotes.xml", wPart("footnotes", "<w:footnote w:id=\"1\"><w:p>" + run("n") + "</w:p></w:footnote>")}});
  EXPECT_EQ(blocks.size(), 1u);
}

// Endnotes become footnotes numbered after every footnote, in order of first
// reference, with a warning; a save keeps their text as footnotes.
TEST(Footnotes, EndnotesBecomeFootnotesAfterThem) {
  std::string foot = wPart("footnotes", "<w:footnote w:id=\"1\"><w:p>" + run("Foot.") + "</w:p></w:footnote>");
  // Ids 0 and 1 are separators marked by type and must not become notes. Id 1 also exists in the
  // footnotes part, so the two parts need separate id spaces.
  std::string end = wPart("endnotes",
                          "<w:endnote w:id=\"0\" w:type=\"separator\"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>"
                          "<w:endnote w:id=\"1\" w:type=\"continuationSeparator\"><w:p>" + run("cont") + "</w:p></w:endnote>"
                          "<w:endnote w:id=\"2\"><w:p><w:r><w:endnoteRef/></w:r><w:r><w:tab/><w:t>First.</w:t></w:r></w:p></w:endnote>"
                          "<w:endnote w:id=\"3\"><w:p>" + run("Second,") + "</w:p><w:p>" + run("more.") + "</w:p></w:endnote>");
  // Makes a run with a footnoteReference or an endnoteReference, depending on the kind passed in.
  auto ref = [](const char* kind, const char* id) {
    return std::string("<w:r><w:") + kind + "Reference w:id=\"" + id + "\"/></w:r>";
  };
  // The references run: endnote 3, footnote 1, then in a table cell endnote 2 and endnote 3 again.
  // The footnote gets 1 although an endnote stands before it, so an endnote's number depends on
  // how many footnotes the whole document has. Endnote 3 is met first and gets 2, endnote 2 gets
  // 3, and the repeat keeps 2. References inside cells have to be counted like those in plain
  // paragraphs.
  auto res = read({{"word/document.xml",
                    documentXml(para(run("x") + ref("endnote", "3") + ref("footnote", "1")) +
                                "<w:tbl><w:tr><w:tc>" + para(ref("endnote", "2") + ref("endnote", "3")) + "</w:tc></w:tr></w:tbl>")},
                   {"word/footnotes.xml", foot},
                   {"word/endnotes.xml", end}});
  json blocks = json::parse(quillmere::core::EncodeDocument(res.document))["blocks"];
  ASSERT_EQ(blocks.size(), 3u) << blocks.dump();
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"x"},{"type":"footnote","num":2,"content":"Second,\nmore."},
      {"type":"footnote","num":1,"content":"Foot."}])"));
  // Indexes are row, then cell; the cell carries its inlines directly.
  EXPECT_EQ(blocks[1]["rows"][0][0]["inline"], json::parse(R"([{"type":"footnote","num":3,"content":"First."},
      {"type":"footnote","num":2,"content":"Second,\nmore."}])"));
  EXPECT_EQ(blocks[2], json::parse(R"({"type":"footnote_section","items":[{"num":1,"inline":[{"content":"Foot."}]},
      {"num":2,"inline":[{"content":"Second,\nmore."}]},{"num":3,"inline":[{"content":"First."}]}]})"));
  ASSERT_EQ(res.warnings.size(), 1u);
  // The count is 2, for the two notes that were converted. It is neither the three endnote
  // references in the text nor the four entries in the part.
  EXPECT_EQ(res.warnings[0],
            quillmere::core::makeWarning("info", "map", "endnotes (2) became footnotes, numbered after them"));
  EXPECT_FALSE(res.warnings[0].unkept);
}

// --- comments ------------------------------------------------------------------

// A comment's paragraphs are lines of its text.
TEST(Comments, InFileOrderJoinedAndTrimmed) {
  // Id 3 stands before id 1, which shows that the list is not sorted by id.
  std::string comments = wPart("comments",
                               "<w:comment w:id=\"3\" w:author=\"Lin\" w:initials=\"L\"><w:p>" + run(" Check") + "</w:p><w:p>" +
                                   run("this.") + "</w:p></w:comment><w:comment w:id=\"1\" w:author=\"Ada\"><w:p>" + run("ok") +
                                   "</w:p></w:comment>");
  // The body refers to comment 3 alone, yet comment 1 is expected as well: the list comes from the
  // part, not from the references. The initials are not kept.
  json doc = readJson(para(run("a") + "<w:r><w:commentReference w:id=\"3\"/></w:r>"), {{"word/comments.xml", comments}});
  EXPECT_EQ(doc["comments"], json::parse(R"([{"id":"3","author":"Lin","content":"Check\nthis."},{"id":"1","author":"Ada","content":"ok"}])"));
  // The reference becomes an inline of its own with empty content, so its position in the
  // paragraph is kept without adding text.
  EXPECT_EQ(doc["blocks"][0]["inline"][1], json::parse(R"({"content":"","commentId":"3"})"));
}

// --- protection part ---------------------------------------------------------------

struct ProtectCase {
  // Used as the test name suffix, as in the tables above.
  const char* name;
  std::string part;
  const char* want;
};

class ProtectPart : public ::testing::TestWithParam<ProtectCase> {};

TEST_P(ProtectPart, ReadsEnabledAndHash) {
  json doc = readJson("", {{"docProps/quillmere_protect.xml", GetParam().part}});
  // A missing key becomes null here, so an absent object cannot pass for one with enabled set to
  // false.
  EXPECT_EQ(doc.contains("protect") ? doc["protect"] : json(nullptr), json::parse(GetParam().want));
}

// "True" counts as true whatever its case, "no" as false, and the hash is trimmed. A default
// namespace on the root does not matter. An empty element still gives an object, with false and an
// empty hash. In the damaged case the text "12" is kept although </hsh> does not match its opening
// tag. In the last case reading stops at </qmProtect>, so the later "true" cannot override the
// "false" inside it.
INSTANTIATE_TEST_SUITE_P(
    Protection, ProtectPart,
    ::testing::Values(
        ProtectCase{"enabled_capitalised", "<?xml version=\"1.0\"?><qmProtect><enabled>True</enabled><hash> 9a3f00c1 </hash></qmProtect>",
                    R"({"enabled":true,"hash":"9a3f00c1"})"},
        ProtectCase{"disabled", "<qmProtect xmlns=\"urn:any\"><enabled>no</enabled><hash>ab</hash></qmProtect>",
                    R"({"enabled":false,"hash":"ab"})"},
        ProtectCase{"empty_part", "<qmProtect/>", R"({"enabled":false,"hash":""})"},
        ProtectCase{"not_well_formed_keeps_what_was_read", "<qmProtect><enabled>true</enabled><hash>12</hsh><x &bad;>",
                    R"({"enabled":true,"hash":"12"})"},
        ProtectCase{"after_end_ignored", "<r><qmProtect><enabled>false</enabled></qmProtect><enabled>true</enabled></r>",
                    R"({"enabled":false,"hash":""})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Differs from the empty_part case: without the part there is no protect key at all, while an
// empty part yields a disabled one.
TEST(ProtectPart, AbsentPartGivesNoProtect) { EXPECT_FALSE(readJson("").contains("protect")); }

}  // namespace
