/*
 * Checks the HTML clipboard format: building the header with its byte offsets, the payload without
 * that header, and cutting the fragment back out. The offsets are ten digits wide, so the header
 * stays 105 bytes whatever the content.
 */
#include "app/clipboard_html.h"

#include <gtest/gtest.h>

using namespace quillmere::app;

TEST(CfHtml, HeaderForThreeAsciiBytes) {
  const std::string header =
      "Version:0.9\r\n"
      "StartHTML:0000000105\r\n"
      "EndHTML:0000000172\r\n"
      "StartFragment:0000000137\r\n"
      "EndFragment:0000000140\r\n";
  ASSERT_EQ(header.size(), 105u);
  const std::string text = buildCfHtml("abc");
  EXPECT_EQ(text, header + "<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>");
  // 105 header bytes, 32 up to the fragment, 3 of content and 32 after it.
  EXPECT_EQ(text.size(), 172u);
  EXPECT_EQ(text.substr(137, 3), "abc");
}

TEST(CfHtml, OffsetsCountUtf8Bytes) {
  const std::string text = buildCfHtml("中");  // three bytes
  EXPECT_NE(text.find("EndHTML:0000000172\r\n"), std::string::npos);
  EXPECT_NE(text.find("EndFragment:0000000140\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(137, 3), "中");
  EXPECT_EQ(text.size(), 172u);
  const std::string longer = buildCfHtml("<b>日本語テキスト</b>");
  // 28 bytes here, so EndHTML is 169 + 28 = 197; counting characters would give less.
  const size_t n = std::string("<b>日本語テキスト</b>").size();
  char end[32];
  std::snprintf(end, sizeof end, "EndHTML:%010zu", 169 + n);
  EXPECT_NE(longer.find(end), std::string::npos);
  EXPECT_EQ(longer.size(), 169 + n);
}

TEST(CfHtml, LinuxPayloadIsTheTextFromStartHtml) {
  const std::string full = buildCfHtml("<i>x</i>");
  EXPECT_EQ(htmlClipboardText("<i>x</i>"), full.substr(105));
}

TEST(CfHtml, ExtractFragment) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>", "<b>x</b>"},
      {"Version:0.9\r\nStartHTML:0000000105\r\n<!--StartFragment-->a<!--EndFragment-->b<!--EndFragment-->", "a"},
      {"no markers at all", "no markers at all"},
      {"head<!--StartFragment-->tail without end", "tail without end"},
      {"<!--EndFragment-->x<!--StartFragment-->y", "y"},
      {"<!--startfragment-->lower case is not a marker", "<!--startfragment-->lower case is not a marker"},
      {"<!--StartFragment--><!--EndFragment-->", ""},
      {"", ""},
  };
  // The end marker is searched for after the start marker, and the first one found wins. Without a
  // start marker the input comes back whole; without an end marker the fragment runs to the end.
  for (const auto& c : cases) EXPECT_EQ(extractFragment(c.in), c.want) << c.in;
  EXPECT_EQ(extractFragment(buildCfHtml("中文")), "中文");
}
