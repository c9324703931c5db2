// The document layout against the recording canvas: where text, lines, boxes
// and pictures land, measured with the real fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/utf8.h"
#include "core/json.h"
#include "renderer/pdf/canvas.h"
#include "renderer/pdf/fonts.h"
#include "renderer/pdf/layout.h"

namespace pdf = quillmere::renderer::pdf;
using pdf::Recording;

namespace {

// The same shared book serves the layout under test and the expected widths, so both sides of a
// comparison use the same advances. The double dereference first reaches the value held by
// shared(), then the book it points to.
const pdf::FontBook& fonts() { return **pdf::FontBook::shared(); }

// Decodes the JSON and lays it out into a fresh recording. A function that returns a value cannot
// use ASSERT_ macros, so the decode check is an EXPECT_.
Recording lay(const std::string& json) {
  auto doc = quillmere::core::DecodeDocument(json);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error());
  Recording rec;
  pdf::layoutDocument(doc.value(), rec, fonts());
  return rec;
}

// Picks the operations of one kind from a page, in drawing order. Pages count from 1 here and from
// 0 in the recording. The results are copies, so they may outlive the recording, as in
// texts(lay(...)).
template <class T>
std::vector<T> ops(const Recording& rec, int page) {
  std::vector<T> out;
  for (const auto& op : rec.pages().at(page - 1))
    if (const auto* o = std::get_if<T>(&op)) out.push_back(*o);
  return out;
}
std::vector<pdf::TextOp> texts(const Recording& rec, int page = 1) { return ops<pdf::TextOp>(rec, page); }
std::vector<pdf::RectOp> rects(const Recording& rec, int page = 1) { return ops<pdf::RectOp>(rec, page); }

// Joins the pages' text operations with nothing in between. Bold text is drawn twice and so
// appears twice in the result.
std::string allText(const Recording& rec) {
  std::string s;
  for (int p = 1; p <= rec.pageCount(); ++p)
    for (const auto& t : texts(rec, p)) s += t.text;
  return s;
}

// Advance width in points of UTF-8 text at the given size. Without a face it measures in Song, the
// face that default text is laid out in.
double width(std::string_view utf8, double size, const pdf::Face* face = nullptr) {
  if (!face) face = fonts().song();
  return pdf::Canvas::measure(face, size, quillmere::base::decodeUtf8(utf8));
}

// One paragraph with a single run. The text is pasted into the JSON unescaped, so a line break has
// to be passed as "\\n". The extra part lands inside the run and needs its own leading comma.
std::string para(const std::string& text, const std::string& extra = "") {
  return R"({"inline":[{"content":")" + text + R"(")" + extra + "}]}";
}
// Here the extra part lands beside "blocks" at document level, again with its own leading comma,
// as the page number settings do.
std::string docOf(const std::vector<std::string>& blocks, const std::string& extra = "") {
  std::string s = R"({"blocks":[)";
  for (std::size_t i = 0; i < blocks.size(); ++i) s += (i ? "," : "") + blocks[i];
  return s + "]" + extra + "}";
}

std::string fixture(const char* name) {
  return std::string(QM_SOURCE_DIR) + "/tests/fixtures/pdfwriter/" + name;
}

TEST(PdfFonts, BuiltInFacesAndTheSimplifiedChineseFaceOfTheCollection) {
  ASSERT_NE(fonts().song(), nullptr);
  EXPECT_EQ(fonts().song()->faceName(), "Noto Serif CJK SC");
  EXPECT_EQ(fonts().face(pdf::Family::LiberationMono)->faceName(), "Liberation Mono");
  EXPECT_EQ(fonts().face(pdf::Family::LiberationSans)->faceName(), "Liberation Sans");
  // Real advances: a narrow and a wide Latin letter differ, CJK is one em.
  EXPECT_LT(width("i", 12), width("W", 12));
  EXPECT_DOUBLE_EQ(width("中", 12), 12);
  // The face is monospaced with 1229 of 2048 units per letter: 10 x 1229 / 2048 = 6.0009765625 for
  // each of the three.
  EXPECT_DOUBLE_EQ(width("abc", 10, fonts().face(pdf::Family::LiberationMono)), 3 * 6.0009765625);
}

TEST(PdfFonts, DiskFamiliesTryTheirCandidatesInOrderAndFallBackToSong) {
  // Has to be installed on the machine running the test, since it is the one candidate that can
  // give the family a face.
  const std::string serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
  // The first family meets a missing file and a directory before a usable font; the second has no
  // usable candidate at all.
  auto book = pdf::FontBook::create({{pdf::Family::TNR, {"/nonexistent/times.ttf", "/etc", serif}},
                                      {pdf::Family::Hei, {"/nonexistent/simhei.ttf", fixture("dot.png")}}});
  ASSERT_TRUE(book.ok());
  const auto& b = *book.value();
  ASSERT_NE(b.face(pdf::Family::TNR), nullptr);
  EXPECT_EQ(b.face(pdf::Family::TNR)->faceName(), "Liberation Serif");
  // A font name leads to a family, not to a file of that name: Arial gets whatever face the TNR
  // family loaded.
  EXPECT_EQ(b.resolve("Arial"), b.face(pdf::Family::TNR));
  EXPECT_EQ(b.face(pdf::Family::Hei), nullptr);  // a picture is not a font
  EXPECT_EQ(b.resolve("Microsoft YaHei"), b.song());
  // The book was created with two disk families only, yet the built-in faces are there as well.
  EXPECT_EQ(b.resolve("Consolas"), b.face(pdf::Family::LiberationMono));
  EXPECT_EQ(b.resolve(""), b.song());
  EXPECT_EQ(b.resolve("arial"), b.song());  // names match exactly
  // Characters the family lacks come from Song.
  EXPECT_EQ(b.faceFor(b.face(pdf::Family::TNR), U'中'), b.song());
  EXPECT_EQ(b.faceFor(b.face(pdf::Family::TNR), U'a'), b.face(pdf::Family::TNR));
}

TEST(PdfLayout, CharactersAreePlacedWithTheFontsAdvances) {
  auto rec = lay(docOf({R"({"inline":[{"content":"Hello "},{"content":"world","bold":true},{"content":"中文"}]})"}));
  auto t = texts(rec);
  ASSERT_EQ(t.size(), 4u);  // bold draws twice
  EXPECT_EQ(t[0].text, "Hello ");
  EXPECT_DOUBLE_EQ(t[0].x, 50);
  EXPECT_DOUBLE_EQ(t[0].size, 12);
  const double x1 = 50 + width("Hello ", 12);
  EXPECT_EQ(t[1].text, "world");
  // The outline is recorded before the fill and sits 0.6 to the right of it, so t[1] is the
  // outline and t[2] the run at its true position.
  EXPECT_DOUBLE_EQ(t[1].x, x1 + 0.6);
  EXPECT_TRUE(t[1].outline);  // the second stroke carries no text
  EXPECT_DOUBLE_EQ(t[2].x, x1);
  EXPECT_FALSE(t[2].outline);
  EXPECT_FALSE(t[0].outline);
  EXPECT_EQ(t[3].text, "中文");
  // The bold offset does not push the following text along: the next run starts after the plain
  // width of "world".
  EXPECT_DOUBLE_EQ(t[3].x, x1 + width("world", 12));
  EXPECT_EQ(t[3].face, fonts().song());
  for (const auto& op : t) EXPECT_DOUBLE_EQ(op.baseline, t[0].baseline);
}

TEST(PdfLayout, LinesWrapAtWordsWithinTheTextWidthAndBlankLinesVanish) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "lorem ipsum ";
  auto rec = lay(docOf({para(words), para("one\\n\\ntwo")}));
  auto t = texts(rec);
  ASSERT_GT(t.size(), 4u);
  double prev = 0;
  // The last two operations belong to the second paragraph. Writing i + 2 < size keeps the
  // unsigned arithmetic from wrapping.
  for (std::size_t i = 0; i + 2 < t.size(); ++i) {
    EXPECT_DOUBLE_EQ(t[i].x, 50);
    // The space at a wrap stays in the line's text and may hang over the right edge, so it is
    // trimmed before measuring. The edge is 50 + 495.28 = 545.28.
    EXPECT_LE(t[i].x + width(std::string(quillmere::base::trimAscii(t[i].text)), 12), 545.28);
    // Stricter than whole words: a line starting with "ipsum" would fail too, so each line has to
    // hold complete pairs.
    EXPECT_TRUE(t[i].text.rfind("lorem", 0) == 0) << t[i].text;  // no word is cut
    if (i) {
      EXPECT_NEAR(t[i].baseline - prev, 14.4, 1e-9);
    }
    prev = t[i].baseline;
  }
  EXPECT_EQ(t[t.size() - 2].text, "one");
  EXPECT_EQ(t.back().text, "two");
  // One line height and not two: the empty line between them takes no room either.
  EXPECT_DOUBLE_EQ(t.back().baseline - t[t.size() - 2].baseline, 14.4);
}

TEST(PdfLayout, LineHeightSpacingAndAlignment) {
  // A bare lineHeight is a multiplier, while one ending in "pt" is an absolute height.
  auto rec = lay(docOf({para("a"), R"({"inline":[{"content":"b"}],"props":{"lineHeight":"2"}})",
                        R"({"inline":[{"content":"c"}],"props":{"spaceBefore":"10","lineHeight":"20pt"}})",
                        R"({"inline":[{"content":"mid"}],"align":"center"})",
                        R"({"inline":[{"content":"end"}],"align":"right"})"}));
  auto t = texts(rec);
  ASSERT_EQ(t.size(), 5u);
  // The multiplier works on 1.2 x 11 although the text is 12 pt, so "2" gives 26.4 and not 28.8.
  // The tops are then 64.4 and 90.8.
  const double top1 = 50 + 14.4, top2 = top1 + 26.4;  // 2 x 1.2 x 11
  // A baseline lies (line height + 0.6 x size) / 2 below the top of its line. That is 50 + 10.8 =
  // 60.8 for "a" and 64.4 + 16.8 = 81.2 for "b", a difference of 20.4.
  EXPECT_NEAR(t[1].baseline - t[0].baseline, 14.4 + (26.4 - 14.4) / 2 - 0, 1e-9);
  EXPECT_NEAR(t[2].baseline, top2 + 10 + (20 + 0.6 * 12) / 2, 1e-9);  // spaceBefore once
  EXPECT_NEAR(t[3].x, 50 + (495.28 - width("mid", 12)) / 2, 1e-9);
  EXPECT_NEAR(t[4].x, 545.28 - width("end", 12), 1e-9);
  (void)top1;
}

TEST(PdfLayout, HeadingSizesAndLineHeights) {
  struct Case {
    int level;
    double size;
  };
  for (auto c : {Case{1, 21}, Case{2, 18}, Case{3, 15}, Case{5, 12}}) {
    auto rec = lay(docOf({R"({"level":)" + std::to_string(c.level) + R"(,"inline":[{"content":"H"}]})", para("x")}));
    auto t = texts(rec);
    // The heading is bold without asking for it, which makes two operations, and the paragraph
    // adds the third.
    ASSERT_EQ(t.size(), 3u) << c.level;
    EXPECT_DOUBLE_EQ(t[0].size, c.size);
    // The outline offset stays 0.6 at every heading size; it does not grow with the text.
    EXPECT_DOUBLE_EQ(t[0].x, 50.6);  // bold
    EXPECT_DOUBLE_EQ(t[1].x, 50);
    // The next block starts one heading line (1.2 x size) lower.
    EXPECT_NEAR(t[2].baseline, 50 + 1.2 * c.size + (14.4 + 7.2) / 2, 1e-9) << c.level;
  }
  // A size set on the run wins over the 21 pt of the heading level.
  auto sized = texts(lay(docOf({R"({"level":1,"inline":[{"content":"H","fontSize":30}]})"})));
  EXPECT_DOUBLE_EQ(sized[0].size, 30);
}

TEST(PdfLayout, FloatedPicturesNarrowTheFollowingBlocks) {
  const std::string png = "data:image/png;base64," + quillmere::base::base64Encode(*quillmere::base::readFile(fixture("dot.png")));
  std::string tall;
  // Thirty lines of 14.4 pt reach well past the picture, so some have to return to the full width.
  for (int i = 0; i < 30; ++i) tall += para("line " + std::to_string(i)) + (i < 29 ? "," : "");
  auto rec = lay(R"({"blocks":[{"src":")" + png + R"(","width":100,"height":100,"float":"left"},)" + tall + "]}");
  auto imgs = ops<pdf::ImageOp>(rec, 1);
  ASSERT_EQ(imgs.size(), 1u);
  EXPECT_DOUBLE_EQ(imgs[0].w, 75);
  EXPECT_DOUBLE_EQ(imgs[0].x, 50);
  auto t = texts(rec);
  // 100 px become 75 pt, and a gap of 8 is kept below the picture as well as beside it: 133.
  const double bottom = 50 + 75 + 8;
  // Without this flag the test would also pass if no line ever got below the picture.
  bool sawBelow = false;
  for (const auto& op : t) {
    // Blocks starting above the float bottom are beside the picture.
    double top = op.baseline - (14.4 + 7.2) / 2;
    // The top of a block decides, not its end: a line starting at 122 stays beside the picture
    // although it ends at 136.4.
    if (top < bottom) {
      EXPECT_DOUBLE_EQ(op.x, 50 + 75 + 8) << op.text;
    } else {
      EXPECT_DOUBLE_EQ(op.x, 50) << op.text;
      sawBelow = true;
    }
  }
  EXPECT_TRUE(sawBelow);

  // A picture that cannot be loaded floats as a placeholder box of the same width. On the right it
  // takes room from the line's end, so the text still starts at 50.
  auto right = lay(R"({"blocks":[{"src":"/nonexistent.png","width":100,"height":40,"float":"right"},)" + para("x") + "]}");
  auto r = rects(right);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].x, 545.28 - 75);
  auto words = texts(right);
  // The last operation is taken because the placeholder writes its own label first.
  EXPECT_EQ(words.back().text, "x");
  EXPECT_DOUBLE_EQ(words.back().x, 50);
}

TEST(PdfLayout, CodeBlockBoxesAndTheirPageBreaks) {
  auto rec = lay(docOf({R"({"code":"a\nb\nc"})", para("after")}));
  auto r = rects(rec);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].x, 50);
  EXPECT_DOUBLE_EQ(r[0].w, 495.28);
  // Three lines of 14 and a padding of 5 above and below: 3 x 14 + 2 x 5 = 52. The next block
  // follows at 102 with no gap.
  EXPECT_DOUBLE_EQ(r[0].h, 52);
  EXPECT_EQ(r[0].fill, (pdf::Color{240, 240, 240}));
  auto t = texts(rec);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].face, fonts().face(pdf::Family::LiberationMono));
  EXPECT_DOUBLE_EQ(t[0].x, 55);
  EXPECT_DOUBLE_EQ(t[1].baseline - t[0].baseline, 14);
  EXPECT_NEAR(t[3].baseline, 102 + (14.4 + 7.2) / 2, 1e-9);

  std::string code;
  for (int i = 1; i <= 200; ++i) code += "line " + std::to_string(i) + (i < 200 ? "\\n" : "");
  auto big = lay(docOf({R"({"code":")" + code + R"("})"}));
  // 200 lines x 14 = 2800 pt, and a page has 741.89 between its margins, so three pages cannot
  // hold them.
  ASSERT_GE(big.pageCount(), 4);
  std::vector<std::string> seen;
  for (int p = 1; p <= big.pageCount(); ++p) {
    for (const auto& op : texts(big, p)) {
      seen.push_back(op.text);
      EXPECT_LE(op.baseline, 791.89);
    }
    // Each page gets its own box for its share of the lines. The tolerance absorbs rounding from
    // adding up heights.
    for (const auto& box : rects(big, p)) EXPECT_LE(box.y + box.h, 791.89 + 1e-9);
  }
  // With the loop below, this shows that no line is lost, repeated or reordered at a page break.
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], "line " + std::to_string(i + 1));
}

TEST(PdfLayout, TableWidthsHeaderFillsAndBorders) {
  auto rec = lay(docOf({R"({"rows":[[{"inline":[{"content":"H1"}],"isHeader":true},{"inline":[{"content":"H2"}],"isHeader":true}],
      [{"inline":[{"content":"a","bg":"#FF0000"}]},{"inline":[{"content":"b","align":"right"}]}]],"width":[100,300]})"}));
  auto r = rects(rec);
  // One rectangle per cell, row by row. Widths are weights, not points: 100 and 300 share 495.28
  // as 1/4 and 3/4.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_DOUBLE_EQ(r[0].w, 495.28 / 4);
  EXPECT_DOUBLE_EQ(r[1].x, 50 + 495.28 / 4);
  EXPECT_DOUBLE_EQ(r[1].w, 495.28 * 3 / 4);
  EXPECT_EQ(r[0].fill, (pdf::Color{225, 230, 240}));
  EXPECT_EQ(r[1].fill, (pdf::Color{225, 230, 240}));
  // The background set on the run fills the whole cell; a body cell without one has only its
  // border.
  EXPECT_EQ(r[2].fill, (pdf::Color{255, 0, 0}));
  EXPECT_FALSE(r[3].fill.has_value());
  ASSERT_TRUE(r[0].stroke.has_value());
  EXPECT_DOUBLE_EQ(r[0].stroke->width, 0.5);
  EXPECT_DOUBLE_EQ(r[2].y, r[0].y + r[0].h);
  auto t = texts(rec);
  // One operation per cell: header cells stand out by their fill and are not drawn twice as bold
  // text is.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_DOUBLE_EQ(t[0].size, 9);
  // Cells pad their text by 2 on both sides, hence 50 + 2 here and 545.28 - 2 for the
  // right-aligned cell below.
  EXPECT_DOUBLE_EQ(t[0].x, 52);
  EXPECT_NEAR(t[3].x, 545.28 - 2 - width("b", 9), 1e-9);

  // Unknown weights count equally; a border width is kept.
  auto eq = rects(lay(docOf({R"({"rows":[[{"inline":[]},{"inline":[]},{"inline":[]}]],"border":2})"})));
  ASSERT_EQ(eq.size(), 3u);
  for (const auto& c : eq) EXPECT_NEAR(c.w, 495.28 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(eq[0].stroke->width, 2);
}

TEST(PdfLayout, RowSpansUseTheColumnCursorAndCellBlocksShowTheirText) {
  auto rec = lay(docOf({R"({"rows":[[{"inline":[{"content":"span"}],"rowSpan":2},{"inline":[{"content":"r1"}]}],
      [{"blocks":[{"inline":[{"content":"from blocks"}]},{"formula":"x^2"}]}]]})"}));
  auto r = rects(rec);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_DOUBLE_EQ(r[0].x, 50);
  EXPECT_DOUBLE_EQ(r[0].h, r[1].h + r[2].h);  // the span reaches over both rows
  // The second row lists a single cell, but column 1 is still held by the span, so the cell moves
  // on to the next free column.
  EXPECT_DOUBLE_EQ(r[2].x, 50 + 495.28 / 2);  // the second row's cell is in column 2
  EXPECT_DOUBLE_EQ(r[2].y, r[1].y + r[1].h);
  const std::string text = allText(rec);
  EXPECT_NE(text.find("from blocks"), std::string::npos);
  // A formula inside a cell is shown as its source text.
  EXPECT_NE(text.find("x^2"), std::string::npos);
}

TEST(PdfLayout, SixtyRowTableBreaksBetweenRows) {
  std::string rows;
  for (int i = 1; i <= 60; ++i)
    rows += std::string(i > 1 ? "," : "") + R"([{"inline":[{"content":"row )" + std::to_string(i) +
            R"("}]},{"inline":[{"content":"line one\nline two\nline three"}]}])";
  auto rec = lay(docOf({R"({"rows":[)" + rows + "]}"}));
  ASSERT_GE(rec.pageCount(), 2);
  std::vector<std::string> seen;
  for (int p = 1; p <= rec.pageCount(); ++p) {
    for (const auto& box : rects(rec, p)) {
      EXPECT_LE(box.y + box.h, 791.89 + 1e-9);
      // Rows carried over to a new page start at or below its top margin.
      if (p > 1) EXPECT_GE(box.y, 50 - 1e-9);
    }
    for (const auto& op : texts(rec, p))
      if (op.text.rfind("row ", 0) == 0) seen.push_back(op.text);
  }
  // Each row label is found once, so a row moved to the next page is neither dropped nor drawn on
  // both.
  ASSERT_EQ(seen.size(), 60u);
  EXPECT_EQ(seen.back(), "row 60");
}

TEST(PdfLayout, HundredItemListBreaksBetweenItems) {
  std::string items;
  for (int i = 1; i <= 100; ++i)
    items += std::string(i > 1 ? "," : "") + R"([{"inline":[{"content":"item )" + std::to_string(i) + R"("}]}])";
  auto rec = lay(docOf({R"({"items":[)" + items + R"(],"ordered":true})"}));
  ASSERT_GE(rec.pageCount(), 2);
  int count = 0;
  for (int p = 1; p <= rec.pageCount(); ++p) {
    auto t = texts(rec, p);
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_LE(t[i].baseline, 791.89);
      // The marker is looked up in the same page's operations, so this also fails if a page break
      // parts a marker from its item.
      if (t[i].text.rfind("item ", 0) == 0) {
        ++count;
        // The bold marker before it: "N. " drawn twice.
        ASSERT_GE(i, 2u);
        EXPECT_EQ(t[i - 1].text, std::to_string(count) + ". ");
        // The operation just before the item is the fill of the marker, at 50 plus an indent of
        // 20; the outline comes before that.
        EXPECT_DOUBLE_EQ(t[i - 1].x, 70);
      }
    }
  }
  EXPECT_EQ(count, 100);
  auto nested = allText(lay(docOf({R"({"items":[[{"inline":[{"content":"outer"}]},{"items":[[{"inline":[{"content":"inner"}]}]]},{"inline":[{"content":"second para"}]}]]})"})));
  // Without "ordered" the list has bullets, each drawn twice because markers are bold. The second
  // paragraph of the outer item gets no marker of its own.
  EXPECT_EQ(nested, "• • outer• • innersecond para");
}

TEST(PdfLayout, TextBoxGeometryAndDashPatterns) {
  struct Case {
    std::string style;
    std::vector<double> dash;
  };
  // The patterns are plain lengths: the border is 1.5 wide in each case and does not scale them.
  for (const auto& c : {Case{"solid", {}}, Case{"dot", {1, 2}}, Case{"dash", {4, 2}}, Case{"dashDot", {5, 2, 1, 2}}}) {
    auto rec = lay(docOf({R"({"type":"textbox","w":5,"h":2,"lineStyle":")" + c.style +
                          R"(","borderW":1.5,"borderColor":"#00ff00","bgColor":"fafafa","inline":[)" + para("inside") + "]}",
                          para("next")}));
    auto r = rects(rec);
    ASSERT_EQ(r.size(), 1u);
    // w and h count in units of 28.35 pt, which makes the box 141.75 by 56.7.
    EXPECT_DOUBLE_EQ(r[0].w, 5 * 28.35);
    EXPECT_DOUBLE_EQ(r[0].h, 2 * 28.35);
    EXPECT_EQ(r[0].stroke->dash, c.dash) << c.style;
    EXPECT_DOUBLE_EQ(r[0].stroke->width, 1.5);
    EXPECT_EQ(r[0].stroke->color, (pdf::Color{0, 255, 0}));
    // The colour was given without a leading "#", and both forms are accepted.
    EXPECT_EQ(r[0].fill, (pdf::Color{250, 250, 250}));
    auto t = texts(rec);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_DOUBLE_EQ(t[0].x, 54);
    // The box is followed by a gap of 8: 50 + 56.7 + 8 + 10.8 = 125.5.
    EXPECT_NEAR(t[1].baseline, 50 + 2 * 28.35 + 8 + (14.4 + 7.2) / 2, 1e-9);
  }
  auto defaults = rects(lay(docOf({R"({"type":"textbox","shape":"roundRect","inline":[]})"})));
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_DOUBLE_EQ(defaults[0].w, 342);
  EXPECT_DOUBLE_EQ(defaults[0].h, 50);
  EXPECT_DOUBLE_EQ(defaults[0].radius, 8);
  EXPECT_EQ(defaults[0].stroke->color, pdf::kBlack);
  auto px = rects(lay(docOf({R"({"type":"textbox","width":200,"w":5,"inline":[]})"})));
  // A width in pixels wins over w: 200 x 0.75 = 150, where w would have given 141.75.
  EXPECT_DOUBLE_EQ(px[0].w, 150);
}

TEST(PdfLayout, ParagraphsMoveWholeOrSplitAtTheBottom) {
  std::vector<std::string> blocks;
  for (int i = 0; i < 49; ++i) blocks.push_back(para("filler"));  // 49 x 14.4 = 705.6
  std::string five = "l1\\nl2\\nl3\\nl4\\nl5";
  // After the filler 741.89 - 705.6 = 36.29 is left, room for two of the five lines. The paragraph
  // fits on one page, so it moves as a whole.
  blocks.push_back(para(five));
  auto rec = lay(docOf(blocks));
  ASSERT_EQ(rec.pageCount(), 2);
  auto p2 = texts(rec, 2);
  ASSERT_EQ(p2.size(), 5u);
  EXPECT_EQ(p2[0].text, "l1");
  EXPECT_NEAR(p2[0].baseline, 50 + 10.8, 1e-9);

  // Taller than a page: split where the room ends.
  std::string many;
  for (int i = 1; i <= 80; ++i) many += "n" + std::to_string(i) + (i < 80 ? "\\n" : "");
  auto split = lay(docOf({para("first"), para(many)}));
  ASSERT_EQ(split.pageCount(), 2);
  auto page1 = texts(split, 1);
  // (741.89 - 14.4) / 14.4 is 50.5, so 50 lines fit under "first" and the page holds 51
  // operations.
  EXPECT_EQ(page1.size(), 1 + static_cast<std::size_t>((741.89 - 14.4) / 14.4));
  // "first" takes one of the 51 places, so page 1 ends with n50 and its count is also the number
  // of the next line.
  EXPECT_EQ(texts(split, 2).front().text, "n" + std::to_string(page1.size()));

  // Page breaks; pageBreakBefore at the top of a page adds none.
  auto breaks = lay(docOf({R"({"inline":[{"content":"a"}],"props":{"pageBreakBefore":true}})", "{\"restart\":false}",
                           para("b"), R"({"inline":[{"content":"c"}],"props":{"pageBreakBefore":"on"}})"}));
  EXPECT_EQ(breaks.pageCount(), 3);
}

TEST(PdfLayout, PageNumbersAfterLayout) {
  auto rec = lay(docOf({para("one"), "{\"restart\":false}", para("two"), "{\"restart\":false}", para("three")},
                       R"(,"pageNumber":{"enabled":true,"format":"{n}/{total}"})"));
  ASSERT_EQ(rec.pageCount(), 3);
  auto t = texts(rec, 2);
  ASSERT_EQ(t.size(), 2u);
  // The total is known only once everything is laid out, so numbers are drawn afterwards and come
  // last among a page's operations.
  EXPECT_EQ(t[1].text, "2/3");
  EXPECT_DOUBLE_EQ(t[1].size, 10);
  EXPECT_DOUBLE_EQ(t[1].baseline, 809.89 + 8);
  EXPECT_NEAR(t[1].x, (595.28 - width("2/3", 10)) / 2, 1e-9);

  struct Case {
    std::string format, align, want;
    double x;
  };
  // An empty format gives the bare number. An x of 0 marks the case whose position is worked out
  // from the text width.
  for (const auto& c : {Case{"", "left", "1", 50}, Case{"第 {n} 页 共 {total} 页", "right", "第 1 页 共 1 页", 0}}) {
    auto one = lay(R"({"blocks":[],"pageNumber":{"enabled":true,"format":")" + c.format + R"(","align":")" + c.align + R"("}})");
    auto pt = texts(one);
    ASSERT_EQ(pt.size(), 1u);
    EXPECT_EQ(pt[0].text, c.want);
    EXPECT_NEAR(pt[0].x, c.x ? c.x : 545.28 - width(c.want, 10), 1e-9);
  }
  EXPECT_EQ(pdf::pageNumberText("{n}-{n}", 4, 0), "4-4");
  // A total of 0 is shown as "-".
  EXPECT_EQ(pdf::pageNumberText("{total}", 1, 0), "-");
  auto off = lay(R"({"blocks":[],"pageNumber":{"enabled":false,"format":"{n}"}})");
  // A document without blocks still has one page.
  EXPECT_EQ(off.pageCount(), 1);
  EXPECT_TRUE(texts(off).empty());
}

TEST(PdfLayout, PicturesAtThreeQuartersOfAPointPerPixelAndPlaceholders) {
  const std::string jpg = fixture("photo.jpg");
  auto rec = lay(docOf({R"({"src":")" + jpg + R"(","width":40,"height":20})", R"({"src":")" + jpg + R"("})",
                        R"({"src":"/nonexistent/pic.png","width":80})", para("after")}));
  auto imgs = ops<pdf::ImageOp>(rec, 1);
  ASSERT_EQ(imgs.size(), 2u);
  EXPECT_DOUBLE_EQ(imgs[0].w, 30);
  EXPECT_DOUBLE_EQ(imgs[0].h, 15);
  // A JPEG keeps its encoded bytes with the picture.
  EXPECT_FALSE(imgs[0].picture->jpeg.empty());
  // A picture is followed by a gap of 10.
  EXPECT_DOUBLE_EQ(imgs[1].y, 50 + 15 + 10);
  EXPECT_DOUBLE_EQ(imgs[1].w, 12);  // 16 px as it came
  auto r = rects(rec);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].fill, (pdf::Color{220, 220, 220}));
  EXPECT_DOUBLE_EQ(r[0].w, 60);
  // No height was given, so the placeholder falls back to 100 pt; its width is 80 x 0.75 = 60.
  EXPECT_DOUBLE_EQ(r[0].h, 100);
  auto t = texts(rec);
  EXPECT_EQ(t[0].text, "[Image: /nonexistent/pic.png]");
  EXPECT_DOUBLE_EQ(t[0].x, r[0].x + 10);
}

TEST(PdfLayout, SlideBlocksFillTheContentWidthFromListOrText) {
  const std::string shapes =
      R"([{"kind":"rect","x":6096000,"y":0,"cx":6096000,"cy":3429000,"fill":"#3366FF"},)"
      R"({"kind":"text","x":0,"y":0,"cx":6096000,"cy":1000000,"text":"Title","sizePt":40,"color":"#112233","align":"center"}])";
  // Escaping the quotes is enough to turn the list into a JSON string, because it contains no
  // backslashes.
  std::string escaped;
  for (char c : shapes) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  // The shapes may come as a list or as a string holding that list; both have to give the same
  // drawing.
  for (const std::string& value : {shapes, "\"" + escaped + "\""}) {
    auto rec = lay(docOf({R"({"kind":"slide","data":{"shapes":)" + value + "}}", para("after")}));
    auto r = rects(rec);
    ASSERT_EQ(r.size(), 2u);
    // The slide is 12192000 units wide and is scaled to the content width, which makes its height
    // of 6858000 units 278.595 pt.
    const double scale = 495.28 / 12192000;
    EXPECT_DOUBLE_EQ(r[0].w, 495.28);  // the slide's frame
    EXPECT_NEAR(r[0].h, 6858000 * scale, 1e-9);
    EXPECT_NEAR(r[1].x, 50 + 495.28 / 2, 1e-9);
    EXPECT_NEAR(r[1].h, 3429000 * scale, 1e-9);
    EXPECT_EQ(r[1].fill, (pdf::Color{0x33, 0x66, 0xFF}));
    auto t = texts(rec);
    ASSERT_EQ(t.size(), 2u);
    // Text shrinks with the slide: at 12700 units per point, 40 pt becomes about 20.64.
    EXPECT_NEAR(t[0].size, 40 * 12700 * scale, 1e-9);
    EXPECT_EQ(t[0].color, (pdf::Color{0x11, 0x22, 0x33}));
    EXPECT_NEAR(t[0].x, 50 + (6096000 * scale - width("Title", t[0].size)) / 2, 1e-9);
    EXPECT_GT(t[1].baseline, 50 + 6858000 * scale + 10);
  }
  auto bad = lay(docOf({R"({"kind":"slide","data":{"shapes":"not json"}})", para("x")}));
  // Shapes that cannot be parsed leave out the frame too, and the document still decodes.
  EXPECT_TRUE(rects(bad).empty());
}

TEST(PdfLayout, InlineKindsDrawTheirText) {
  auto rec = lay(docOf({R"({"inline":[{"url":"http://x","text":[{"content":"link"}]},{"type":"footnote","num":3,"content":"n"},
      {"track":"delete","content":"gone"},{"kind":"html","data":{"text":"raw"}},{"content":"red","color":"#FF0000"},
      {"content":"named","color":"red"}]})",
                        R"({"type":"footnote_section","items":[{"num":3,"inline":[{"content":"the note"}]}]})"}));
  auto t = texts(rec);
  std::string s;
  // The separator shows where one operation ends and the next begins.
  for (const auto& op : t) s += op.text + "|";
  EXPECT_EQ(s, "link|[3]|gone|raw|red|named|[3] |the note|");
  EXPECT_DOUBLE_EQ(t[1].size, 9);
  EXPECT_EQ(t[4].color, (pdf::Color{255, 0, 0}));
  // Only the hexadecimal value took effect; the colour name falls back to black.
  EXPECT_EQ(t[5].color, pdf::kBlack);
  // The link is underlined, the deletion struck through, the note separated.
  EXPECT_EQ(ops<pdf::LineOp>(rec, 1).size(), 3u);
}

}  // namespace

namespace {

TEST(PdfLayout, CharactersNoFaceHasAreDrawnAsSpaces) {
  // U+2009 thin space is in none of the embedded faces; U+200B zero-width
  // space shows nothing.
  ASSERT_FALSE(fonts().song()->hasGlyph(0x2009));
  auto rec = lay(docOf({para("3\u2009000 kg\u200Bxy")},
                       R"(,"pageNumber":{"enabled":true,"format":"\u2009{n}\u2009"})"));
  std::string text = allText(rec);
  EXPECT_EQ(text.find("\u2009"), std::string::npos);
  EXPECT_NE(text.find("3 000 kgxy"), std::string::npos) << text;
  EXPECT_NE(text.find(" 1 "), std::string::npos) << text;
  // Each character is checked against the face its own operation uses, since one line can mix
  // several faces.
  for (const auto& t : texts(rec))
    for (char32_t cp : quillmere::base::decodeUtf8(t.text)) EXPECT_TRUE(t.face->hasGlyph(cp)) << static_cast<std::uint32_t>(cp);
}

}  // namespace
