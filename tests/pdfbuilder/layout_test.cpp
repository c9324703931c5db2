// The PDF builder's layout, read from its recording: where each text, box
// and line lands, page by page.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "builders/pdfbuilder/document.h"
#include "renderer/pdf/fonts.h"

namespace pb = quillmere::builders::pdfbuilder;
namespace pdf = quillmere::renderer::pdf;

namespace {

const pdf::FontBook& book() { return **pdf::FontBook::shared(); }
const pdf::Face* song() { return book().song(); }
const pdf::Face* sans() { return book().face(pdf::Family::LiberationSans); }
const pdf::Face* mono() { return book().face(pdf::Family::LiberationMono); }

struct Text {
  int page;
  double x, top, baseline, size;
  std::string text;
  const pdf::Face* face;
  pdf::Color color;
};

// Texts in drawing order; pieces drawn in another face for the same line are
// separate entries. `top` undoes the ascent the layout adds.
std::vector<Text> texts(const pb::Layout& l) {
  std::vector<Text> out;
  for (std::size_t p = 0; p < l.pages.pages().size(); ++p)
    for (const auto& op : l.pages.pages()[p])
      if (auto* t = std::get_if<pdf::TextOp>(&op))
        out.push_back({static_cast<int>(p + 1), t->x, t->baseline - t->face->ascent(t->size), t->baseline, t->size,
                       t->text, t->face, t->color});
  return out;
}
template <class Op>
std::vector<std::pair<int, Op>> ops(const pb::Layout& l) {
  std::vector<std::pair<int, Op>> out;
  for (std::size_t p = 0; p < l.pages.pages().size(); ++p)
    for (const auto& op : l.pages.pages()[p])
      if (auto* o = std::get_if<Op>(&op)) out.emplace_back(static_cast<int>(p + 1), *o);
  return out;
}
// The joined text of every page.
std::vector<std::string> pageTexts(const pb::Layout& l) {
  std::vector<std::string> out(l.pages.pages().size());
  for (const auto& t : texts(l)) out[t.page - 1] += t.text + "|";
  return out;
}

pb::Layout lay(const pb::Document& d) {
  auto l = d.Lay();
  EXPECT_TRUE(l.ok()) << (l.ok() ? "" : l.error());
  return std::move(l).value();
}

double width(const pdf::Face* f, double size, std::string_view s) {
  return pdf::Canvas::measure(f, size, quillmere::base::decodeUtf8(s));
}

constexpr double kContent = 595.28 - 100;  // A4 less the default margins

}  // namespace

TEST(PdfBuilderRules, HeadingSizesFontsAndSplitTable) {
  struct H {
    std::int64_t level;
    double size;
  } sizes[] = {{0, 28}, {1, 24}, {2, 20}, {3, 16}, {4, 12}, {5, 12}, {6, 11}, {7, 10}, {8, 10}, {40, 10}, {-1, 32}};
  for (auto h : sizes) EXPECT_EQ(pb::headingSize(h.level), h.size) << h.level;
  EXPECT_EQ(pb::headingSize(INT64_MIN), 28 + 4 * 9223372036854775808.0);  // no overflow

  using F = pdf::Family;
  struct Fn {
    const char* name;
    F family;
  } fonts[] = {{"Microsoft YaHei", F::LiberationSans}, {"SimHei", F::LiberationSans},  {"黑体", F::LiberationSans},
               {"DejaVu Sans", F::LiberationSans},     {"Consolas", F::LiberationMono}, {"JetBrains Mono", F::LiberationMono},
               {"Source Code Pro", F::LiberationMono}, {"等宽", F::LiberationMono},     {"Arial", F::Song},
               {"Courier New", F::Song},               {"微软雅黑", F::Song},           {"", F::Song}};
  for (auto f : fonts) EXPECT_EQ(pb::selectFont(f.name), f.family) << f.name;

  // Every character one unit wide.
  auto unit = [](char32_t) { return 1.0; };
  struct S {
    const char* text;
    double width;
    std::vector<const char*> lines;
  } splits[] = {
      {"", 5, {""}},
      {"hello world", 20, {"hello world"}},
      {"hello world", 8, {"hello", "world"}},             // the space is dropped
      {"hello world", 5, {"hello", "world"}},             // the space that overflows is dropped too
      {"aa bb cc dd", 5, {"aa bb", "cc dd"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},          // a word wider than the line
      {"ab verylongword", 6, {"ab", "verylo", "ngword"}},
      {" lead", 3, {" le", "ad"}},                        // a space in first position does not count
      {"one\ntwo\n\nthree", 20, {"one", "two", "", "three"}},
      {"tail\n", 20, {"tail"}},
      {"中文段落没有空格", 3, {"中文段", "落没有", "空格"}},
      {"abc", 0.5, {"a", "b", "c"}},                      // narrower than one glyph: one per line
      {"abc", -10, {"a", "b", "c"}},
  };
  for (const auto& s : splits) {
    auto got = pb::splitText(quillmere::base::decodeUtf8(s.text), s.width, unit);
    std::vector<std::string> lines;
    for (const auto& l : got) lines.push_back(quillmere::base::encodeUtf8(l));
    EXPECT_EQ(lines, std::vector<std::string>(s.lines.begin(), s.lines.end())) << s.text << " / " << s.width;
  }
}

TEST(PdfBuilderRules, PictureSizes) {
  struct P {
    std::int64_t w, h;
    std::optional<pb::Size2> pixels;
    pb::Size2 want;
  } cases[] = {
      {0, 0, pb::Size2{1000, 500}, {kContent, kContent / 1000 * 500}},
      {0, 100, pb::Size2{1000, 500}, {kContent, kContent / 1000 * 500}},  // the given height is replaced
      {0, 0, pb::Size2{200, 100}, {200, 100}},
      {100, 0, pb::Size2{200, 100}, {100, 50}},
      {0, 30, pb::Size2{200, 100}, {200, 30}},
      {700, 50, pb::Size2{200, 100}, {700, 50}},  // given sizes as given, wider than the content too
      {0, 0, std::nullopt, {300, 200}},
      {120, 0, std::nullopt, {300, 200}},
      {120, 80, std::nullopt, {120, 80}},
  };
  for (const auto& c : cases) {
    auto got = pb::pictureSize(c.w, c.h, c.pixels, kContent);
    EXPECT_NEAR(got.w, c.want.w, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(got.h, c.want.h, 1e-9) << c.w << "x" << c.h;
  }
  EXPECT_NEAR(kContent / 1000 * 500, 247.64, 1e-9);
}

TEST(PdfBuilderLayout, HeadingsGapOnlyBelowThePageTopAndWrap) {
  pb::Document d;
  d.AddHeading(1, "Top");
  d.AddHeading(2, "Right").SetAlign("right");
  d.AddHeading(3, "Mid").SetAlign("center");
  d.AddHeading(0, "标题 Mixed");
  auto t = texts(lay(d));
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t[0].face, sans());
  EXPECT_NEAR(t[0].top, 50, 1e-9);  // no gap at the page top
  EXPECT_EQ(t[0].size, 24);
  EXPECT_EQ(t[0].x, 50);
  // 24 x (1.4 + 0.4) below the first, 0.6 x 20 above the second.
  EXPECT_NEAR(t[1].top, 50 + 24 * 1.8 + 12, 1e-9);
  EXPECT_NEAR(t[1].x, 50 + kContent - width(sans(), 20, "Right"), 1e-9);
  EXPECT_NEAR(t[2].x, 50 + (kContent - width(sans(), 16, "Mid")) / 2, 1e-9);
  // Chinese in a heading is drawn in the CJK face, not as blanks.
  EXPECT_EQ(t[3].text, "标题");
  EXPECT_EQ(t[3].face, song());
  EXPECT_EQ(t[4].face, sans());
  EXPECT_EQ(t[4].baseline, t[3].baseline);

  pb::Document longer;
  std::string words;
  for (int i = 0; i < 30; ++i) words += "Heading ";
  longer.AddHeading(1, words);
  auto lines = texts(lay(longer));
  ASSERT_GT(lines.size(), 1u);
  for (const auto& l : lines) EXPECT_LE(l.x + width(sans(), 24, l.text), 50 + kContent + 1e-6);
  EXPECT_NEAR(lines[1].top - lines[0].top, 24 * 1.4, 1e-9);
}

TEST(PdfBuilderLayout, ParagraphsLinesIndentAlignmentAndSpacing) {
  pb::Document d;
  d.AddParagraph("");  // no runs: 14 x line height, nothing drawn
  auto& p = d.AddParagraph("Indented");
  p.SetIndent(24);
  d.AddParagraph("Right").SetAlign("right").SetIndent(24);
  d.AddParagraph("Centre").SetAlign("center").SetIndent(24);
  auto& empty = d.AddParagraph("");
  empty.AddRun("");
  empty.SetSpaceBefore(10);
  d.AddParagraph("Sized").SetFontSize(20).SetLineSpacing(2).SetSpaceAfter(30);
  d.AddParagraph("After");
  auto t = texts(lay(d));
  ASSERT_EQ(t.size(), 5u);
  double y = 50 + 14 * 1.5;
  EXPECT_NEAR(t[0].top, y, 1e-9);
  EXPECT_EQ(t[0].x, 50 + 24);  // left lines start at the indent
  y += 18 + 4;
  EXPECT_NEAR(t[1].top, y, 1e-9);
  EXPECT_NEAR(t[1].x, 50 + kContent - width(song(), 12, "Right"), 1e-9);  // the indent plays no part
  y += 22;
  EXPECT_NEAR(t[2].x, 50 + (kContent - width(song(), 12, "Centre")) / 2, 1e-9);
  y += 22 + 10;  // the all-empty paragraph adds only its space before
  EXPECT_NEAR(t[3].top, y, 1e-9);
  EXPECT_EQ(t[3].size, 20);
  y += 40 + 30;
  EXPECT_NEAR(t[4].top, y, 1e-9);
  EXPECT_EQ(t[0].face, song());

  // A long English paragraph breaks at spaces, none at a line's ends; a long
  // Chinese one between characters; a line feed ends a line.
  pb::Document w;
  std::string en, zh;
  for (int i = 0; i < 60; ++i) en += (i ? " word" : "word") + std::to_string(i);
  for (int i = 0; i < 120; ++i) zh += "文";
  w.AddParagraph(en);
  w.AddParagraph(zh);
  w.AddParagraph("first\nsecond");
  auto lines = texts(lay(w));
  std::size_t zhLines = 0;
  for (const auto& l : lines) {
    EXPECT_FALSE(l.text.starts_with(" ") || l.text.ends_with(" ")) << l.text;
    EXPECT_LE(l.x + width(l.face, 12, l.text), 50 + kContent + 1e-6);
    if (l.text.starts_with("文")) ++zhLines;
  }
  EXPECT_GE(zhLines, 3u);
  EXPECT_EQ(lines[lines.size() - 2].text, "first");
  EXPECT_EQ(lines.back().text, "second");

  // The first run's font chooses the face; missing characters go to the CJK face.
  pb::Document f;
  f.AddParagraph("").AddRun("code 中").Font("Consolas");
  f.AddParagraph("").AddRun("黑体字").Font("黑体");
  auto ft = texts(lay(f));
  ASSERT_EQ(ft.size(), 3u);
  EXPECT_EQ(ft[0].face, mono());
  EXPECT_EQ(ft[1].text, "中");
  EXPECT_EQ(ft[1].face, song());
  EXPECT_EQ(ft[2].face, song());
  EXPECT_EQ(ft[2].text, "黑体字");
}

TEST(PdfBuilderLayout, ListsWrapUnderTheirText) {
  pb::Document d;
  d.AddList({"one", "two"});
  std::string longItem;
  for (int i = 0; i < 40; ++i) longItem += "item ";
  d.AddOrderedList({"first", longItem});
  d.AddList({});
  d.AddParagraph("after");
  auto t = texts(lay(d));
  ASSERT_GE(t.size(), 9u);
  EXPECT_EQ(t[0].text, "•");
  EXPECT_EQ(t[0].x, 70);
  EXPECT_EQ(t[1].x, 90);
  EXPECT_NEAR(t[2].top - t[0].top, 18, 1e-9);
  EXPECT_NEAR(t[4].top, 50 + 36 + 4, 1e-9);  // 4 after the list
  EXPECT_EQ(t[4].text, "1.");
  EXPECT_EQ(t[6].text, "2.");
  // The long item wraps, continuing at left + 40, inside the margin.
  EXPECT_EQ(t[8].x, 90);
  EXPECT_NEAR(t[8].top - t[7].top, 18, 1e-9);
  for (const auto& x : t) EXPECT_LE(x.x + width(x.face, 12, x.text), 50 + kContent + 1e-6) << x.text;
  // The empty list adds only its 4.
  EXPECT_NEAR(t.back().top, t[t.size() - 2].top + 18 + 4 + 4, 1e-9);
}

TEST(PdfBuilderLayout, TablesHeaderFillOutlinesPaddingAndWrappedCells) {
  pb::Document d;
  d.AddTable({});
  d.AddTable({{}});
  d.AddTable({{"A", "B", "C"}, {"1"}, {"wide cell text that has to wrap inside its column", "x", "中文表格"}});
  d.AddParagraph("after");
  auto l = lay(d);
  auto rects = ops<pdf::RectOp>(l);
  auto t = texts(l);
  double c = kContent / 3;
  // Header row: three fills of 240 and an outline per cell on every row.
  std::vector<pdf::RectOp> fills, outlines;
  for (auto& [p, r] : rects) (r.fill ? fills : outlines).push_back(r);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(*fills[0].fill, (pdf::Color{240, 240, 240}));
  EXPECT_EQ(fills[1].x, 50 + c);
  ASSERT_EQ(outlines.size(), 9u);  // the short row is padded with outlined cells
  for (const auto& o : outlines) {
    EXPECT_EQ(o.stroke->color, (pdf::Color{200, 200, 200}));
    EXPECT_EQ(o.stroke->width, 0.5);
  }
  EXPECT_EQ(outlines[0].y, 50);  // empty tables leave no gap
  EXPECT_EQ(outlines[0].h, 24);
  EXPECT_EQ(outlines[3].y, 74);
  EXPECT_EQ(t[0].face, sans());
  EXPECT_EQ(t[0].size, 10);
  EXPECT_NEAR(t[0].top, 56, 1e-9);
  EXPECT_EQ(t[0].x, 54);
  EXPECT_EQ(t[3].face, song());
  // The wrapped cell grows its row by 14 a line, and stays in its column.
  double rowH = outlines[6].h;
  EXPECT_GT(rowH, 24);
  EXPECT_EQ(std::fmod(rowH - 24, 14), 0);
  for (const auto& x : t)
    if (x.x < 50 + c) EXPECT_LE(x.x + width(x.face, 10, x.text), 50 + c - 4 + 1e-6) << x.text;
  EXPECT_NEAR(t.back().top, 98 + rowH + 8, 1e-9);
}

TEST(PdfBuilderLayout, CodeBlocksDividersAndPageBreaks) {
  pb::Document d;
  d.AddCodeBlock("go", "a\nb");
  d.AddCodeBlock("go", "a\nb\n");  // a trailing line feed: one line more
  d.AddDivider();
  d.AddPageBreak();
  d.AddPageBreak();
  d.AddParagraph("third page");
  auto l = lay(d);
  auto rects = ops<pdf::RectOp>(l);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].second.h, 40);
  EXPECT_EQ(rects[1].second.h, 54);
  EXPECT_EQ(rects[1].second.y, 50 + 40 + 8);
  EXPECT_EQ(*rects[0].second.fill, (pdf::Color{245, 245, 245}));
  auto t = texts(l);
  EXPECT_EQ(t[0].face, mono());
  EXPECT_EQ(t[0].color, (pdf::Color{30, 30, 30}));
  EXPECT_EQ(t[0].x, 58);
  EXPECT_NEAR(t[1].top - t[0].top, 14, 1e-9);
  auto lines = ops<pdf::LineOp>(l);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].second.y1, 50 + 40 + 8 + 54 + 8 + 8);
  EXPECT_EQ(lines[0].second.x2, 50 + kContent);
  EXPECT_EQ(lines[0].second.stroke.width, 1);
  // Two breaks in a row leave the second page empty.
  ASSERT_EQ(l.pages.pageCount(), 3);
  EXPECT_TRUE(l.pages.pages()[1].empty());
  EXPECT_EQ(t.back().page, 3);
  EXPECT_NEAR(t.back().top, 50, 1e-9);

  // A block taller than a page splits between lines, each part in its own box.
  pb::Document big;
  big.AddParagraph("before");
  std::string code;
  for (int i = 1; i <= 200; ++i) code += "line " + std::to_string(i) + (i < 200 ? "\n" : "");
  big.AddCodeBlock("", code);
  auto bl = lay(big);
  auto boxes = ops<pdf::RectOp>(bl);
  ASSERT_GE(boxes.size(), 4u);
  std::vector<std::string> got;
  for (const auto& x : texts(bl))
    if (x.face == mono()) got.push_back(x.text);
  ASSERT_EQ(got.size(), 200u);
  EXPECT_EQ(got.back(), "line 200");
  for (const auto& [page, box] : boxes) {
    EXPECT_LE(box.y + box.h, 841.89 - 50 + 1e-9) << page;
    EXPECT_EQ(std::fmod(box.h - 12, 14), 0) << page;
  }
}

TEST(PdfBuilderLayout, PageNumbersMarginsAndNarrowPages) {
  pb::Document d;
  d.SetPageNumber(true);
  d.AddParagraph("one");
  d.AddPageBreak();
  d.AddPageBreak();
  auto t = texts(lay(d));
  std::vector<std::string> numbers;
  for (const auto& x : t)
    if (x.size == 9) {
      numbers.push_back(x.text);
      EXPECT_EQ(x.color, (pdf::Color{128, 128, 128}));
      EXPECT_NEAR(x.baseline, 841.89 - 30, 1e-9);
      EXPECT_NEAR(x.x, 50 + (kContent - width(song(), 9, x.text)) / 2, 1e-9);
    }
  EXPECT_EQ(numbers, (std::vector<std::string>{"- 1 -", "- 2 -", "- 3 -"}));

  pb::Document blank;
  blank.SetPageNumber(true);
  auto bt = texts(lay(blank));
  ASSERT_EQ(bt.size(), 1u);
  EXPECT_EQ(bt[0].text, "- 1 -");

  // Negative margins count as 0; a content width below one glyph still ends.
  pb::Document m;
  m.SetMargins(-20, -1, -5, 0);
  m.AddParagraph("x");
  EXPECT_EQ(m.PageMargins().Top, 0);
  EXPECT_EQ(m.PageMargins().Left, 0);
  EXPECT_EQ(texts(lay(m))[0].x, 0);
  pb::Document narrow;
  narrow.SetMargins(10, 10, 300, 295);
  narrow.AddParagraph("abc");
  narrow.AddList({"xy"});
  narrow.AddTable({{"cell"}});
  auto nt = texts(lay(narrow));
  EXPECT_GE(nt.size(), 3u);
}
