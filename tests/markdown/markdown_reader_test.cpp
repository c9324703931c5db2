/*
 * Parses Markdown strings and fixture files and compares the result, encoded as JSON, with
 * literals or golden files. The content checks go through blocksJson, which parses, insists on a
 * result without warnings and encodes one block per line. The limit and timing checks call the
 * parser directly, since they look at errors, claimed names or processor time.
 */
#include "parser/markdown/markdown_parser.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstdlib>
#include <string>

#include "base/files.h"
#include "core/json.h"

using namespace quillmere;
using parser::markdown::MarkdownParser;

namespace {

// A failed parse is recorded and gives "", so the error result is never dereferenced and the
// caller's comparison fails as well. Each block ends in a newline, the last one too, which
// expected strings must match.
std::string blocksJson(std::string_view md) {
  auto r = MarkdownParser().Parse(md);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  if (!r.ok()) return "";
  EXPECT_TRUE(r->warnings.empty());
  std::string out;
  for (const auto& b : r->document.blocks) out += core::EncodeBlock(b) + "\n";
  return out;
}

std::string fixture(const std::string& name) {
  return std::string(QM_SOURCE_DIR) + "/tests/fixtures/markdown/" + name;
}

}  // namespace

TEST(MarkdownReader, LineRules) {
  struct Case {
    const char* name;
    std::string md;
    std::string want;  // one encoded block per line
  };
  // Some rows pin down surprising rules. Seven hashes give level 6: the seventh is dropped, the
  // space after it stays. Each numbered line makes a list of its own and keeps the space after the
  // dot, while "10. ten" stays a paragraph. In "**x" the two stars pair with each other, giving an
  // empty italic run.
  const Case cases[] = {
      {"heading", "# Title", R"({"level":1,"inline":[{"content":"Title"}]})"},
      {"no space after hash", "#Title", R"({"inline":[{"content":"#Title"}]})"},
      {"lone hash", "#", R"({"inline":[{"content":"#"}]})"},
      {"seven hashes", "####### x", R"({"level":6,"inline":[{"content":" x"}]})"},
      {"numbered lines", "1. one\n2. two",
       R"({"items":[[{"inline":[{"content":" one"}]}]],"ordered":true})" "\n"
       R"({"items":[[{"inline":[{"content":" two"}]}]],"ordered":true})"},
      {"two-digit number", "10. ten", R"({"inline":[{"content":"10. ten"}]})"},
      {"bullet with link", "- [site](https://a.b/)",
       R"({"items":[[{"inline":[{"url":"https://a.b/","text":[{"content":"site"}]}]}]],"ordered":false})"},
      {"both bullet marks", "- * x", R"({"items":[[{"inline":[{"content":"x"}]}]],"ordered":false})"},
      {"quote", "> said", R"({"inline":[{"content":"said"}],"style":"quote"})"},
      {"blank line is a paragraph", "   ", R"({"inline":[{"content":"   "}]})"},
      {"CRLF", "a\r\nb\r", R"({"inline":[{"content":"a"}]})" "\n" R"({"inline":[{"content":"b"}]})"},
      {"table", "| A | B |\n|---|:-:|\n| 1 | 2 |\n|3|",
       R"({"rows":[[{"inline":[{"content":"A"}],"isHeader":true},{"inline":[{"content":"B"}],"isHeader":true}],)"
       R"([{"inline":[{"content":"1"}]},{"inline":[{"content":"2"}]}],[{"inline":[{"content":"3"}]}]]})"},
      {"pipes without separator", "| A | B |\n| 1 | 2 |",
       R"({"inline":[{"content":"| A | B |"}]})" "\n" R"({"inline":[{"content":"| 1 | 2 |"}]})"},
      {"unclosed code block", "```js\nlet a;\n\nb()", R"({"language":"js","code":"let a;\n\nb()\n"})"},
      {"closed code block keeps inner marks", "```\n# x\n- y\n```\nz",
       R"({"code":"# x\n- y\n"})" "\n" R"({"inline":[{"content":"z"}]})"},
      {"inline marks", "a **b** *c* `d` ![alt](f.png)",
       R"({"inline":[{"content":"a "},{"content":"b","bold":true},{"content":" "},{"content":"c","italic":true},)"
       R"({"content":" "},{"content":"d","style":"code"},{"content":" "},{"src":"f.png","width":200,"height":100}]})"},
      {"unclosed bold", "**x", R"({"inline":[{"content":"","italic":true},{"content":"x"}]})"},
      {"lone marks", "! [ ` x",
       R"({"inline":[{"content":"!"},{"content":" "},{"content":"["},{"content":" "},{"content":"`"},{"content":" x"}]})"},
  };
  for (const auto& c : cases) {
    std::string want = c.want + "\n";
    EXPECT_EQ(blocksJson(c.md), want) << c.name;
  }
}

TEST(MarkdownReader, EmptyFileAndLimits) {
  auto r = MarkdownParser().Parse("");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->document.blocks.filled());
  EXPECT_NE(core::EncodeDocument(r->document).find(R"("blocks":[])"), std::string::npos);

  // One byte past the limit is refused. The substr(1) below takes that byte away, leaving exactly
  // kMaxLineBytes, which must still parse: the limit is inclusive.
  std::string huge(parser::markdown::kMaxLineBytes + 1, 'a');
  auto big = MarkdownParser().Parse(huge);
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().find("line too long"), std::string::npos);
  EXPECT_TRUE(MarkdownParser().Parse(huge.substr(1)).ok());

  MarkdownParser p;
  // The content is empty, so the name alone decides. Case is ignored, and .mdx must not pass for
  // .md.
  EXPECT_TRUE(p.CanParse("/x/Notes.MD", ""));
  EXPECT_TRUE(p.CanParse("a.markdown", ""));
  EXPECT_FALSE(p.CanParse("a.mdx", ""));
}

TEST(MarkdownReader, OpenersWithoutPartnersAreReadInOnePass) {
  // Appends whole units and stops before passing the byte count: "[x](y) [" has 8 bytes, so 200000
  // bytes hold 25000 of them.
  auto repeat = [](std::string_view unit, std::size_t bytes) {
    std::string out;
    while (out.size() + unit.size() <= bytes) out += unit;
    return out;
  };
  // 100 000 openers each: a minute once, well under a second now.
  for (const auto& line : {repeat("[", 100000), repeat("![", 200000), repeat("[a](", 200000), repeat("**a*", 200000),
                           repeat("[x](y) [", 200000)}) {
    // Processor time, not wall time: a loaded machine must not make it flake.
    std::clock_t start = std::clock();
    auto r = MarkdownParser().Parse(line);
    ASSERT_TRUE(r.ok());
    EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 5.0) << line.substr(0, 8);
  }
  // A remembered search answers as a fresh one would.
  EXPECT_EQ(blocksJson("[a [b](c) *d `e` **f** ![g](h) [i *j"),
            R"({"inline":[{"url":"c","text":[{"content":"a [b"}]},{"content":" "},{"content":"d `e` ","italic":true},)"
            R"({"content":"f","italic":true},{"content":" ![g](h) [i ","italic":true},{"content":"j"}]})"
            "\n");
  // The first "[" pairs with the first "]", so the link text is "a [b". The later "[" and "*" have
  // no partner after them and come out as plain runs; the "]" found earlier must not be reused for
  // an opener that stands behind it.
  EXPECT_EQ(blocksJson("[a [b](c) [d *e"),
            R"({"inline":[{"url":"c","text":[{"content":"a [b"}]},{"content":" "},{"content":"["},{"content":"d "},)"
            R"({"content":"*"},{"content":"e"}]})"
            "\n");
}

// A hand-written file and the same content as pandoc writes it, each against
// its committed golden model.
TEST(MarkdownReader, FilesAgainstGoldens) {
  for (const std::string name : {"source", "pandoc"}) {
    auto md = base::readFile(fixture(name + ".md"));
    ASSERT_TRUE(md.ok()) << md.error();
    std::string got = blocksJson(*md);
    std::string goldenPath = fixture(name + ".golden.txt");
    // The output is written first and then read back as the golden, so with this variable set the
    // comparison below passes for whatever the parser produced. Look at the changed golden files
    // before keeping them.
    if (std::getenv("QM_UPDATE_GOLDEN")) {
      ASSERT_TRUE(base::writeFile(goldenPath, got).ok());
    }
    auto golden = base::readFile(goldenPath);
    ASSERT_TRUE(golden.ok()) << golden.error();
    EXPECT_EQ(got, *golden) << name;
  }
}
