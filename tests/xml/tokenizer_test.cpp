/*
 * Pins down how the tokenizer behaves by running short documents through it and comparing the
 * tokens that come out. Callers refill one Token through next() until it returns false, and the
 * kind left in that Token then says whether the input ended cleanly or failed. The table tests
 * flatten this stream with dump() and compare strings, while the others drive a Tokenizer directly
 * to see namespaces, depth, offsets, error text and the reading helpers. The last test replaces
 * fixed expectations with rules that must hold for thousands of truncated or altered inputs. No
 * state passes between tests.
 */
#include "xml/tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmere::xml {
namespace {

// Renders the whole token stream compactly: <p:l a=v> </p:l> "text" and a
// final $ (end) or !(error).
std::string dump(std::string_view input, Options opt = {}) {
  Tokenizer tz(input, opt);
  Token t;
  std::string s;
  while (tz.next(t)) {
    if (!s.empty()) s += ' ';
    switch (t.kind) {
      case TokenKind::StartElement:
        s += '<';
        if (!t.prefix.empty()) s += std::string(t.prefix) + ':';
        s += t.local;
        for (const auto& a : t.attrs) {
          s += ' ';
          if (!a.prefix.empty()) s += std::string(a.prefix) + ':';
          s += std::string(a.local) + '=' + a.value;
        }
        s += t.selfClosing ? "/>" : ">";
        break;
      case TokenKind::EndElement:
        s += "</";
        if (!t.prefix.empty()) s += std::string(t.prefix) + ':';
        s += std::string(t.local) + '>';
        break;
      case TokenKind::CharData:
        s += '"' + t.text + '"';
        break;
      default:
        break;
    }
  }
  // The separator is added only after a token, so empty input gives exactly "$".
  if (!s.empty()) s += ' ';
  s += t.kind == TokenKind::Error ? "!" : "$";
  return s;
}

// The strings reach dump() as plain C strings, so a row cannot hold a NUL byte; name only labels a
// failure.
struct Case {
  const char* name;
  const char* input;
  const char* tokens;
};

// Runs with default options, where malformed markup is repaired or kept as text but input that
// stops inside an open element or tag is still an error. A self-closing tag yields a start and an
// end token. In the white space row, a tab, a CR LF pair and a bare LF in an attribute each become
// one space, while the newline written as &#10; survives.
TEST(Tokenizer, LenientTable) {
  const Case cases[] = {
      {"plain", "<a>x</a>", "<a> \"x\" </a> $"},
      {"prefix kept apart", "<w:p w:rsid=\"1\" r:id='x'/>", "<w:p w:rsid=1 r:id=x/> </w:p> $"},
      {"unbound prefix", "<zz:a><zz:b/></zz:a>", "<zz:a> <zz:b/> </zz:b> </zz:a> $"},
      {"self closing", "<a><b/><c /></a>", "<a> <b/> </b> <c/> </c> </a> $"},
      {"predefined refs", "<a t=\"&lt;&amp;&quot;\">&lt;&gt;&amp;&apos;&quot;</a>",
       "<a t=<&\"> \"<>&'\"\" </a> $"},
      {"numeric refs", "<a>&#65;&#x42;&#X43;&#x4e2d;&#128512;</a>",
       "<a> \"AB&#X43;\xe4\xb8\xad\xf0\x9f\x98\x80\" </a> $"},
      {"bad numeric refs kept", "<a>&#0;&#xD800;&#x110000;&#;&#12a;</a>",
       "<a> \"&#0;&#xD800;&#x110000;&#;&#12a;\" </a> $"},
      {"unknown entity kept", "<a>&e; &nbsp; &amp x & y</a>", "<a> \"&e; &nbsp; &amp x & y\" </a> $"},
      {"mismatched end closes inner", "<a><b><c>x</a>y", "<a> <b> <c> \"x\" </c> </b> </a> \"y\" $"},
      {"stray end dropped", "<a>x</q>y</a>", "<a> \"x\" \"y\" </a> $"},
      {"end matched by local name", "<w:a>x</v:a>", "<w:a> \"x\" </w:a> $"},
      {"cdata", "<a>1<![CDATA[<b>&amp;]]>2</a>", "<a> \"1\" \"<b>&amp;\" \"2\" </a> $"},
      {"comments and pis skipped", "<?xml version=\"1.0\"?><!-- c --><a><?pi x?>1<!--<b>-->2</a>",
       "<a> \"1\" \"2\" </a> $"},
      {"doctype skipped", "<!DOCTYPE html PUBLIC \"-//x//>\" 'y'><a/>", "<a/> </a> $"},
      {"doctype with subset", "<!DOCTYPE x [<!ENTITY e \"]>\"><!-- ] > --><?p ]>?>]><a>&e;</a>",
       "<a> \"&e;\" </a> $"},
      {"lone lt is text", "<a>1 < 2 <3</a>", "<a> \"1 < 2 <3\" </a> $"},
      {"unquoted and bare attributes", "<a x=1 checked y = 'v' z=2/>", "<a x=1 checked=checked y=v z=2/> </a> $"},
      {"attribute white space", "<a v=\"1\t2\r\n3\n4&#10;5\"/>", "<a v=1 2 3 4\n5/> </a> $"},
      {"line ends in text", "<a>1\r\n2\r3</a>", "<a> \"1\n2\n3\" </a> $"},
      {"white space text kept", "<a> <b/>\n</a>", "<a> \" \" <b/> </b> \"\n\" </a> $"},
      {"bom skipped", "\xEF\xBB\xBF<a/>", "<a/> </a> $"},
      {"xmlns attributes kept", "<a xmlns=\"u\" xmlns:w=\"v\"/>", "<a xmlns=u xmlns:w=v/> </a> $"},
      {"truncated in text", "<a><b>hello", "<a> <b> \"hello\" !"},
      {"truncated in tag", "<a><b x=\"1", "<a> !"},
      {"truncated end tag", "<a>x</a", "<a> \"x\" !"},
      {"truncated comment", "<a><!-- x", "<a> !"},
      {"lone lt at end", "<a>x<", "<a> \"x\" !"},
      {"empty", "", "$"},
      {"text only", "abc", "\"abc\" $"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.input), c.tokens) << c.name;
}

// With auto-close on, a void element gets its end token at once, and an explicit </br> after it
// adds no second one. &NotEqualTilde; shows that one name may expand to two code points, U+2242
// and U+0338.
TEST(Tokenizer, HtmlOptions) {
  Options html;
  html.htmlEntities = true;
  html.htmlAutoClose = true;
  const Case cases[] = {
      {"html entities", "<a>&nbsp;&eacute;&hellip;&NotEqualTilde;&bogus;</a>",
       "<a> \"\xc2\xa0\xc3\xa9\xe2\x80\xa6\xe2\x89\x82\xcc\xb8&bogus;\" </a> $"},
      {"void left open", "<p>a<br>b<img src=x>c</p>", "<p> \"a\" <br> </br> \"b\" <img src=x> </img> \"c\" </p> $"},
      {"void closed by its end", "<p><br></br><BR/></p>", "<p> <br> </br> <BR/> </BR> </p> $"},
      {"void at end of input", "<br>", "<br> </br> $"},
      {"non-void not closed", "<p><b>x</p>", "<p> <b> \"x\" </b> </p> $"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.input, html), c.tokens) << c.name;
  // Without the options neither addition applies.
  EXPECT_EQ(dump("<p>&nbsp;<br></p>"), "<p> \"&nbsp;\" <br> </br> </p> $");
}

// Tokens completed before the fault are still delivered: the lone < row gives "1 " first. A fault
// inside a start tag, such as x=1 without quotes, yields no start token for that tag.
TEST(Tokenizer, StrictTurnsLeniencyIntoErrors) {
  Options strict;
  strict.strict = true;
  const Case cases[] = {
      {"well formed", "<?xml version=\"1.0\"?><a x=\"1\">&amp;<b/></a>", "<a x=1> \"&\" <b/> </b> </a> $"},
      {"unknown entity", "<a>&e;</a>", "<a> !"},
      {"mismatched", "<a><b></a>", "<a> <b> !"},
      {"stray end", "<a></b>", "<a> !"},
      {"unquoted", "<a x=1/>", "!"},
      {"bare attribute", "<a x/>", "!"},
      {"lone lt", "<a>1 < 2</a>", "<a> \"1 \" !"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.input, strict), c.tokens) << c.name;
}

// A DOCTYPE that declares an external entity: nothing is loaded and the
// reference stays as text, whatever the mode.
TEST(Tokenizer, DoctypeEntityNeverLoaded) {
  std::string doc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
      "<x>&e;</x>";
  for (bool html : {false, true}) {
    Options o;
    o.htmlEntities = html;
    Tokenizer tz(doc, o);
    Token t;
    std::string text;
    while (tz.next(t))
      if (t.kind == TokenKind::CharData) text += t.text;
    EXPECT_EQ(t.kind, TokenKind::End);
    EXPECT_EQ(text, "\n\n&e;");  // the two line ends outside the root, then the reference
    // A password file normally has a root: entry, so finding that text would mean the file had
    // been read.
    EXPECT_EQ(text.find("root:"), std::string::npos);
  }
}

TEST(Tokenizer, Namespaces) {
  Tokenizer tz(
      "<w:document xmlns:w=\"http://w\" xmlns=\"http://d\"><w:p/><q/><x:r/>"
      "<w:t xmlns:w=\"http://inner\"/><w:p/><xml:z/></w:document>");
  Token t;
  std::vector<std::string> got;
  while (tz.next(t))
    if (t.kind == TokenKind::StartElement) got.push_back(std::string(t.local) + "=" + std::string(t.ns));
  EXPECT_EQ(t.kind, TokenKind::End);
  std::vector<std::string> want = {"document=http://w", "p=http://w",     "q=http://d", "r=",
                                   "t=http://inner",    "p=http://w",     "z=http://www.w3.org/XML/1998/namespace"};
  EXPECT_EQ(got, want);
}

TEST(Tokenizer, AttrLookupByLocalName) {
  Tokenizer tz("<w:pStyle w:val=\"Heading1\" r:id=\"rId1\" val=\"second\"/>");
  Token t;
  ASSERT_TRUE(tz.next(t));
  EXPECT_EQ(t.attr("val"), "Heading1");  // the first with that local name
  EXPECT_EQ(t.attr("id"), "rId1");
  EXPECT_EQ(t.attr("missing"), "");
  EXPECT_FALSE(t.hasAttr("missing"));
  // Must be fatal, because the next check dereferences the pointer.
  ASSERT_NE(t.findAttr("id"), nullptr);
  EXPECT_EQ(t.findAttr("id")->prefix, "r");
  EXPECT_TRUE(t.isStart("pStyle"));
  // The end token made for a self-closing tag carries the selfClosing flag too.
  ASSERT_TRUE(tz.next(t));
  EXPECT_TRUE(t.isEnd("pStyle"));
  EXPECT_TRUE(t.selfClosing);
}

TEST(Tokenizer, ErrorStateAndOffsets) {
  Tokenizer tz("<a>\n<b>x\n");
  Token t;
  int n = 0;
  while (tz.next(t)) ++n;
  // Text read before the failure is delivered, but no end tokens are made up for the elements
  // still open.
  EXPECT_EQ(n, 4);  // <a> "\n" <b> "x\n"
  EXPECT_EQ(t.kind, TokenKind::Error);
  EXPECT_TRUE(tz.failed());
  EXPECT_EQ(tz.error(), "syntax error on line 3: unexpected end of input");
  EXPECT_FALSE(tz.next(t));  // stays failed
  EXPECT_EQ(t.kind, TokenKind::Error);

  Tokenizer ok("<a/>");
  while (ok.next(t)) {
  }
  EXPECT_EQ(t.kind, TokenKind::End);
  EXPECT_FALSE(ok.failed());
  EXPECT_EQ(ok.offset(), 4u);
}

TEST(Tokenizer, Utf16Input) {
  std::string le("\xFF\xFE", 2), be("\xFE\xFF", 2);
  // Each unit is written low byte first for one string and high byte first for the other: U+4E2D
  // becomes 2D 4E and 4E 2D. ASCII characters bring in zero bytes, so the length must come from
  // std::string.
  for (char16_t c : std::u16string(u"<a x=\"\u00e9\">\u4e2d</a>")) {
    le += static_cast<char>(c & 0xFF);
    le += static_cast<char>(c >> 8);
    be += static_cast<char>(c >> 8);
    be += static_cast<char>(c & 0xFF);
  }
  EXPECT_EQ(dump(le), "<a x=\xc3\xa9> \"\xe4\xb8\xad\" </a> $");
  EXPECT_EQ(dump(be), "<a x=\xc3\xa9> \"\xe4\xb8\xad\" </a> $");
}

// Nothing is closed, so depth grows with each tag: ten starts pass and the eleventh fails.
TEST(Tokenizer, NestingIsBounded) {
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "<a>";
  Options o;
  o.maxDepth = 10;
  Tokenizer tz(deep, o);
  Token t;
  int starts = 0;
  while (tz.next(t)) ++starts;
  EXPECT_EQ(starts, 10);
  EXPECT_EQ(t.kind, TokenKind::Error);
  EXPECT_EQ(tz.error(), "syntax error on line 1: element nesting too deep (more than 10)");
}

TEST(Tokenizer, Helpers) {
  Token t;
  {
    // readCharData stops at the first end tag, passing over start tags.
    Tokenizer tz("<t>ab<i/>c</t><u>d</u>");
    ASSERT_TRUE(tz.next(t));
    EXPECT_EQ(tz.readCharData(t), "ab");  // <i/> gives an end tag right away
    Tokenizer tz2("<t>a&amp;b</t>");
    ASSERT_TRUE(tz2.next(t));
    EXPECT_EQ(tz2.readCharData(t), "a&b");
    // The end tag that stopped readCharData has been consumed, so the element is no longer open.
    EXPECT_EQ(tz2.depth(), 0u);
  }
  {
    Tokenizer tz("<r><t>a<b>b<t>c</t></b>d</t><n>next</n></r>");
    ASSERT_TRUE(tz.next(t));
    ASSERT_TRUE(tz.next(t));
    EXPECT_EQ(tz.depth(), 2u);
    // Text of all descendants is joined up to the end tag matching the current start; the nested
    // </t> does not stop it, or d would be lost.
    EXPECT_EQ(tz.collectText(t), "abcd");
    EXPECT_EQ(tz.depth(), 1u);
    ASSERT_TRUE(tz.next(t));
    EXPECT_TRUE(t.isStart("n"));
    // Called on a start token, it consumes everything through the matching end, so the next token
    // is </r>.
    EXPECT_TRUE(tz.skipElement(t));
    ASSERT_TRUE(tz.next(t));
    EXPECT_TRUE(t.isEnd("r"));
  }
  {
    Tokenizer tz("<a><b>partial");
    ASSERT_TRUE(tz.next(t));
    EXPECT_FALSE(tz.skipElement(t));
    EXPECT_EQ(t.kind, TokenKind::Error);
    Tokenizer tz2("<a>partial");
    ASSERT_TRUE(tz2.next(t));
    EXPECT_EQ(tz2.readCharData(t), "partial");  // what it has
  }
}

}  // namespace
}  // namespace quillmere::xml

namespace quillmere::xml {
namespace {

// Every prefix and many damaged copies of a document: the tokenizer always
// stops, never reads outside the input, and keeps its stream balanced (each
// EndElement closes the innermost open StartElement).
TEST(Tokenizer, DamagedInputStaysBalanced) {
  // Packs many constructs together and leaves br and x:q unclosed, so the undamaged text already
  // exercises the repair of missing end tags.
  const std::string doc =
      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e 'x'>]><w:d xmlns:w=\"u\"><w:p a='1' b=\"&amp;2\">"
      "t&lt;<![CDATA[c]]><!--k--><br><w:r/>&nbsp;&#x41;</w:p><x:q>y</w:d>";
  std::vector<std::string> inputs;
  for (size_t n = 0; n <= doc.size(); ++n) inputs.push_back(doc.substr(0, n));
  uint32_t seed = 12345;
  // A fixed seed makes every run build the same inputs. Unsigned arithmetic wraps by definition,
  // and the result is taken from the upper bits, giving 0 to 32767, because the low bits of such a
  // generator repeat quickly.
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  // The explicit \0 is one of the 16 candidates; sizeof(bytes) - 1 drops only the terminator added
  // by the compiler.
  const char bytes[] = "<>/&;\"'=![]-? x\0";
  for (int i = 0; i < 3000; ++i) {
    std::string s = doc;
    // Overwrites one to four positions, possibly the same one twice, and leaves the length
    // unchanged.
    for (int k = 0, m = 1 + rnd() % 4; k < m; ++k) s[rnd() % s.size()] = bytes[rnd() % (sizeof(bytes) - 1)];
    inputs.push_back(s);
  }
  for (const auto& in : inputs) {
    for (bool strict : {false, true}) {
      Options o;
      o.strict = strict;
      o.htmlAutoClose = !strict;
      o.htmlEntities = !strict;
      Tokenizer tz(in, o);
      Token t;
      std::vector<std::string> open;
      size_t guard = 0;
      while (tz.next(t)) {
        // Turns an endless loop into a failure. The limit scales with the input because one byte
        // range can produce several tokens, and the constant leaves room for empty input.
        ASSERT_LT(++guard, 10 * in.size() + 10);
        if (t.kind == TokenKind::StartElement) open.emplace_back(t.local);
        if (t.kind == TokenKind::EndElement) {
          ASSERT_FALSE(open.empty()) << in;
          EXPECT_EQ(open.back(), t.local) << in;
          open.pop_back();
        }
        // Checked after the push or pop, so depth() must already count the element just started
        // and no longer count the one just ended.
        ASSERT_EQ(tz.depth(), open.size());
        ASSERT_LE(tz.offset(), in.size());
      }
      // Only a clean end promises that everything was closed; an error may leave elements open.
      if (t.kind == TokenKind::End) {
        EXPECT_TRUE(open.empty()) << in;
      }
    }
  }
}

}  // namespace
}  // namespace quillmere::xml
