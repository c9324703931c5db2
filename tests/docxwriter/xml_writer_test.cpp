/*
 * Runs the xml escaping functions and the element writer on short strings and compares the exact
 * bytes they return. The escaping tests call the functions alone; the writer test builds one
 * document with chained calls, where attributes and text are escaped on the way in.
 */
#include <gtest/gtest.h>

#include "xml/writer.h"

namespace quillmere::xml {
namespace {

TEST(XmlWriter, EscapesAndDropsForbidden) {
  EXPECT_EQ(escapeText("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(escapeAttr("a&b<c>d\"e'f"), "a&amp;b&lt;c>d&quot;e'f");
  // The length of 11 takes in the literal's own terminating NUL after its ten characters, so a NUL
  // must be dropped as well.
  EXPECT_EQ(escapeText(std::string("a\x01\x0b\x1f\tb\nc\rd", 11)), "a\tb\nc\rd");
  EXPECT_EQ(escapeText("x\xEF\xBF\xBEy\xEF\xBF\xBFz"), "xyz");        // U+FFFE, U+FFFF
  EXPECT_EQ(escapeAttr("\xff" "a"), "\xEF\xBF\xBD" "a");              // invalid byte -> U+FFFD
  EXPECT_EQ(escapeText("中文 ⟨⟩"), "中文 ⟨⟩");
  EXPECT_EQ(dropForbidden(std::string("a\0b", 3)), "ab");
}

// Runs of plain bytes are copied whole: escapes at the edges and between
// runs, and the check that lets clean text through untouched.
TEST(XmlWriter, EscapesAtRunEdgesAndKnowsCleanText) {
  EXPECT_EQ(escapeText("&plain text<"), "&amp;plain text&lt;");
  EXPECT_EQ(escapeText("ab\x01" "cd&&ef"), "abcd&amp;&amp;ef");
  EXPECT_EQ(escapeAttr(std::string(40, 'x') + "\"" + "中"), std::string(40, 'x') + "&quot;中");
  const std::string cases[] = {"",       "plain",          "tab\tLF\nCR\r", std::string("a\0b", 3), "\x1f",
                               "中文",   "\xEF\xBF\xBD",    "\xEF\xBF\xBE",    "\xff" "a",               "a\xe4\xb8"};
  for (const auto& s : cases) EXPECT_EQ(isClean(s), dropForbidden(s) == s) << s;
}

TEST(XmlWriter, BuildsElements) {
  Writer w;
  w.declaration();
  w.open("a:root").attr("x", "1&\"").attr("n", 7LL);
  w.open("b").close();
  w.element("c", "t<");
  // Empty text through element() gives a start and an end tag, while open() closed at once gives
  // the self-closed form.
  w.element("d", "");
  w.open("e").text("q\x02").close();
  EXPECT_EQ(w.take(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<a:root x=\"1&amp;&quot;\" n=\"7\"><b/><c>t&lt;</c><d></d><e>q</e></a:root>");
}

}  // namespace
}  // namespace quillmere::xml
