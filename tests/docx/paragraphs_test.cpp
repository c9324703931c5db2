// Paragraphs, runs, paragraph-format keys, lists, headings and pictures.
#include <gtest/gtest.h>

#include "helpers.h"

using namespace docxtest;
using nlohmann::json;

namespace {

// A row shared by two tables. PropsTable puts the XML into the paragraph's properties and RunTable
// puts it into the run's, so what a row means depends on the suite it stands in.
struct JsonCase {
  const char* name;
  std::string xml;
  const char* want;  // JSON
};

// Used by both suites below. gtest requires names that are unique within a suite and made of
// letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<JsonCase>& info) { return info.param.name; }

// --- paragraph-format keys -------------------------------------------------

class PropsTable : public ::testing::TestWithParam<JsonCase> {};

TEST_P(PropsTable, StoresTheKeys) {
  json blocks = blocksOf(para(run("x"), GetParam().xml));
  ASSERT_EQ(blocks.size(), 1u) << blocks.dump();
  // A paragraph without stored keys has no props member at all. It is turned into null here so
  // that such a row can simply expect "null".
  json got = blocks[0].contains("props") ? blocks[0]["props"] : json(nullptr);
  EXPECT_EQ(got, json::parse(GetParam().want)) << GetParam().xml;
}

// Indents are in characters: hundredths from the Chars attributes (150 gives 1.5), which win over
// twips, or else twips divided by 240 (420 gives 1.75). An automatic line value is divided by 240,
// so 276 gives 1.15, while exact and atLeast values and the spacing before and after are divided
// by 20 to give points. A zero indent is not stored, which is why unparsable text leaves no key.
// Border sides come out as top, left, bottom, right whatever their order in the XML. Switches set
// to false are stored, not dropped.
INSTANTIATE_TEST_SUITE_P(
    Vocabulary, PropsTable,
    ::testing::Values(
        JsonCase{"first_line_chars_win", "<w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/>", R"({"firstLine":2})"},
        JsonCase{"left_twips", "<w:ind w:left=\"420\"/>", R"({"indentLeft":1.75})"},
        JsonCase{"left_chars", "<w:ind w:leftChars=\"150\" w:left=\"999\" w:right=\"480\"/>",
                 R"({"indentLeft":1.5,"indentRight":2})"},
        JsonCase{"hanging", "<w:ind w:hanging=\"360\"/>", R"({"hanging":1.5})"},
        JsonCase{"hanging_chars", "<w:ind w:hangingChars=\"100\" w:hanging=\"360\"/>", R"({"hanging":1})"},
        JsonCase{"ind_unparsable_is_zero", "<w:ind w:left=\"abc\"/>", "null"},
        JsonCase{"line_multiple", "<w:spacing w:line=\"360\"/>", R"({"lineHeight":"1.5"})"},
        JsonCase{"line_single", "<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>", R"({"lineHeight":"1"})"},
        JsonCase{"line_115", "<w:spacing w:line=\"276\"/>", R"({"lineHeight":"1.15"})"},
        JsonCase{"line_exact", "<w:spacing w:line=\"360\" w:lineRule=\"exact\"/>", R"({"lineHeight":"18pt"})"},
        JsonCase{"line_at_least", "<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/>", R"({"lineHeight":"15pt"})"},
        JsonCase{"before_after", "<w:spacing w:before=\"240\" w:after=\"120\"/>",
                 R"({"spaceBefore":12,"spaceAfter":6})"},
        JsonCase{"shading", "<w:shd w:val=\"clear\" w:fill=\"FFEE00\"/>", R"({"shading":"#FFEE00"})"},
        JsonCase{"shading_auto", "<w:shd w:fill=\"auto\"/>", "null"},
        JsonCase{"shading_from_mark_rpr", "<w:rPr><w:shd w:fill=\"#00AA00\"/><w:b/></w:rPr>",
                 R"({"shading":"#00AA00"})"},
        JsonCase{"red_bottom", "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"12\" w:color=\"c00000\"/></w:pBdr>",
                 R"({"border":"redBottom"})"},
        JsonCase{"bottom_thin", "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:color=\"C00000\"/></w:pBdr>",
                 R"({"border":"bottom"})"},
        JsonCase{"top_bottom", "<w:pBdr><w:bottom w:val=\"single\"/><w:between w:val=\"single\"/><w:top w:val=\"single\"/></w:pBdr>",
                 R"({"border":"top bottom"})"},
        JsonCase{"all_sides_order", "<w:pBdr><w:right w:val=\"nil\"/><w:bottom/><w:left/><w:top/></w:pBdr>",
                 R"({"border":"top left bottom right"})"},
        JsonCase{"border_none", "<w:pBdr><w:top w:val=\"none\"/><w:bottom w:val=\"NONE\"/></w:pBdr>", "null"},
        JsonCase{"keep_next_false", "<w:keepNext w:val=\"0\"/>", R"({"keepWithNext":false})"},
        JsonCase{"keep_lines", "<w:keepLines/>", R"({"keepLines":true})"},
        JsonCase{"outline_level", "<w:outlineLvl w:val=\"0\"/>", R"({"outlineLevel":1})"},
        JsonCase{"page_break_before_false", "<w:pageBreakBefore w:val=\"false\"/>", R"({"pageBreakBefore":false})"}),
    caseName);

// --- run flags -------------------------------------------------------------

class RunTable : public ::testing::TestWithParam<JsonCase> {};

TEST_P(RunTable, SetsTheFlags) {
  json blocks = blocksOf(para(run("x", GetParam().xml)));
  json want = json::parse(GetParam().want);
  // The rows list flags only, and the text is added here. The whole object is compared, so a flag
  // the reader sets without cause fails the row too.
  want["content"] = "x";
  EXPECT_EQ(blocks[0]["inline"][0], want) << GetParam().xml;
}

// Sizes are half points, so 21 gives 10.5. The plain size wins over the complex-script one in
// either order, and a size of zero sets nothing. Of the font slots eastAsia comes first, then
// hAnsi, then ascii. Values are matched without regard to case, and the highlight name also
// without the blanks around it. Underline counts as on unless its value is none, 0 or false, so a
// missing value means on.
INSTANTIATE_TEST_SUITE_P(
    Flags, RunTable,
    ::testing::Values(
        JsonCase{"plain", "", "{}"},
        JsonCase{"bold", "<w:b/>", R"({"bold":true})"},
        JsonCase{"bold_false", "<w:b w:val=\"false\"/>", "{}"},
        JsonCase{"bold_on", "<w:b w:val=\"ON\"/>", R"({"bold":true})"},
        JsonCase{"italic_zero", "<w:i w:val=\"0\"/>", "{}"},
        JsonCase{"strike", "<w:strike w:val=\"1\"/>", R"({"strike":true})"},
        JsonCase{"underline_single", "<w:u w:val=\"single\"/>", R"({"under":true})"},
        JsonCase{"underline_no_value", "<w:u/>", R"({"under":true})"},
        JsonCase{"underline_none", "<w:u w:val=\"none\"/>", "{}"},
        JsonCase{"underline_zero", "<w:u w:val=\"0\"/>", "{}"},
        JsonCase{"underline_false", "<w:u w:val=\"false\"/>", "{}"},
        JsonCase{"size", "<w:sz w:val=\"24\"/>", R"({"fontSize":12})"},
        JsonCase{"size_cs_alone", "<w:szCs w:val=\"21\"/>", R"({"fontSize":10.5})"},
        JsonCase{"size_wins_over_cs_after", "<w:sz w:val=\"24\"/><w:szCs w:val=\"40\"/>", R"({"fontSize":12})"},
        JsonCase{"size_wins_over_cs_before", "<w:szCs w:val=\"40\"/><w:sz w:val=\"24\"/>", R"({"fontSize":12})"},
        JsonCase{"size_zero_ignored", "<w:sz w:val=\"0\"/>", "{}"},
        JsonCase{"color", "<w:color w:val=\"1F4E79\"/>", R"({"color":"#1F4E79"})"},
        JsonCase{"color_hash_kept", "<w:color w:val=\"#ABCDEF\"/>", R"({"color":"#ABCDEF"})"},
        JsonCase{"color_auto", "<w:color w:val=\"AUTO\"/>", "{}"},
        JsonCase{"font_east_asia_wins", "<w:rFonts w:ascii=\"Arial\" w:eastAsia=\"SimSun\"/>", R"({"font":"SimSun"})"},
        JsonCase{"font_ascii", "<w:rFonts w:ascii=\"Arial\"/>", R"({"font":"Arial"})"},
        JsonCase{"font_hansi_first", "<w:rFonts w:hAnsi=\"Calibri\" w:ascii=\"Arial\"/>", R"({"font":"Calibri"})"},
        JsonCase{"highlight", "<w:highlight w:val=\"darkYellow\"/>", R"({"highlight":"#808000"})"},
        JsonCase{"highlight_grey", "<w:highlight w:val=\" lightGrey \"/>", R"({"highlight":"#D3D3D3"})"},
        JsonCase{"highlight_none", "<w:highlight w:val=\"none\"/>", "{}"},
        JsonCase{"superscript", "<w:vertAlign w:val=\"superscript\"/>", R"({"superscript":true})"},
        JsonCase{"subscript", "<w:vertAlign w:val=\"Subscript\"/>", R"({"subscript":true})"},
        JsonCase{"mark_rpr_not_a_run", "<w:bCs/><w:iCs/>", "{}"}),
    caseName);

// The rPr inside pPr formats the paragraph mark and not the text. The run must not inherit bold or
// size 20 from it, although the shading row above shows that a fill found there does reach the
// paragraph.
TEST(Runs, ParagraphMarkFormattingSetsNoRunFlags) {
  json blocks = blocksOf(para(run("x"), "<w:rPr><w:b/><w:sz w:val=\"40\"/></w:rPr>"));
  EXPECT_EQ(blocks[0]["inline"][0], json::parse(R"({"content":"x"})"));
}

TEST(Runs, CommentReferenceAloneAndEmptyRuns) {
  // A comment reference has no text but still needs an inline to carry its id, so it gets one with
  // empty content. The last run holds formatting alone and leaves nothing behind.
  json blocks = blocksOf(para("<w:r><w:t>a</w:t></w:r><w:r><w:commentReference w:id=\"7\"/></w:r><w:r><w:rPr><w:b/></w:rPr></w:r>"));
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"a"},{"content":"","commentId":"7"}])"));
}

TEST(Runs, TabsAndLineBreaksAreKept) {
  // Line, column and carriage-return breaks all become a newline, and the pieces stay in one
  // inline. The w:tab inside w:tabs defines a tab stop; if it were read like the one in the run, a
  // stray tab would appear in the text.
  json blocks = blocksOf(para("<w:r><w:t>one</w:t><w:tab/><w:t>two</w:t><w:br/><w:t>three</w:t>"
                              "<w:br w:type=\"textWrapping\"/><w:t>four</w:t><w:cr/><w:t>five</w:t>"
                              "<w:br w:type=\"column\"/><w:t>six</w:t></w:r>",
                              "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>"));
  EXPECT_EQ(blocks[0]["inline"][0]["content"], "one\ttwo\nthree\nfour\nfive\nsix");
}

// Hyperlinks are transparent; insertions and deletions are tracked changes
// by their authors (a deleted or inserted paragraph mark is not a change of
// text); field instructions and symbols add nothing.
TEST(Runs, TransparentWrappersRevisionsAndIgnoredText) {
  // The deletion has no author, so its entries carry no author key. Its second run uses w:t where
  // w:delText is usual, and still counts as deleted because the wrapper decides. The insertion
  // inside the paragraph's own rPr concerns the mark and must not turn the other runs into
  // changes.
  json blocks = blocksOf(para(
      "<w:hyperlink r:id=\"rId9\">" + run("link") + "</w:hyperlink><w:ins w:id=\"1\" w:author=\"Ann\">" +
          run(" new", "<w:b/>") +
          "</w:ins><w:del w:id=\"2\"><w:r><w:delText>gone</w:delText></w:r><w:r><w:t>stray</w:t></w:r></w:del>"
          "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
          "<w:r><w:lastRenderedPageBreak/><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/></w:r>" + run("end"),
      "<w:rPr><w:ins w:id=\"3\" w:author=\"Ann\"/></w:rPr>"));
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"link"},
      {"type":"track","track":"insert","author":"Ann","content":" new","bold":true},
      {"type":"track","track":"delete","content":"gone"},{"type":"track","track":"delete","content":"stray"},
      {"content":"end"}])"));
}

// A link's target is its relationship's address, a bookmark in the document
// (w:anchor, read as "#name"), or both; a link without a target is its runs.
// Pictures and note marks stay outside links: the link goes on after them.
TEST(Runs, HyperlinksKeepTheirTargets) {
  // Only rId9 and rId10 are defined here. The body also uses rIdGone, which covers a link whose
  // relationship does not exist. The &amp; in the first target must come back as a plain
  // ampersand.
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId9\" Type=\"hyperlink\" Target=\"https://example.com/a?x=1&amp;y=2\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId10\" Type=\"hyperlink\" Target=\"file:///tmp/local.txt\" TargetMode=\"External\"/>"
      "</Relationships>";
  std::string notes = wPart("footnotes", "<w:footnote w:id=\"1\"><w:p>" + run("note") + "</w:p></w:footnote>");
  // The last link holds a run, a note mark and an inserted run. It comes back as two links to the
  // same address with the note between them, and the insertion sits inside the second one. Where a
  // link has both a relationship and an anchor, the anchor is appended after "#".
  json blocks = blocksOf(
      para(run("see ") + "<w:hyperlink r:id=\"rId9\">" + run("site", "<w:b/>") + run(" page") + "</w:hyperlink>" +
           "<w:hyperlink w:anchor=\"sec\">" + run("there") + "</w:hyperlink>" +
           "<w:hyperlink r:id=\"rId9\" w:anchor=\"top\">" + run("both") + "</w:hyperlink>" +
           "<w:hyperlink r:id=\"rIdGone\">" + run("plain") + "</w:hyperlink>" +
           "<w:hyperlink r:id=\"rId10\">" + run("file") + "</w:hyperlink>" +
           "<w:hyperlink w:anchor=\"x\">" + run("a") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" +
           "<w:ins w:id=\"4\" w:author=\"Ann\">" + run("b") + "</w:ins></w:hyperlink>" + run(" end")),
      {{"word/_rels/document.xml.rels", rels}, {"word/footnotes.xml", notes}});
  // The one body paragraph gives the first block. The package also has a footnotes part, and the
  // second block is counted here without a look at its content.
  ASSERT_EQ(blocks.size(), 2u) << blocks.dump();
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"see "},
      {"url":"https://example.com/a?x=1&y=2","text":[{"content":"site","bold":true},{"content":" page"}]},
      {"url":"#sec","text":[{"content":"there"}]},
      {"url":"https://example.com/a?x=1&y=2#top","text":[{"content":"both"}]},
      {"content":"plain"},
      {"url":"file:///tmp/local.txt","text":[{"content":"file"}]},
      {"url":"#x","text":[{"content":"a"}]},{"type":"footnote","num":1,"content":"note"},
      {"url":"#x","text":[{"type":"track","track":"insert","author":"Ann","content":"b"}]},
      {"content":" end"}])"));
}

// --- paragraphs, page breaks, headings -------------------------------------

TEST(Paragraphs, StyleAlignAndEmptyParagraph) {
  json blocks = blocksOf(para(run("a"), "<w:pStyle w:val=\"ListParagraph\"/><w:jc w:val=\"both\"/>") + "<w:p/>");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["style"], "ListParagraph");
  EXPECT_EQ(blocks[0]["align"], "both");
  // An empty paragraph is kept, since it takes up a line in the document. Its inline is null and
  // not an empty array, so code that walks inlines has to test for that.
  EXPECT_EQ(blocks[1], json::parse(R"({"inline":null})"));
}

// The property gives a break block before the paragraph, and the break inside the run gives one
// after it. The paragraph is not cut at the place of the inner break: "a" and "b" stay together.
// The break type is matched without regard to case.
TEST(Paragraphs, PageBreaksBeforeAndAfter) {
  json blocks = blocksOf(para(run("a") + "<w:r><w:br w:type=\"PAGE\"/></w:r>" + run("b"), "<w:pageBreakBefore/>"));
  ASSERT_EQ(blocks.size(), 3u) << blocks.dump();
  // A page break block is recognised by this one key; it has neither inline nor type.
  EXPECT_EQ(blocks[0], json::parse(R"({"restart":false})"));
  EXPECT_EQ(blocks[1]["inline"], json::parse(R"([{"content":"a"},{"content":"b"}])"));
  EXPECT_EQ(blocks[1]["props"]["pageBreakBefore"], true);
  EXPECT_EQ(blocks[2], json::parse(R"({"restart":false})"));
}

// A row of the heading table: a style id as a paragraph names it, and the level the reader must
// derive from it.
struct HeadingCase {
  const char* styleId;
  int level;  // 0: a paragraph
};

class HeadingIds : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(HeadingIds, LevelFromTheStyle) {
  // The names, not the ids, make these styles headings: case and the space before the digit do not
  // matter, but "heading 10" lies outside 1 to 9. No style is defined for the ids Heading1 or
  // heading3, so those rows depend on the id alone.
  const std::string styles = wPart(
      "styles",
      "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"Heading 2\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"a3\"><w:name w:val=\"HEADING3\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"a4\"><w:name w:val=\"heading 10\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/></w:style>");
  json blocks = blocksOf(para(run("h"), std::string("<w:pStyle w:val=\"") + GetParam().styleId + "\"/>"),
                         {{"word/styles.xml", styles}});
  // A paragraph that is no heading has no level member, so the test is for its absence and not for
  // a zero.
  if (GetParam().level == 0) {
    EXPECT_FALSE(blocks[0].contains("level")) << blocks.dump();
  } else {
    EXPECT_EQ(blocks[0]["level"], GetParam().level) << blocks.dump();
    // A heading keeps the id of its style beside the level, so which of several styles was used is
    // not lost.
    EXPECT_EQ(blocks[0]["style"], GetParam().styleId);
  }
}

// An id without a matching definition counts only when it is the word heading directly followed by
// one digit from 1 to 9, so "Heading 1" with a space and "Heading10" give a paragraph. The ids 1,
// 2 and a3 get their level from the style's name.
INSTANTIATE_TEST_SUITE_P(Styles, HeadingIds,
                         ::testing::Values(HeadingCase{"Heading1", 1}, HeadingCase{"heading3", 3},
                                           HeadingCase{"Heading9", 9}, HeadingCase{"Heading 1", 0},
                                           HeadingCase{"Heading10", 0}, HeadingCase{"Title", 0},
                                           HeadingCase{"1", 1}, HeadingCase{"2", 2}, HeadingCase{"a3", 3},
                                           HeadingCase{"a4", 0}, HeadingCase{"unknown", 0}));

// --- lists -----------------------------------------------------------------

std::string numbering() {
  // Instances 1 and 4 share definition 0, which lets a case tell a change of instance from a
  // change of definition. Instance 2 is a bullet list whose override says decimal, instance 3 has
  // the format none on a level without an ilvl, and instance 5 has bullets whose text is a blank.
  // No level carries an indent, and definition 0 ends at level 1, so deeper levels and instance 9
  // are undefined.
  return wPart("numbering",
               "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
               "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
               "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
               "<w:abstractNum w:abstractNumId=\"2\"><w:lvl><w:numFmt w:val=\"none\"/></w:lvl></w:abstractNum>"
               "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
               "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/>"
               "<w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:lvlOverride></w:num>"
               "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num>"
               "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"0\"/></w:num>"
               "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\" \"/></w:lvl>"
               "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\" \"/></w:lvl></w:abstractNum>"
               "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"3\"/></w:num>");
}

// An ilvl of 0 is the outermost level. A numId of 0 switches numbering off, and off() below relies
// on that.
std::string numPr(int numId, int ilvl = 0) {
  return "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + std::to_string(numId) +
         "\"/></w:numPr>";
}
// The usual list item: one run of text and a reference to its instance and level.
std::string item(const std::string& text, int numId, int ilvl = 0) { return para(run(text), numPr(numId, ilvl)); }
// A paragraph that continues an item without a number: the list paragraph
// style alone, or numbering switched off (numId 0), with an indent or none.
std::string more(const std::string& text, const std::string& pPr) { return para(run(text), pPr); }
const std::string kListStyle = "<w:pStyle w:val=\"ListParagraph\"/>";
std::string off(int left = -1) {
  // A negative left writes no w:ind at all, which leaves the reader without an indent to choose
  // the item by. That differs from an explicit indent of 0.
  return numPr(0) + (left < 0 ? "" : "<w:ind w:left=\"" + std::to_string(left) + "\" w:hanging=\"0\"/>");
}

// A compact picture of the blocks: "L+ a b" an ordered list of a and b,
// "L- a" an unordered one, "P x" a paragraph, "H x" a heading, "T" a table.
// An item's further blocks follow its text: "(L- c)" a nested list, "/x" a
// paragraph, "/M" a formula.
std::string shape(const json& blocks);

std::string textOf(const json& b) {
  std::string s;
  // The inline of an empty paragraph is null and that of a formula block is a boolean, so only
  // arrays are walked. Inlines without content, such as pictures and links, add nothing.
  if (b.contains("inline") && b["inline"].is_array())
    for (const auto& i : b["inline"]) s += i.value("content", "");
  return s;
}

// Prints one list and calls itself for nested ones. A nested list is a further block of the item
// it hangs under, not an item of its own.
std::string listShape(const json& b) {
  std::string out = b["ordered"].get<bool>() ? "L+" : "L-";
  for (const auto& it : b["items"]) {
    // An item is an array of blocks. Its first block is the item's own paragraph, so the loop
    // below starts at 1.
    out += " " + textOf(it[0]);
    for (size_t k = 1; k < it.size(); ++k)
      out += it[k].contains("items") ? "(" + listShape(it[k]) + ")" : it[k].contains("formula") ? "/M" : "/" + textOf(it[k]);
  }
  return out;
}

// Top-level blocks are joined with " | ", so two lists side by side stay apart from one longer
// list. A block that is no list, heading or table prints as P with whatever text it has.
std::string shape(const json& blocks) {
  std::string out;
  for (const auto& b : blocks) {
    if (!out.empty()) out += " | ";
    if (b.contains("items")) out += listShape(b);
    else if (b.contains("level")) out += "H " + textOf(b);
    else if (b.contains("rows")) out += "T";
    else out += "P " + textOf(b);
  }
  return out;
}

// Serves both list tables. In the first, want is a picture made by shape; in the second, it is the
// row of first numbers made by starts.
struct ListCase {
  const char* name;
  std::string body;
  const char* want;
};

class ListGrouping : public ::testing::TestWithParam<ListCase> {};

// The numbering part is the same for every row, so the rows differ only in their bodies.
TEST_P(ListGrouping, GroupsConsecutiveItems) {
  EXPECT_EQ(shape(blocksOf(GetParam().body, {{"word/numbering.xml", numbering()}})), GetParam().want);
}

// A jump from level 0 to level 3 opens one nested list and not three, and a later item at level 1
// opens another beside it under the same item. Definition 0 has no level 3, so that list is
// unordered. The definitions give no indents, so an unnumbered paragraph at 720 twips goes to the
// outer item and one at 1440 to the inner. A paragraph without list style, a heading or a table
// ends the lists at all levels, and a list style after a table finds no item to continue.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListGrouping,
    ::testing::Values(
        ListCase{"three_decimal", item("a", 1) + item("b", 1) + item("c", 1), "L+ a b c"},
        ListCase{"deeper_level_nests", item("a", 1) + item("b", 1, 1) + item("c", 1), "L+ a(L+ b) c"},
        ListCase{"three_levels", item("a", 1) + item("b", 1, 1) + item("c", 1, 2) + item("d", 1, 1) + item("e", 1),
                 "L+ a(L+ b(L- c) d) e"},
        ListCase{"another_instance_nests_too", item("a", 2) + item("b", 1, 1) + item("c", 2), "L- a(L+ b) c"},
        ListCase{"a_level_jump_nests_once", item("a", 1) + item("b", 1, 3) + item("c", 1, 1) + item("d", 1),
                 "L+ a(L- b)(L+ c) d"},
        ListCase{"starting_deep_is_the_top", item("a", 1, 1) + item("b", 1), "L+ a | L+ b"},
        ListCase{"list_style_continues", item("a", 2) + more("m", kListStyle) + more("n", kListStyle) + item("b", 2),
                 "L- a/m/n b"},
        ListCase{"numbering_off_continues", item("a", 1) + more("m", off()), "L+ a/m"},
        ListCase{"indent_picks_the_outer_item", item("a", 1) + item("b", 1, 1) + more("m", off(720)) + item("c", 1),
                 "L+ a(L+ b)/m c"},
        ListCase{"indent_picks_the_inner_item", item("a", 1) + item("b", 1, 1) + more("m", off(1440)),
                 "L+ a(L+ b/m)"},
        ListCase{"a_blank_level_of_another_instance_continues",
                 item("a", 1) + item("b", 1, 1) + more("m", numPr(5, 1)) + more("n", numPr(5, 0)), "L+ a(L+ b/m)/n"},
        ListCase{"a_blank_level_alone_is_an_item", more("m", numPr(5)) + item("a", 1), "L- m | L+ a"},
        ListCase{"no_number_items_of_one_instance_stay_items", item("a", 3) + item("b", 3), "L- a b"},
        ListCase{"list_style_without_a_list_is_a_paragraph", more("m", kListStyle) + item("a", 2), "P m | L- a"},
        ListCase{"an_item_keeps_its_formula",
                 para(run("a") + "<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>" + run("b"), numPr(1)) + item("c", 1),
                 "L+ a/M/b c"},
        ListCase{"other_num_id_splits", item("a", 1) + item("b", 4), "L+ a | L+ b"},
        ListCase{"bullet_override_ignored", item("a", 2) + item("b", 2), "L- a b"},
        ListCase{"format_none_unordered", item("a", 3), "L- a"},
        ListCase{"missing_definition_is_bullet", item("a", 9), "L- a"},
        ListCase{"num_id_zero_not_a_list", item("a", 0), "P a"},
        ListCase{"heading_splits", item("a", 1) + para(run("h"), "<w:pStyle w:val=\"Heading1\"/>") + item("b", 1),
                 "L+ a | H h | L+ b"},
        ListCase{"heading_in_list_is_not_an_item",
                 para(run("h"), "<w:pStyle w:val=\"Heading2\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr>"),
                 "H h"},
        ListCase{"table_splits", item("a", 1) + "<w:tbl><w:tr><w:tc>" + para(run("c")) + "</w:tc></w:tr></w:tbl>" +
                                     item("b", 1),
                 "L+ a | T | L+ b"},
        ListCase{"paragraph_splits", item("a", 2) + para(run("p")) + item("b", 2), "L- a | P p | L- b"},
        ListCase{"table_ends_every_level", item("a", 1) + item("b", 1, 1) + "<w:tbl><w:tr><w:tc>" + para(run("c")) +
                                               "</w:tc></w:tr></w:tbl>" + more("m", kListStyle),
                 "L+ a(L+ b) | T | P m"},
        ListCase{"sdt_content_read_in_order",
                 "<w:sdt><w:sdtContent>" + item("a", 1) + item("b", 1) + "</w:sdtContent></w:sdt>" + para(run("z")),
                 "L+ a b | P z"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each list's first number as the reader gives it ("-" for none set): what
// Word shows, counted per numbering definition and level.
// Nested lists follow the list they stand in.
std::string starts(const json& blocks) {
  // Collects the numbers from the outside in: a list's own number comes first, then those of the
  // lists inside its items, from left to right.
  std::string out;
  for (const auto& b : blocks) {
    if (!b.contains("items")) continue;
    if (!out.empty()) out += " ";
    out += b.contains("start") ? std::to_string(b["start"].get<int>()) : "-";
    for (const auto& it : b["items"]) {
      // An item is an array of blocks like the document's own, so the same function reads it. An
      // empty answer means the item holds no list, and then no space is added.
      std::string inner = starts(it);
      if (!inner.empty()) out += " " + inner;
    }
  }
  return out;
}

std::string countedNumbering() {
  // Instances 1, 4, 5 and 6 share definition 0 and so can share a count. Instance 5 restarts level
  // 0 at 1, instance 6 starts level 1 at 4, and definition 2 itself starts at 3. Level 1 of
  // definition 0 gives no start.
  return wPart("numbering",
               "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/></w:lvl>"
               "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
               "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
               "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
               "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
               "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
               "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num>"
               "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"0\"/></w:num>"
               "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/>"
               "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>"
               "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"0\"/>"
               "<w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"4\"/></w:lvlOverride></w:num>");
}

class ListStarts : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListStarts, NumberAsWordCounts) {
  EXPECT_EQ(starts(blocksOf(GetParam().body, {{"word/numbering.xml", countedNumbering()}})), GetParam().want);
}

// Three items, a paragraph and two more items give "- 4": the first list begins at 1 and sets no
// start, and the second goes on after 3. A start override applies only to the instance's first
// item: c restarts at 1, and d, of the same instance, goes on with 2. A new item at level 0 resets
// the deeper count, so the second nested list starts afresh. Bullet lists have no start even where
// they continue.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListStarts,
    ::testing::Values(
        ListCase{"continues_after_a_paragraph",
                 item("a", 1) + item("b", 1) + item("c", 1) + para(run("p")) + item("d", 1) + item("e", 1), "- 4"},
        ListCase{"continues_after_a_heading_and_a_table",
                 item("a", 1) + para(run("h"), "<w:pStyle w:val=\"Heading1\"/>") + item("b", 1) +
                     "<w:tbl><w:tr><w:tc>" + para(run("c")) + "</w:tc></w:tr></w:tbl>" + item("c", 1),
                 "- 2 3"},
        ListCase{"another_instance_of_the_definition_continues", item("a", 1) + para(run("p")) + item("b", 4), "- 2"},
        ListCase{"a_start_override_restarts",
                 item("a", 1) + item("b", 1) + para(run("p")) + item("c", 5) + para(run("p")) + item("d", 5), "- - 2"},
        ListCase{"a_higher_level_item_restarts_the_deeper_levels",
                 item("a", 1) + item("b", 1, 1) + item("c", 1, 1) + item("d", 1) + item("e", 1, 1), "- - -"},
        ListCase{"a_nested_list_starts_where_its_override_says", item("a", 1) + item("b", 6, 1) + item("c", 6, 1), "- 4"},
        ListCase{"the_definition_start_counts", item("a", 3) + para(run("p")) + item("b", 3), "3 4"},
        ListCase{"bullets_never_carry_a_start", item("a", 2) + para(run("p")) + item("b", 2), "- -"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lists, OnlyDocumentXmlMakesUnorderedLists) {
  // The package has no numbering part, so instance 1 cannot be looked up. The items still form one
  // list, but an unordered one.
  json doc = readJson(item("a", 1) + item("b", 1));
  EXPECT_EQ(shape(doc["blocks"]), "L- a b");
  // The title is present and empty even when the package has no properties part, while comments
  // and raw are left out altogether.
  EXPECT_EQ(doc["meta"], json::parse(R"({"title":""})"));
  EXPECT_FALSE(doc.contains("comments"));
  EXPECT_FALSE(doc.contains("raw")) << "an empty raw map is left out";
}

// A paragraph that continues an item loses the indent that is its level's
// own (the list gives it again) and keeps any other.
TEST(Lists, ContinuationKeepsOnlyAnIndentOfItsOwn) {
  // No indents are defined here, so level 1 counts as 1440 twips. The paragraph m has exactly that
  // and loses it, while n, at 1500, belongs to the same level but keeps its own value.
  json blocks = blocksOf(item("a", 1) + item("b", 1, 1) + more("m", off(1440)) + more("n", off(1500)),
                         {{"word/numbering.xml", numbering()}});
  ASSERT_EQ(blocks.size(), 1u) << blocks.dump();
  // The path goes from the outer list to item a, from there to its second block, the nested list,
  // and then to item b, which holds its own paragraph followed by m and n.
  const json& inner = blocks[0]["items"][0][1]["items"][0];
  ASSERT_EQ(inner.size(), 3u) << inner.dump();
  EXPECT_EQ(inner[1], json::parse(R"({"inline":[{"content":"m"}]})"));
  // 1500 twips divided by 240 is 6.25 characters. The hanging value of 0 leaves no key.
  EXPECT_EQ(inner[2], json::parse(R"({"inline":[{"content":"n"}],"props":{"indentLeft":6.25}})"));
}

// The levels' indents come from the numbering definitions.
TEST(Lists, ContinuationFindsItsLevelByTheDefinitionsIndents) {
  // Level 1 gives its indent as w:start, the other name for w:left, and both must be understood.
  // The indents of 360 and 1080 also differ from the 720 and 1440 that apply where nothing is
  // defined.
  std::string defs = wPart("numbering",
                           "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
                           "<w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/></w:pPr></w:lvl>"
                           "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/><w:pPr><w:ind w:start=\"1080\"/></w:pPr></w:lvl>"
                           "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
  // The 360 of m matches level 0, so m joins item a and closes the nested list. Item c then has to
  // open a second nested list under a, and the 1080 of n keeps n inside it.
  EXPECT_EQ(shape(blocksOf(item("a", 1) + item("b", 1, 1) + more("m", off(360)) + item("c", 1, 1) + more("n", off(1080)),
                           {{"word/numbering.xml", defs}})),
            "L+ a(L+ b)/m(L+ c/n)");
}

// --- pictures --------------------------------------------------------------

std::string drawing(const std::string& rid, const std::string& extent) {
  // The blip names its picture by relationship id only, so a test must also supply the
  // relationships and the media part. The extent is passed as XML and may be empty, for a picture
  // without a size.
  return "<w:r><w:drawing><wp:inline>" + extent +
         "<a:graphic><a:graphicData><a:blip r:embed=\"" + rid + "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

TEST(Pictures, ResolveTargetsAndSizes) {
  // Targets are resolved from the folder of the main part: "../" climbs to the package root, a
  // leading slash starts there, and "./" is dropped wherever it occurs. The target of rId4 is not
  // in the package.
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"image\" Target=\"media/image1.jpeg\"/>"
      "<Relationship Id=\"rId2\" Type=\"image\" Target=\"../media/a.png\"/>"
      "<Relationship Id=\"rId3\" Type=\"image\" Target=\"/word/media/b.gif\"/>"
      "<Relationship Id=\"rId4\" Type=\"image\" Target=\"media/missing.png\"/>"
      "<Relationship Id=\"rId5\" Type=\"image\" Target=\"./media/./c.emf\"/></Relationships>";
  // Sizes are in EMU, 9525 to a pixel: 952500 by 476250 gives 100 by 50. The last paragraph uses
  // rId99, which has no relationship at all.
  std::string body = para(run("before") + drawing("rId1", "<wp:extent cx=\"952500\" cy=\"476250\"/>") + run("after")) +
                     para(drawing("rId2", "<wp:extent cx=\"100\" cy=\"-5\"/>")) + para(drawing("rId3", "")) +
                     para(drawing("rId4", "")) + para(drawing("rId5", "")) + para(drawing("rId99", ""));
  // The contents are three plain letters, not real images, so the pictures must pass through
  // unread and their type must come from the file extension.
  json blocks = blocksOf(body, {{"word/_rels/document.xml.rels", rels},
                                {"word/media/image1.jpeg", "JPG"},
                                {"media/a.png", "PNG"},
                                {"word/media/b.gif", "GIF"},
                                {"word/media/c.emf", "EMF"}});
  ASSERT_EQ(blocks.size(), 6u);
  // The picture divides the text around it and keeps its place between the two runs. SlBH is the
  // Base64 form of the letters JPG.
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"before"},
      {"src":"data:image/jpeg;base64,SlBH","width":100,"height":50},{"content":"after"}])"));
  // 100 EMU is about 0.0105 pixels and is rounded to two decimals. The negative height is left out
  // instead of being stored as zero or below.
  EXPECT_EQ(blocks[1]["inline"], json::parse(R"([{"src":"data:image/png;base64,UE5H","width":0.01}])"));
  EXPECT_EQ(blocks[2]["inline"], json::parse(R"([{"src":"data:image/gif;base64,R0lG"}])"));
  // A picture whose part does not exist is dropped, but its paragraph stays and has a null inline.
  // The sixth paragraph, with an unknown id, ends the same way.
  EXPECT_EQ(blocks[3]["inline"], nullptr);
  // The emf extension is given no image type, so the generic binary type is used and the data is
  // kept.
  EXPECT_EQ(blocks[4]["inline"], json::parse(R"([{"src":"data:application/octet-stream;base64,RU1G"}])"));
  EXPECT_EQ(blocks[5]["inline"], nullptr);
}

TEST(Pictures, LegacyPicturesAreDropped) {
  // The text box holds a complete paragraph inside a run of another paragraph. Its end tag must
  // not close the outer one, or "b" would land in a second block, and its text must not leak out.
  json blocks = blocksOf(para(run("a") + "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + para(run("inside")) +
                              "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>" + run("b")));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]["inline"], json::parse(R"([{"content":"a"},{"content":"b"}])"));
}

// --- formulas in paragraphs ------------------------------------------------

// A formula inside a line splits the paragraph there: the text before it,
// the formula (inline), the text after it, in source order; a display
// formula (m:oMathPara) is not inline.
TEST(Formulas, EachFormulaKeepsItsPlaceInTheLine) {
  std::string math = "<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath><m:oMath><m:r><m:t>y</m:t></m:r></m:oMath>";
  // The formula exists in the XML but converts to an empty string, since its only text is a blank.
  std::string blank = "<m:oMath><m:r><m:t> </m:t></m:r></m:oMath>";
  std::string display = "<m:oMathPara><m:oMath><m:r><m:t>a</m:t></m:r></m:oMath></m:oMathPara>";
  // The last paragraph puts a display formula, a blank one, two inline ones and a page break side
  // by side, so it checks both the order and that the break comes after all the formulas.
  json blocks = blocksOf(para(run("text") + math + run(" more"), "<w:pStyle w:val=\"Heading2\"/>") +
                         para(math) + para(blank) + para(display + blank + math + "<w:r><w:br w:type=\"page\"/></w:r>"));
  // The first paragraph gives four blocks, the second two, the third one and the fourth four:
  // three formulas and the break.
  ASSERT_EQ(blocks.size(), 11u) << blocks.dump();
  // A paragraph split by a formula keeps its heading style on each text piece but gets no level,
  // so it does not come back as a heading.
  EXPECT_EQ(blocks[0], json::parse(R"({"inline":[{"content":"text"}],"style":"Heading2"})"));
  EXPECT_EQ(blocks[1], json::parse(R"({"formula":"x","inline":true})"));
  EXPECT_EQ(blocks[2], json::parse(R"({"formula":"y","inline":true})"));
  EXPECT_EQ(blocks[3], json::parse(R"({"inline":[{"content":" more"}],"style":"Heading2"})"));
  EXPECT_EQ(blocks[4], json::parse(R"({"formula":"x","inline":true})"));
  EXPECT_EQ(blocks[5], json::parse(R"({"formula":"y","inline":true})"));
  EXPECT_EQ(blocks[6], json::parse(R"({"inline":null})"));  // a blank formula is no formula
  EXPECT_EQ(blocks[7], json::parse(R"({"formula":"a"})"));   // the empty one is skipped, the order kept
  EXPECT_EQ(blocks[8], json::parse(R"({"formula":"x","inline":true})"));
  EXPECT_EQ(blocks[9], json::parse(R"({"formula":"y","inline":true})"));
  EXPECT_EQ(blocks[10], json::parse(R"({"restart":false})"));
}

// The page break before stays with the first piece, the revision of the
// paragraph mark with the last; text of blanks alone between two formulas
// makes no paragraph.
TEST(Formulas, PiecesShareTheParagraphFormat) {
  std::string x = "<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>";
  // The blank run between the two formulas would be a third text piece; it is dropped, so the
  // formulas follow each other directly. That leaves five blocks: the break, "a", x, x and "b".
  json blocks = blocksOf(para(run("a") + x + run(" ") + x + run("b"),
                              "<w:jc w:val=\"center\"/><w:pageBreakBefore/><w:rPr><w:ins w:id=\"1\" w:author=\"Ann\"/></w:rPr>"));
  ASSERT_EQ(blocks.size(), 5u) << blocks.dump();
  EXPECT_EQ(blocks[0], json::parse(R"({"restart":false})"));
  // Alignment is repeated on each text piece. The break property stays on the first one alone,
  // since on "b" it would ask for another new page in the middle of the line.
  EXPECT_EQ(blocks[1], json::parse(R"({"inline":[{"content":"a"}],"align":"center","props":{"pageBreakBefore":true}})"));
  EXPECT_EQ(blocks[2]["formula"], "x");
  EXPECT_EQ(blocks[3]["formula"], "x");
  // The mark stands at the end of the paragraph, so its insertion belongs to the last piece. It is
  // stored in the props and does not make "b" itself an inserted text.
  EXPECT_EQ(blocks[4], json::parse(R"({"inline":[{"content":"b"}],"align":"center",
      "props":{"trackMark":"insert","trackMarkAuthor":"Ann"}})"));
}

TEST(Formulas, TwoFormulasOfASentenceStayTwo) {
  // The flow satisfies v = Q/A and E = mc^2.
  std::string v = "<m:oMath><m:r><m:t>v=</m:t></m:r><m:f><m:num><m:r><m:t>Q</m:t></m:r></m:num>"
                  "<m:den><m:r><m:t>A</m:t></m:r></m:den></m:f></m:oMath>";
  std::string e = "<m:oMath><m:r><m:t>E=m</m:t></m:r><m:sSup><m:e><m:r><m:t>c</m:t></m:r></m:e>"
                  "<m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSup></m:oMath>";
  // The blanks around the formulas belong to the text pieces and must survive, or the words would
  // run into the formulas when the line is put together again.
  json blocks = blocksOf(para(run("The flow satisfies ") + v + run(" and ") + e + run(".")));
  ASSERT_EQ(blocks.size(), 5u) << blocks.dump();
  EXPECT_EQ(blocks[0]["inline"][0]["content"], "The flow satisfies ");
  // The raw string still passes through the JSON parser, so two backslashes here stand for one in
  // the formula.
  EXPECT_EQ(blocks[1], json::parse(R"({"formula":"v=\\frac{Q}{A}","inline":true})"));
  EXPECT_EQ(blocks[2]["inline"][0]["content"], " and ");
  EXPECT_EQ(blocks[3], json::parse(R"({"formula":"E=mc^{2}","inline":true})"));
  EXPECT_EQ(blocks[4]["inline"][0]["content"], ".");
}

// --- namespaces ------------------------------------------------------------

TEST(Namespaces, StrictPackageReadsLikeTransitional) {
  // Only the w namespace is changed to the strict one. The table is there to show that nested
  // elements are recognised by it as well as the body's own paragraphs.
  auto res = read({{"word/document.xml",
                    documentXml(para(run("strict")) + "<w:tbl><w:tr><w:tc>" + para(run("c")) + "</w:tc></w:tr></w:tbl>",
                                "http://purl.oclc.org/ooxml/wordprocessingml/main")}});
  json blocks = json::parse(quillmere::core::EncodeDocument(res.document))["blocks"];
  EXPECT_EQ(shape(blocks), "P strict | T");
  // The strict namespace is accepted as normal and not reported.
  EXPECT_TRUE(res.warnings.empty());
}

TEST(Namespaces, OtherNamespacesAreNotBodyParagraphs) {
  // The control case: the same content in the expected namespace does give a block, so the empty
  // result below comes from the namespace alone.
  EXPECT_EQ(blocksOf(para(run("a")), {}).size(), 1u);
  // The outer element has the right local name but another namespace. The run inside is a proper
  // w:r, yet without a paragraph around it nothing is made of it, and blocks is an empty array
  // instead of null.
  json blocks = readJson("<x:p xmlns:x=\"urn:other\"><w:r><w:t>a</w:t></w:r></x:p>")["blocks"];
  EXPECT_EQ(blocks, json::array());
}

}  // namespace
