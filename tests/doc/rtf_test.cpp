// RTF content under a .doc name: the sniff, the destinations skipped, the
// switches per group, Unicode and code-page text, tables as paragraphs.
#include <gtest/gtest.h>

#include "core/json.h"
#include "parser/doc/doc_parser.h"
#include "parser/doc/rtf.h"

namespace doc = quillmere::parser::doc;
using nlohmann::json;

namespace {

json read(const std::string& rtf) {
  auto r = doc::readDoc(rtf);
  EXPECT_TRUE(r.ok());
  return json::parse(quillmere::core::EncodeDocument(r->document));
}

// The paragraphs' texts, "" for an empty one.
std::vector<std::string> texts(const std::string& rtf) {
  std::vector<std::string> out;
  json doc = read(rtf);
  for (const auto& b : doc["blocks"])
    out.push_back(b["inline"].empty() ? "" : b["inline"][0]["content"].get<std::string>());
  return out;
}

using V = std::vector<std::string>;

TEST(DocRtf, Sniff) {
  EXPECT_TRUE(doc::isRTFContent("\r\n\n \t{\\rtf1 x}"));
  EXPECT_TRUE(doc::isRTFContent(std::string("\0\0{\\rtf", 7)));
  EXPECT_FALSE(doc::isRTFContent("x{\\rtf1}"));
  EXPECT_FALSE(doc::isRTFContent("{\\rt"));
  // An RTF named report.doc: no page number, no warnings.
  auto r = doc::readDoc("\r\n\r\n{\\rtf1\\ansi Hello\\par}");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->warnings.empty());
  EXPECT_FALSE(r->document.pageNumber.has_value());
}

TEST(DocRtf, TextCases) {
  struct Case {
    std::string rtf;
    V want;
  } cases[] = {
      {"{\\rtf1{\\*\\generator Writer 7;}Hello\\par World}", {"Hello", "World"}},
      // Destinations without body text (font names are not the first paragraph).
      {"{\\rtf1{\\fonttbl{\\f0\\froman Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
       "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}Body\\par}",
       {"Body", ""}},
      {"{\\rtf1{\\header Page 1}{\\footer{\\field{\\*\\fldinst PAGE}{\\fldrslt 2}} of 2}Text\\par}", {"Text", ""}},
      {"{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt the site}}.}", {"See the site."}},
      {"{\\rtf1 a{\\pict\\pngblip 89504e47}b{\\object{\\*\\objdata 0102}{\\result c}}d}", {"abd"}},
      {"{\\rtf1 note{\\footnote\\pard Footnote text}.\\par}", {"note.", ""}},
      // \u with its fallback skipped; negative values; surrogate pairs; \uc.
      {"{\\rtf1\\uc1 \\u20320?\\u22909?\\par \\u-3913 ?x\\par \\u-10179?\\u-8704?}", {"你好", "\xEF\x82\xB7x", "😀"}},
      {"{\\rtf1\\uc2 \\u20320\\'c4\\'e3z\\uc0 \\u22909 w}", {"你z好w"}},
      // \'hh by \ansicpg, GBK when absent; a literal trail byte after a lead.
      {"{\\rtf1 \\'c4\\'e3\\'41}", {"你A"}},
      {"{\\rtf1\\ansicpg1252 caf\\'e9}", {"café"}},
      {"{\\rtf1\\ansicpg932 \\'83e\\'83\\'58}", {"テス"}},
      {"{\\rtf1\\ansicpg936 \\'c4 x}", {"\xEF\xBF\xBD x"}},
      // \bin data is bytes, never text; source line breaks are ignored.
      {"{\\rtf1 a\\bin3 }{b\r\nc}", {"ac"}},
      {"{\\rtf1 x\\tab y\\line z\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet\\~\\_\\-\\\\\\{\\}}",
       {"x y z—–‘’“”•\xC2\xA0\xE2\x80\x91-\\{}"}},
      // A row's cells in one paragraph, one space apart; \row ends it.
      {"{\\rtf1\\trowd\\cellx1000\\cellx2000 \\intbl A\\cell B\\cell \\row \\intbl \\cell C\\cell\\row After\\par}",
       {"A B", "C", "After", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(c.rtf), c.want) << c.rtf;
}

TEST(DocRtf, SwitchesFollowGroupsAndThePlainWord) {
  struct Case {
    std::string rtf;
    std::vector<std::array<bool, 3>> want;  // bold, italic, underline per paragraph
  } cases[] = {
      // The switches at the paragraph's first character hold for its one run.
      {"{\\rtf1\\b Bold\\b0  plain\\par}", {{true, false, false}, {false, false, false}}},
      // A style sheet's bold stays in its group.
      {"{\\rtf1{\\stylesheet{\\s1\\b Heading;}}{\\b\\i x}y\\par z}", {{true, true, false}, {false, false, false}}},
      {"{\\rtf1{\\ul u}\\par\\ulw w\\ulnone\\par\\ul0 n\\par\\b\\i\\ul\\plain p}",
       {{false, false, true}, {false, false, true}, {false, false, false}, {false, false, false}}},
  };
  // The first case's paragraph is Bold-plain as one run.
  EXPECT_EQ(texts(cases[0].rtf)[0], "Bold plain");
  for (const auto& c : cases) {
    json b = read(c.rtf)["blocks"];
    ASSERT_EQ(b.size(), c.want.size()) << c.rtf;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (b[i]["inline"].empty()) continue;
      json t = b[i]["inline"][0];
      EXPECT_EQ(t.value("bold", false), c.want[i][0]) << c.rtf << " #" << i;
      EXPECT_EQ(t.value("italic", false), c.want[i][1]) << c.rtf << " #" << i;
      EXPECT_EQ(t.value("under", false), c.want[i][2]) << c.rtf << " #" << i;
    }
  }
}

TEST(DocRtf, NothingReadWarns) {
  auto r = doc::readDoc("{\\rtf1{\\fonttbl{\\f0 Arial;}}}");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->warnings.size(), 1u);
  EXPECT_EQ(r->warnings[0].message, "RTF 解析未产生内容");
  EXPECT_EQ(r->warnings[0].level, "warn");
  EXPECT_EQ(r->document.blocks.size(), 1u);  // the one empty paragraph
}

TEST(DocRtf, HostileNestingAndTruncation) {
  // Deep nesting is capped and read iteratively; the text still comes out.
  std::string deep = "{\\rtf1 " + std::string(200000, '{') + "\\b deep" + std::string(200000, '}') + " tail}";
  EXPECT_EQ(texts(deep), V{"deep tail"});
  std::string unclosed = "{\\rtf1 " + std::string(100000, '{') + "x";
  EXPECT_EQ(texts(unclosed), V{"x"});
  for (std::string cut : {"{\\rtf1 \\", "{\\rtf1 \\'", "{\\rtf1 \\'4", "{\\rtf1 \\u", "{\\rtf1 \\bin99999999999 ab",
                          "{\\rtf1 {\\*", "{\\rtf1 \\u-99999999999999999999?"}) {
    auto r = doc::readDoc(cut);
    EXPECT_TRUE(r.ok()) << cut;
  }
}

}  // namespace
