// The raw pass's paragraphs and cell-mark tables.
#include <gtest/gtest.h>

#include "core/json.h"
#include "doc_builder.h"
#include "parser/doc/doc_parser.h"
#include "parser/doc/raw_pass.h"

namespace doc = quillmere::parser::doc;
using nlohmann::json;

namespace {

json blocks(std::u32string text, std::vector<std::string> aligns = {}) {
  auto b = doc::blocksFromRaw(std::vector<char32_t>(text.begin(), text.end()), aligns);
  quillmere::core::Document d;
  d.blocks = b;
  return json::parse(quillmere::core::EncodeDocument(d))["blocks"];
}

json cell(const char* s, bool header = false) {
  json c = {{"inline", {{{"content", s}}}}};
  if (header) c["isHeader"] = true;
  return c;
}
json para(const char* s) { return {{"inline", {{{"content", s}}}}}; }

TEST(DocRawPass, CellMarkTables) {
  struct Case {
    std::u32string text;
    json want;
  } cases[] = {
      // A, cell, B, cell, cell, paragraph mark, C: one row of two header cells, then C.
      {U"A\aB\a\a\rC\r", {{{"rows", {{cell("A", true), cell("B", true)}}}}, para("C")}},
      // Rows end the table only when a paragraph with text follows.
      {U"a\ab\a\a\r\r c\ad\a\a\rafter\r",
       {{{"rows", {{cell("a", true), cell("b", true)}, {cell(" c"), cell("d")}}}}, para("after")}},
      // Trailing blank cells go; a row of blanks adds nothing.
      {U"x\a \a\a\r \a\a\r", {{{"rows", {{cell("x", true)}}}}}},
      {U"only text\r\r", {para("only text")}},
      {U"", json::array()},
  };
  for (const auto& c : cases) EXPECT_EQ(blocks(c.text), c.want) << c.want.dump();
}

TEST(DocRawPass, FootnoteMarksAlignmentsAndControlCharacters) {
  json b = blocks(U"one\x02 two\x02\rpic\x01 line\rcentred\r", {"", "", "center"});
  json want = {
      {{"inline", {{{"content", "one"}}, {{"type", "footnote"}, {"num", 1}, {"content", ""}},
                   {{"content", " two"}}, {{"type", "footnote"}, {"num", 2}, {"content", ""}}}}},
      para("pic line"),
      {{"inline", {{{"content", "centred"}}}}, {"align", "center"}},
  };
  EXPECT_EQ(b, want);
  // A line holding only an object anchor is no paragraph.
  EXPECT_EQ(blocks(U"\x01\rtext\r"), json::array({para("text")}));
  // A manual line break is a line feed in the run, through the story and
  // through the UTF-16 text from fcMin alike.
  for (bool pieceTable : {true, false}) {
    doctest::Streams s = doctest::layout(doctest::Word{{doctest::unicode("one\x0btwo\tthree\r")}});
    doc::ByteView wd(s.wordDocument), table(s.table);
    doc::Fib fib = doc::readFib(wd);
    quillmere::core::Document d;
    d.blocks = doc::extractBlocks(wd, pieceTable ? table : doc::ByteView(), fib);
    EXPECT_EQ(json::parse(quillmere::core::EncodeDocument(d))["blocks"], json::array({para("one\ntwo\tthree")})) << pieceTable;
  }
}

}  // namespace

TEST(DocElementCap, WordAndRtfPastTheCapAreRefused) {
  // Half a million footnote marks in one paragraph, a run each once read;
  // half a million RTF paragraphs.
  doctest::Word w;
  w.pieces = {doctest::ansi(std::string(500001, '\x02') + "\r")};
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 500001; ++i) rtf += "\\par ";
  rtf += "}";
  for (const std::string& file : {doctest::docFile(w), rtf}) {
    auto r = doc::readDoc(file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "document too large: more than 500000 paragraphs and runs");
  }
}
