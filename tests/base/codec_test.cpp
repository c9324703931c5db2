/*
 * Checks the text conversions against tables of known answers: Base64 both ways, UTF-8 repair and
 * counting, UTF-16, and ASCII case and trimming. The tables lean on malformed input, where the
 * exact result matters most to callers.
 */
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/utf8.h"

using namespace quillmere::base;

TEST(Base64, EncodeDecodeTable) {
  struct Case { std::string plain, encoded; };
  // The last row needs its explicit length because it starts with a NUL. Its bits split into 0,
  // 15, 63 and 62, which covers both "/" and "+".
  const Case cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded);
    auto d = base64Decode(c.encoded);
    ASSERT_TRUE(d.ok()) << c.encoded;
    EXPECT_EQ(*d, c.plain);
    std::string uri = "data:x;base64,";
    base64Append(uri, c.plain);
    EXPECT_EQ(uri, "data:x;base64," + c.encoded);
  }
}

TEST(Base64, StrictDecoderRefuses) {
  // "Zh==" has set bits that the single decoded byte would discard; the accepted spelling is
  // "Zg==". The others fail on padding, white space or the URL alphabet.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9v", "Zm9-", "Zh==", "Zm8=Zm8=", "=Zm8"}) {
    EXPECT_FALSE(base64Decode(bad).ok()) << bad;
  }
}

TEST(Utf8, InvalidBytesBecomeReplacementEach) {
  struct Case { std::string in, out; size_t codePoints; };
  const Case cases[] = {
      {"abc", "abc", 3},
      {"caf\xc3\xa9", "caf\xc3\xa9", 4},
      {"\xe4\xbd\xa0\xe5\xa5\xbd", "\xe4\xbd\xa0\xe5\xa5\xbd", 2},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 1},
      {"a\xffz", "a\xef\xbf\xbdz", 3},
      {"\xc3", "\xef\xbf\xbd", 1},                                      // truncated
      {"\xe4\xbd", "\xef\xbf\xbd\xef\xbf\xbd", 2},                      // truncated, one per byte
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", 2},                      // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", 3},      // surrogate
      {"\xef\xbf\xbd", "\xef\xbf\xbd", 1},                              // a real U+FFFD stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitizeUtf8(c.in), c.out);
    EXPECT_EQ(codePointCount(c.in), c.codePoints);
    // Valid means that repair changes nothing, which also holds for a genuine U+FFFD.
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
  }
}

TEST(Utf8, OffsetsAndUtf16) {
  std::string s = "a\xe4\xbd\xa0\xf0\x9f\x98\x80z";
  // The characters take 1, 3, 4 and 1 bytes; the final 9 is the end of the string, so there is one
  // more offset than characters.
  EXPECT_EQ(codePointOffsets(s), (std::vector<size_t>{0, 1, 4, 8, 9}));
  std::u16string w = utf8ToUtf16(s);
  EXPECT_EQ(w.size(), 5u);  // the emoji is a surrogate pair
  EXPECT_EQ(utf16ToUtf8(w), s);
  EXPECT_EQ(utf16ToUtf8(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xef\xbf\xbdy");
  EXPECT_EQ(encodeUtf8(decodeUtf8(s)), s);
}

TEST(Ascii, CaseHelpers) {
  EXPECT_EQ(toLowerAscii("ReADme.DOCX"), "readme.docx");
  EXPECT_EQ(toUpperAscii("a\xc3\xa9z"), "A\xc3\xa9Z");  // bytes beyond ASCII untouched
  EXPECT_TRUE(equalsFoldAscii("Heading1", "HEADING1"));
  EXPECT_TRUE(endsWithFoldAscii("a.MarkDown", ".markdown"));
  EXPECT_FALSE(endsWithFoldAscii("md", ".md"));
  EXPECT_EQ(trimAscii("  \t x y \r\n"), "x y");
}
