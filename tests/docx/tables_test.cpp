// Tables: cells, spans, alignment, nested tables and border resolution.
#include <gtest/gtest.h>

#include "helpers.h"

using namespace docxtest;
using nlohmann::json;

namespace {

// One w:tc holding a single paragraph of one run. The w:tcPr element is left out when there are no
// properties, so the plain cases also cover cells without it.
std::string cell(const std::string& text, const std::string& tcPr = "") {
  return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") + para(run(text)) + "</w:tc>";
}
std::string rowOf(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
std::string table(const std::string& rows, const std::string& tblPr = "") {
  return "<w:tbl>" + (tblPr.empty() ? "" : "<w:tblPr>" + tblPr + "</w:tblPr>") + rows + "</w:tbl>";
}
// Table borders with all six entries given. insideH is a parameter so that a case can switch off
// just the line between rows.
std::string sides(const std::string& insideH = "single") {
  std::string s;
  for (const char* side : {"top", "left", "bottom", "right", "insideV"})
    s += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/>";
  return "<w:tblBorders>" + s + "<w:insideH w:val=\"" + insideH + "\" w:sz=\"4\" w:color=\"auto\"/></w:tblBorders>";
}

// The `borders` of every cell, row by row: "1111 1111 / 0111 0111"; "-" for none.
std::string borderMap(const json& tbl) {
  // Each digit string reads top, right, bottom, left, with 1 for a side that is on. A cell without
  // the key shows as "-", which differs from "0000": the first has no border information, the
  // second has borders that resolve to off.
  std::string out;
  for (const auto& row : tbl["rows"]) {
    if (!out.empty()) out += " / ";
    std::string r;
    for (const auto& c : row) r += (r.empty() ? "" : " ") + c.value("borders", std::string("-"));
    out += r;
  }
  return out;
}

// The name becomes the suffix of the generated test name, so it must be unique and made of
// letters, digits and underscores. The table is the XML to read, and want is the text borderMap
// should give for it.
struct BorderCase {
  const char* name;
  std::string tbl;
  const char* want;
};

class BorderResolution : public ::testing::TestWithParam<BorderCase> {};

TEST_P(BorderResolution, ResolvesEachSide) {
  json blocks = blocksOf(GetParam().tbl);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(borderMap(blocks[0]), GetParam().want);
}

// An edge cell takes its outer sides from the table's top, right, bottom and left, and its inner
// sides from insideH and insideV. With insideH nil, two rows give 1101 above and 0111 below: the
// upper row loses its bottom, the lower its top. A side set on the cell wins over the table, so a
// nil top turns 1111 into 0111. Once the table has a border element, entries it omits count as
// off, which is why the last case expects 0000 and not "-".
INSTANTIATE_TEST_SUITE_P(
    Borders, BorderResolution,
    ::testing::Values(
        BorderCase{"all_single", table(rowOf(cell("a") + cell("b")) + rowOf(cell("c") + cell("d")), sides()),
                   "1111 1111 / 1111 1111"},
        BorderCase{"inside_h_nil", table(rowOf(cell("a") + cell("b")) + rowOf(cell("c") + cell("d")), sides("nil")),
                   "1101 1101 / 0111 0111"},
        BorderCase{"cell_bottom_only_without_table_borders",
                   table(rowOf(cell("a", "<w:tcBorders><w:bottom w:val=\"single\" w:sz=\"8\" w:color=\"#FF0000\"/></w:tcBorders>") +
                               cell("b"))),
                   "0010 -"},
        BorderCase{"cell_side_off_over_table", table(rowOf(cell("a", "<w:tcBorders><w:top w:val=\"nil\"/></w:tcBorders>") + cell("b")),
                                                     sides()),
                   "0111 1111"},
        BorderCase{"start_end_are_left_right",
                   table(rowOf(cell("a", "<w:tcBorders><w:start w:val=\"single\"/><w:end w:val=\"single\"/></w:tcBorders>"))),
                   "0101"},
        BorderCase{"no_border_information", table(rowOf(cell("a") + cell("b"))), "- -"},
        BorderCase{"never_given_entry_is_off",
                   table(rowOf(cell("a") + cell("b")) + rowOf(cell("c") + cell("d")),
                         "<w:tblBorders><w:top w:val=\"single\"/></w:tblBorders>"),
                   "1000 1000 / 0000 0000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Edges follow grid columns, not cell counts. The first row has two cells, but "wide" covers
// columns one and two, so "end" sits in column three and gets the right border, like "c" below it.
// Widths are in eighths of a point: 4 reads as 0.5 and 16 as 2.
TEST(Tables, WidthColourAndSpanPositions) {
  std::string tblPr = "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"12\" w:color=\"00FF00\"/>"
                      "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"double\" w:sz=\"16\" w:color=\"#0000FF\"/>"
                      "<w:insideV w:val=\"none\"/></w:tblBorders>";
  json blocks = blocksOf(table(rowOf(cell("wide", "<w:gridSpan w:val=\"2\"/>") + cell("end")) +
                               rowOf(cell("a") + cell("b") + cell("c")), tblPr));
  const json& rows = blocks[0]["rows"];
  // Top and left are both on here, with different widths and colours. Only one pair is kept, from
  // the first side that is on in digit order, so the top gives 0.5 and not the left's 1.5. A
  // border without a colour reads as 000000.
  EXPECT_EQ(rows[0][0], json::parse(R"({"inline":[{"content":"wide"}],"colSpan":2,"borders":"1001","borderColor":"000000","borderW":0.5})"));
  EXPECT_EQ(rows[0][1], json::parse(R"({"inline":[{"content":"end"}],"borders":"1100","borderColor":"000000","borderW":0.5})"));
  EXPECT_EQ(rows[1][0]["borders"], "0011");
  EXPECT_EQ(rows[1][0]["borderW"], 0.5);  // the first side that is on: bottom
  EXPECT_EQ(rows[1][0]["borderColor"], "000000");
  EXPECT_EQ(rows[1][1]["borders"], "0010");
  EXPECT_EQ(rows[1][2]["borders"], "0110");
  // Right comes before bottom in that order, so this cell reports the blue double line and its
  // width of 2. The leading # of the colour is dropped.
  EXPECT_EQ(rows[1][2]["borderColor"], "0000FF");
  EXPECT_EQ(rows[1][2]["borderW"], 2);
}

// Also fixes the spellings and defaults of the output: center becomes middle for vertical
// alignment, top is left out, an empty cell has no inline key, and a row without cells stays as an
// empty array so that later rows keep their index.
TEST(Tables, MergesAlignmentAndCellText) {
  json blocks = blocksOf(table(
      rowOf(cell("top", "<w:vMerge w:val=\"restart\"/><w:vAlign w:val=\"center\"/>") +
            "<w:tc><w:tcPr><w:vAlign w:val=\"bottom\"/></w:tcPr>" + para(run("ab")) + para(run("cd")) +
            "<w:p><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath></w:p></w:tc>") +
          rowOf(cell("", "<w:vMerge/><w:vAlign w:val=\"top\"/>") + cell("z", "<w:vMerge w:val=\"continue\"/>")) +
          "<w:tr></w:tr>",
      "<w:jc w:val=\"center\"/>"));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], json::parse(R"({"rows":[
      [{"inline":[{"content":"top"}],"rowSpan":1,"vAlign":"middle"},
       {"blocks":[{"inline":[{"content":"ab"}]},{"inline":[{"content":"cd"}]},{"formula":"x","inline":true}],"vAlign":"bottom"}],
      [{"rowSpan":1},{"inline":[{"content":"z"}]}],
      []],"align":"center"})"));
}

TEST(Tables, AlignmentWords) {
  // "both" has no counterpart of its own and reads as left. Only the first pair spells out its
  // type; the rest of the list takes it from there.
  for (auto [jc, want] : {std::pair{"start", "left"}, {"right", "right"}, {"center", "center"}, {"both", "left"}}) {
    json blocks = blocksOf(table(rowOf(cell("a")), std::string("<w:jc w:val=\"") + jc + "\"/>"));
    EXPECT_EQ(blocks[0]["align"], want) << jc;
  }
}

// A cell of one paragraph keeps its inlines; more paragraphs, a formula or a
// table inside make the cell's blocks, in order. The empty paragraph a cell
// needs after a last table is not content.
TEST(Tables, CellContentBeyondOneParagraphIsBlocks) {
  // The inner table has borders and the outer has none, so border keys on an outer cell would mean
  // that settings leaked between levels.
  std::string inner = table(rowOf(cell("n1") + cell("n2")) + rowOf(cell("n3")), sides());
  std::string body = table(rowOf("<w:tc>" + para(run("before")) + inner + para(run("after")) + "</w:tc>" + cell("right")) +
                           rowOf("<w:tc>" + para(run("only")) + inner + "<w:p/></w:tc>") +
                           rowOf(std::string("<w:tc><w:p><m:oMathPara><m:oMath><m:r><m:t>y</m:t></m:r></m:oMath></m:oMathPara></w:p></w:tc>") +
                                 "<w:tc>" + para(run("a") + "<w:r><w:br w:type=\"page\"/></w:r>") + "</w:tc>")) +
                     para(run("body"));
  json blocks = blocksOf(body);
  ASSERT_EQ(blocks.size(), 2u) << blocks.dump();
  json nested = json::parse(R"({"rows":[
      [{"inline":[{"content":"n1"}],"borders":"1111","borderColor":"000000","borderW":0.5},
       {"inline":[{"content":"n2"}],"borders":"1111","borderColor":"000000","borderW":0.5}],
      [{"inline":[{"content":"n3"}],"borders":"1111","borderColor":"000000","borderW":0.5}]]})");
  const json& rows = blocks[0]["rows"];
  // The doubled braces build a JSON object with one key, and the inner list of objects becomes its
  // array of blocks in reading order.
  EXPECT_EQ(rows[0][0], json({{"blocks", {json::parse(R"({"inline":[{"content":"before"}]})"), nested,
                                          json::parse(R"({"inline":[{"content":"after"}]})")}}}));
  EXPECT_EQ(rows[0][1], json::parse(R"({"inline":[{"content":"right"}]})"));
  EXPECT_EQ(rows[1][0], json({{"blocks", {json::parse(R"({"inline":[{"content":"only"}]})"), nested}}}));
  // A formula in m:oMathPara is a display formula, so it lacks the inline flag that a bare m:oMath
  // in a paragraph gets.
  EXPECT_EQ(rows[2][0], json::parse(R"({"blocks":[{"formula":"y"}]})"));
  EXPECT_EQ(rows[2][1], json::parse(R"({"inline":[{"content":"a"}]})"));  // no page break in a cell
  EXPECT_EQ(blocks[1]["inline"][0]["content"], "body");
}

// Past the nesting bound a table in a cell is read for its text.
TEST(Tables, DeeplyNestedTablesAreReadForTheirText) {
  std::string body = para(run("deep"));
  // Wraps from the inside out, giving twelve tables, each in the first cell of the next, with
  // "side" in the second cell.
  for (int i = 0; i < 12; ++i) body = table(rowOf("<w:tc>" + body + "</w:tc>" + cell("side")));
  json blocks = blocksOf(body + para(run("after")));
  ASSERT_EQ(blocks.size(), 2u) << blocks.dump();
  json t = blocks[0];
  int depth = 1;
  while (t["rows"][0][0].contains("blocks")) {
    // The assignment takes its value by copy, so the child is complete before the old t, which
    // holds it, is replaced.
    t = t["rows"][0][0]["blocks"][0];
    ++depth;
  }
  EXPECT_EQ(depth, 8);
  // The four tables inside the eighth: their text in its first cell.
  EXPECT_EQ(t["rows"][0][0]["inline"], json::parse(R"([{"content":"deep"},{"content":"side"},{"content":"side"},
      {"content":"side"},{"content":"side"}])"));
  EXPECT_EQ(t["rows"][0][1]["inline"][0]["content"], "side");
  EXPECT_EQ(blocks[1]["inline"][0]["content"], "after");
}

// Numbers follow the first reference met in the body, not the ids or the order in the notes part.
// Note 6 is met first, inside the cell, and gets 1; note 5 gets 2; the second reference to 6 keeps
// 1.
TEST(Tables, FootnotesInCellsAreNumberedInBodyOrder) {
  std::string notes = wPart("footnotes", "<w:footnote w:id=\"5\"><w:p>" + run("five") + "</w:p></w:footnote>"
                                         "<w:footnote w:id=\"6\"><w:p>" + run("six") + "</w:p></w:footnote>");
  std::string ref5 = "<w:r><w:footnoteReference w:id=\"5\"/></w:r>", ref6 = "<w:r><w:footnoteReference w:id=\"6\"/></w:r>";
  json blocks = blocksOf(table(rowOf("<w:tc>" + para(ref6) + "</w:tc>")) + para(ref5 + ref6),
                         {{"word/footnotes.xml", notes}});
  EXPECT_EQ(blocks[0]["rows"][0][0]["inline"][0], json::parse(R"({"type":"footnote","num":1,"content":"six"})"));
  EXPECT_EQ(blocks[1]["inline"][0]["num"], 2);
  EXPECT_EQ(blocks[1]["inline"][1]["num"], 1);
}

}  // namespace
