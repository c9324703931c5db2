#include <gtest/gtest.h>

#include "base/codepage.h"

using namespace quillmere::base;

namespace {

std::string dec(int cp, std::string_view bytes) {
  auto d = CodepageDecoder::ForCodepage(cp);
  EXPECT_TRUE(d.ok()) << cp;
  return d.ok() ? d->decode(bytes) : std::string();
}

}  // namespace

TEST(Codepage, DecodesEachPageItsOwnWay) {
  struct Case {
    int cp;
    std::string bytes, utf8;
  } cases[] = {
      {1252, "caf\xE9 \x80 \x93x\x94", "café € “x”"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {1250, "\x8A\x9E", "Šž"},
      {1255, "\xF9\xEC\xE5\xED", "שלום"},  // letters iconv holds back, for points that may follow
      {874, "\xA1\xD2", "กา"},              // Thai, not GBK
      {10000, "\x8E\x87\xA5", "éá•"},         // Mac Roman, not GBK
      {936, "\xC4\xE3\xBA\xC3", "你好"},
      {950, "\xA4\xA4\xA4\xE5", "中文"},
      {932, "\x83\x65\x83\x58\x83\x67", "テスト"},
      {949, "\xC7\xD1\xB1\xDB", "한글"},
      {54936, "\x81\x30\x81\x30", "\xC2\x80"},  // a four-byte GB18030 sequence
      {65001, "a\xE2\x82\xAC", "a€"},
  };
  for (const auto& c : cases) EXPECT_EQ(dec(c.cp, c.bytes), c.utf8) << c.cp;
}

TEST(Codepage, BadBytesBecomeOneReplacementEach) {
  EXPECT_EQ(dec(936, "a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A lead byte cut off by the end of the input.
  EXPECT_EQ(dec(936, "x\xC4"), "x\xEF\xBF\xBD");
  EXPECT_EQ(dec(65001, "\xC3(\xE2\x82"), "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(dec(1253, "\xAA"), "\xEF\xBF\xBD");  // unassigned in CP1253
}

TEST(Codepage, Cp1258FlushesTheLastLetter) {
  // CP1258 holds a letter back to compose it with a following tone mark:
  // the last one must still come out.
  EXPECT_EQ(dec(1258, "Vi\xEA\xF2t"), "Vi\xE1\xBB\x87t");  // ê + dot below: ệ
  EXPECT_EQ(dec(1258, "Vi\xEA"), "Vi\xC3\xAA");
  EXPECT_EQ(dec(1258, "a"), "a");
  EXPECT_EQ(dec(1258, "a\xEC"), "\xC3\xA1");  // a + combining acute composes to á
  auto d = CodepageDecoder::ForCodepage(1258);
  ASSERT_TRUE(d.ok());
  auto chars = d->decodeChars("ba\xEC" "c");
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].cp, U'b');
  EXPECT_EQ(chars[1].cp, U'\u00E1');
  EXPECT_EQ(chars[1].offset, 1u);
  EXPECT_EQ(chars[2].cp, U'c');
  EXPECT_EQ(chars[2].offset, 3u);
}

TEST(Codepage, CharactersKeepTheOffsetOfTheirFirstByte) {
  auto d = CodepageDecoder::ForCodepage(936);
  ASSERT_TRUE(d.ok());
  auto chars = d->decodeChars("A\xC4\xE3\xFF" "B\xBA\xC3");
  std::vector<std::pair<char32_t, std::size_t>> got;
  for (auto c : chars) got.emplace_back(c.cp, c.offset);
  std::vector<std::pair<char32_t, std::size_t>> want = {
      {U'A', 0}, {U'你', 1}, {0xFFFD, 3}, {U'B', 4}, {U'好', 5}};
  EXPECT_EQ(got, want);
}

TEST(Codepage, TellsAnIncompleteTail) {
  auto d = CodepageDecoder::ForCodepage(932);
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(d->endsIncomplete("\x83"));
  EXPECT_FALSE(d->endsIncomplete("\x83\x65"));
  EXPECT_FALSE(d->endsIncomplete("A"));
  auto w = CodepageDecoder::ForCodepage(1252);
  ASSERT_TRUE(w.ok());
  EXPECT_FALSE(w->endsIncomplete("\x83"));
}

TEST(Codepage, UnknownPagesAreRefused) {
  EXPECT_FALSE(CodepageDecoder::ForCodepage(12345).ok());
  EXPECT_EQ(CodepageDecoder::ForCodepage(12345).error(), "unknown code page 12345");
  EXPECT_FALSE(codepageCharset(0).has_value());
  EXPECT_EQ(*codepageCharset(936), "GBK");
  // The convenience form falls back to UTF-8.
  EXPECT_EQ(decodeCodepage("h\xC3\xA9", 12345), "hé");
}

TEST(Codepage, DecoderIsReusable) {
  auto d = CodepageDecoder::ForCodepage(936);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->decode("\xC4"), "\xEF\xBF\xBD");
  // No state leaks from the cut-off lead byte into the next call.
  EXPECT_EQ(d->decode("\xBA\xC3"), "好");
  CodepageDecoder moved = std::move(*d);
  EXPECT_EQ(moved.decode("\xC4\xE3"), "你");
}
