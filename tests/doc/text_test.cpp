// The story's characters: the Clx walk, compressed pieces under their code
// page, positions and CPs, the field filter and the printable-text scan.
#include <gtest/gtest.h>

#include "doc_builder.h"
#include "parser/doc/pieces.h"
#include "parser/doc/text.h"

using namespace doctest;
namespace doc = quillmere::parser::doc;

namespace {

doc::DecodedStory storyOf(const Word& w) {
  Streams s = layout(w);
  doc::ByteView wd(s.wordDocument), table(s.table);
  return doc::decodeMainRunes(wd, table, doc::readFib(wd));
}

TEST(DocText, CompressedPiecesUnderTheirCodePage) {
  struct Case {
    std::string name;
    Word word;
    std::string text;
  } cases[] = {
      // No candidate: 8-bit text is cp1252, one character per byte.
      {"cp1252", Word{{ansi("caf\xE9 \x93ok\x94\r")}}, "café “ok”\r"},
      {"unknown candidate falls to 1252", Word{{ansi("\xE9\r")}, kWhich1Table, 4242}, "é\r"},
      {"936 candidate", Word{{ansi("\xC4\xE3\xBA\xC3!\r")}, kWhich1Table, 936}, "你好!\r"},
      {"874 is Thai", Word{{ansi("\xA1\r")}, kWhich1Table, 874}, "ก\r"},
      {"10000 is Mac Roman", Word{{ansi("\x8E\r")}, kWhich1Table, 10000}, "é\r"},
      {"mixed pieces", Word{{ansi("A\xE9"), unicode("中文"), ansi("z\r")}}, "Aé中文z\r"},
      {"property entry before the pieces", Word{{unicode("ok\r")}, kWhich1Table, 0, true}, "ok\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc::storyText(storyOf(c.word).chars), c.text) << c.name;
}

TEST(DocText, DoubleByteCharactersKeepTheirFirstBytesPositionAndCp) {
  Word w{{unicode("ab"), ansi("x\xC4\xE3y\r")}, kWhich1Table, 936};
  auto s = storyOf(w);
  ASSERT_EQ(s.size(), 6u);
  std::uint32_t base = 1024 + 4;  // after the UTF-16 piece's four bytes
  EXPECT_EQ(s.chars[3], U'你');
  EXPECT_EQ(s.bytePos, (std::vector<std::uint32_t>{1024, 1026, base, base + 1, base + 3, base + 4}));
  EXPECT_EQ(s.cps, (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 6}));
  // ccpText cuts the story by CP: the character starting at CP 5 is out.
  w.ccpText = 5;
  EXPECT_EQ(doc::storyText(storyOf(w).chars), "abx你");
}

TEST(DocText, ClxWalk) {
  auto plc = std::string(4, '\0') + le32(1) + std::string(8, '\0');
  struct Case {
    std::string name, clx;
    bool found;
  } cases[] = {
      {"type 1 of size 4 then type 2", std::string("\x01\x04\x00", 3) + "abcd\x02" + le32(16) + plc, true},
      {"type 2 alone", "\x02" + le32(16) + plc, true},
      {"other first byte", "\x03" + le32(16) + plc, false},
      {"type 2 longer than the Clx", "\x02" + le32(99) + plc, false},
      {"type 2 of size 0", "\x02" + le32(0), false},
      {"type 1 header cut", std::string("\x01\x04", 2), false},
  };
  for (const auto& c : cases) {
    auto r = doc::findPlcPcd(doc::ByteView(c.clx));
    EXPECT_EQ(r.has_value(), c.found) << c.name;
  }
}

TEST(DocText, FieldInstructionsAreNotText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"See \x13 HYPERLINK \"http://x\" \x14the site\x15 now", "See the site now"},
      {"\x13 EMBED Word.Document.8 \x15", ""},
      {"\x13 TOC \\o \"1-3\" \x14Heading 1\t1\x15", "Heading 1\t1"},
      // Nesting: a field inside an instruction goes with it; a field inside
      // a result keeps its own result.
      {"a\x13 IF \x13 PAGE \x14" "3\x15 = 1 \x14yes\x15" "b", "ayesb"},
      {"\x13 X \x14r1\x13 Y \x14r2\x15r3\x15", "r1r2r3"},
      // Stray marks: a separator or end without a begin drops only itself.
      {"x\x14y\x15z", "xyz"},
      {"open \x13 never closed", "open "},
  };
  for (const auto& c : cases) {
    std::u32string u = quillmere::base::decodeUtf8(c.in);
    auto kept = doc::dropFieldCodes(std::vector<char32_t>(u.begin(), u.end()));
    EXPECT_EQ(doc::storyText(kept), c.out) << c.in;
  }
  // The reader's body shows the result only.
  Word w{{unicode("See \x13 HYPERLINK \"http://example.com\" \x14the site\x15.\r")}};
  EXPECT_EQ(bodyText(parse(docFile(w))), "See the site.");
}

TEST(DocText, ScanTextFindsPrintableLines) {
  EXPECT_EQ(doc::scanText(std::string("\x01\x02Hello\x00world\rAgain", 19)), "Hello\nworld\nAgain");
  EXPECT_EQ(doc::scanText(utf16("Wide text\r第二行")), "Wide text\n第二行");
  EXPECT_EQ(doc::scanText(std::string("\xFF\xFE", 2) + utf16("Tab\there")), "Tab\there");
  EXPECT_EQ(doc::utf16leToString(utf16("x😀y") + "\x00"), "x😀y");  // odd last byte ignored
  EXPECT_EQ(doc::utf16leToString(std::string("\x00\xD8" "a\x00", 4)), "\xEF\xBF\xBD" "a");
}

}  // namespace
