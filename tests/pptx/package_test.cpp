// Package helpers: part names from relationship targets, relationship
// tables, picture types, attribute numbers, and placeholder tables.
#include <gtest/gtest.h>

#include "base/files.h"
#include "helpers.h"
#include "parser/pptx/package.h"
#include "parser/pptx/placeholders.h"

namespace pptx = quillmere::parser::pptx;
using namespace pptxtest;

namespace {

// Calls the package and placeholder helpers directly, mostly with tables of inputs and expected
// results. The early tests follow a reference on its way: a relationship target becomes a part
// name, a relationships part becomes a table, and a media target becomes a data URL. The
// placeholder test parses a layout and a master into tables, looks boxes and anchors up across
// both, and then merges them. Precedence is the common thread, since duplicate ids, entries and
// placeholder keys each have a fixed winner.
TEST(PptxPackage, PartNames) {
  struct Case {
    std::string rels, target, want;
  } resolve[] = {
      {"ppt/slides/_rels/slide1.xml.rels", "../media/image1.png", "ppt/media/image1.png"},
      {"ppt/slides/_rels/slide1.xml.rels", "/ppt/media/image1.png", "ppt/media/image1.png"},
      {"ppt/slides/_rels/slide1.xml.rels", "/ppt/slideLayouts/slideLayout2.xml", "ppt/slideLayouts/slideLayout2.xml"},
      {"ppt/slides/_rels/slide1.xml.rels", "../../../x.png", "x.png"},
      {"ppt/slides/_rels/slide1.xml.rels", "./a//b/../c.xml", "ppt/slides/a/c.xml"},
      {"ppt/_rels/presentation.xml.rels", "slides/slide2.xml", "ppt/slides/slide2.xml"},
      {"_rels/.rels", "ppt/presentation.xml", "ppt/presentation.xml"},
      {"no-rels-folder.rels", "a/b.xml", "a/b.xml"},
      {"ppt/slides/_rels/slide1.xml.rels", "..\\media\\a.png", "ppt/slides/..\\media\\a.png"},
      {"ppt/slides/_rels/slide1.xml.rels", "../..", ""},
  };
  // Relative targets start from the folder that holds `_rels`: from ppt/slides,
  // "../media/image1.png" drops "slides" and gives ppt/media/image1.png. A leading slash starts at
  // the package root, and surplus ".." steps stop there, so three of them from two folders deep
  // still give x.png. Backslashes are ordinary characters here.
  for (const auto& c : resolve) EXPECT_EQ(pptx::resolveRelPath(c.rels, c.target), c.want) << c.target;

  struct Norm {
    std::string folder, target, want;
  } normalize[] = {
      {"ppt/theme", "..\\media\\image2.jpeg", "ppt/media/image2.jpeg"},
      {"ppt/theme", "/ppt/media/a.png", "ppt/media/a.png"},
      {"", "media/a.png", "media/a.png"},
  };
  // This helper takes the folder itself instead of a relationships part's name and, unlike
  // resolveRelPath, treats backslashes as separators.
  for (const auto& c : normalize) EXPECT_EQ(pptx::normalizeZipPath(c.folder, c.target), c.want) << c.target;

  EXPECT_EQ(pptx::slideRelsName("ppt/slides/slide3.xml"), "ppt/slides/_rels/slide3.xml.rels");
  EXPECT_EQ(pptx::slideRelsName("ppt/slideLayouts/slideLayout2.xml"), "ppt/slideLayouts/_rels/slideLayout2.xml.rels");
  // A part at the package root gets no leading slash before `_rels`.
  EXPECT_EQ(pptx::slideRelsName("odd.xml"), "_rels/odd.xml.rels");
}

TEST(PptxPackage, RelationshipTables) {
  std::string xml = relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                             {"rId2", "image", "../media/a.png"},
                             {"rId2", "image", "../media/b.png"},
                             {"rId3", "notesSlide", ""},
                             {"rId4", "notesSlide", "../notesSlides/notesSlide7.xml"},
                             {"", "image", "../media/c.png"}});
  pptx::RelTable t = pptx::parseRels(xml);
  // Six relationships leave three ids: rId1, rId2 and rId4. The two rId2 entries share one key,
  // and those with an empty target or an empty id are not stored.
  EXPECT_EQ(t.byId.size(), 3u);
  EXPECT_EQ(*t.target("rId2"), "../media/b.png");  // the later duplicate wins
  EXPECT_EQ(t.target("rId9"), nullptr);
  const std::string relsName = "ppt/slides/_rels/slide1.xml.rels";
  EXPECT_EQ(pptx::relsOfType(&t, relsName, "slideLayout"), "ppt/slideLayouts/slideLayout1.xml");
  EXPECT_EQ(pptx::relsOfType(&t, relsName, "notesSlide"), "ppt/notesSlides/notesSlide7.xml");  // empty target skipped
  EXPECT_EQ(pptx::relsOfType(&t, relsName, "chart"), "");
  // A null table is accepted and gives the same empty name as a type that is not found, so a
  // caller need not tell the two apart.
  EXPECT_EQ(pptx::relsOfType(nullptr, relsName, "slideLayout"), "");
  // Broken XML keeps what came before the break.
  EXPECT_EQ(pptx::parseRels(xml.substr(0, xml.find("rId3"))).byId.size(), 2u);
}

TEST(PptxPackage, PicturesKeepTheirType) {
  struct Case {
    std::string name, mime;
  } cases[] = {
      {"a.png", "image/png"},    {"a.JPG", "image/jpeg"},         {"a.jpeg", "image/jpeg"},
      {"a.gif", "image/gif"},    {"a.bmp", "image/bmp"},          {"a.svg", "image/svg+xml"},
      {"a.webp", "image/webp"},  {"a.emf", "image/x-emf"},        {"a.wmf", "image/x-wmf"},
      {"a.tif", "image/tiff"},   {"a.TIFF", "image/tiff"},        {"a.wdp", "application/octet-stream"},
      {"a", "application/octet-stream"},
  };
  Entries entries;
  for (const auto& c : cases) entries.emplace_back("ppt/media/" + c.name, "bytes");
  std::string zip = zipOf(entries);
  auto pkg = pptx::Package::open(zip);
  ASSERT_TRUE(pkg.ok());
  for (const auto& c : cases) {
    auto url = pptx::loadMedia(*pkg, "ppt/slides/slide1.xml", "../media/" + c.name);
    ASSERT_TRUE(url.has_value()) << c.name;
    // The entries have the same content, so the Base64 part is the same in every row and only the
    // type varies. The extension decides it whatever its case; an unknown or absent one gives
    // application/octet-stream.
    EXPECT_EQ(*url, "data:" + c.mime + ";base64,Ynl0ZXM=") << c.name;
  }
  EXPECT_EQ(pptx::loadMedia(*pkg, "ppt/slides/slide1.xml", "/ppt/media/a.png"), "data:image/png;base64,Ynl0ZXM=");
  // A missing part gives no value at all, not a data URL with an empty body.
  EXPECT_FALSE(pptx::loadMedia(*pkg, "ppt/slides/slide1.xml", "../media/missing.png").has_value());
}

TEST(PptxPackage, TheLaterEntryOfANameWins) {
  // dup.zip (Python's zipfile) holds a.xml twice: "first", then "second".
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/zip/dup.zip");
  ASSERT_TRUE(bytes.ok());
  auto pkg = pptx::Package::open(*bytes);
  ASSERT_TRUE(pkg.ok());
  // The name is listed once although the archive stores two entries for it.
  EXPECT_EQ(pkg->names(), std::vector<std::string>{"a.xml"});
  auto part = pkg->part("a.xml");
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(*part, "second");
  EXPECT_EQ(pkg->part("nope").error(), "entry not found: nope");
}

TEST(PptxPackage, AttributeNumbers) {
  struct Case {
    std::string text;
    int64_t digits, signedValue;
  } cases[] = {
      {"12192000", 12192000, 12192000}, {"-100", 0, -100}, {"+7", 0, 7},   {"12ab", 12, 12},
      {"", 0, 0},                       {"abc", 0, 0},     {"-", 0, 0},    {"99999999999999999999999", 999999999999999999, 999999999999999999},
  };
  for (const auto& c : cases) {
    // leadingDigits stops at the first character that is not a digit, so a sign at the front
    // already gives 0, while signedDigits accepts one plus or minus. The overlong row must come
    // out as a value that fits int64_t instead of overflowing.
    EXPECT_EQ(pptx::leadingDigits(c.text), c.digits) << c.text;
    EXPECT_EQ(pptx::signedDigits(c.text), c.signedValue) << c.text;
  }
}

TEST(PptxPlaceholders, KeysAndLookupOrder) {
  std::string layoutXml = slideXml(
      shape("", xfrm(1, 1, 10, 10), "<p:ph type=\"title\"/>", "<a:bodyPr anchor=\"b\"/>") +
      shape("", xfrm(2, 2, 20, 20), "<p:ph type=\"body\" idx=\"1\"/>", "<a:bodyPr anchor=\"just\"/>") +
      shape("", xfrm(3, 3, 30, 30), "<p:ph idx=\"7\"/>") +
      // An offset without a size stores no box; a later shape of a key wins.
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"dt\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"5\" y=\"5\"/></a:xfrm></p:spPr></p:sp>" +
      shape("", xfrm(-4, 4, 40, 40), "<p:ph idx=\"7\"/>"), "sldLayout");
  // A placeholder is stored under its type (t:), its index (i:) and the pair (b:), as far as it
  // has them. The body with index 1 fills three keys, the title without an index only t:title.
  pptx::PhTables layout = pptx::parsePlaceholderTables(layoutXml);
  EXPECT_EQ(layout.boxes.size(), 5u);  // t:title, t:body, b:body|1, i:1, i:7
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(layout.boxes.at("b:body|1"), (pptx::PhXfrm{2, 2, 20, 20}));
  EXPECT_EQ(layout.boxes.at("i:7"), (pptx::PhXfrm{-4, 4, 40, 40}));
  EXPECT_EQ(layout.boxes.count("t:dt"), 0u);
  EXPECT_EQ(layout.anchors.at("t:title"), "b");
  // The layout wrote "just" for this anchor; the table holds it as "ctr".
  EXPECT_EQ(layout.anchors.at("i:1"), "ctr");

  // The master's title box and anchor differ from the layout's on purpose, so a lookup in the
  // wrong order shows up in the result.
  pptx::PhTables master = pptx::parsePlaceholderTables(slideXml(
      shape("", xfrm(9, 9, 90, 90), "<p:ph type=\"title\"/>", "<a:bodyPr anchor=\"t\"/>") +
      shape("", xfrm(8, 8, 80, 80), "<p:ph type=\"ftr\" idx=\"3\"/>", "<a:bodyPr anchor=\"t\"/>"), "sldMaster"));

  struct Case {
    std::string type, idx;
    std::optional<pptx::PhXfrm> box;
    std::optional<std::string> anchor;
  } cases[] = {
      {"title", "", pptx::PhXfrm{1, 1, 10, 10}, "b"},        // layout before master
      {"ctrTitle", "", pptx::PhXfrm{1, 1, 10, 10}, "b"},     // its variant
      {"subTitle", "1", pptx::PhXfrm{2, 2, 20, 20}, "ctr"},  // b:subTitle|1 missing, t:body found
      {"body", "7", pptx::PhXfrm{2, 2, 20, 20}, "ctr"},      // t:body before i:7
      {"pic", "7", pptx::PhXfrm{-4, 4, 40, 40}, std::nullopt},
      {"ftr", "3", pptx::PhXfrm{8, 8, 80, 80}, "t"},         // only the master has it
      {"sldNum", "", std::nullopt, std::nullopt},
      {"", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The pair key is tried first, then the type, then the index. For "pic" with index 7 only i:7
    // matches, which gives the box at -4, 4; its anchor stays empty because that shape's bodyPr
    // names none.
    EXPECT_EQ(pptx::lookupPhXfrm(layout, master, c.type, c.idx), c.box) << c.type << "|" << c.idx;
    EXPECT_EQ(pptx::lookupPhVanchor(layout, master, c.type, c.idx), c.anchor) << c.type << "|" << c.idx;
  }

  pptx::PhTables merged = master;
  // Merging only adds keys the target lacks, so the table merged first has priority. That is the
  // reverse of parsing a single part, where the later shape replaces the earlier one.
  pptx::mergePlaceholderTables(merged, layout);
  EXPECT_EQ(merged.boxes.at("t:title"), (pptx::PhXfrm{9, 9, 90, 90}));  // the first keeps its key
  EXPECT_EQ(merged.boxes.at("i:7"), (pptx::PhXfrm{-4, 4, 40, 40}));
}

}  // namespace
