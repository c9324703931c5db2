// Independent readers of the written packages: python-docx, and LibreOffice
// converting to PDF (one soffice run over all its fixtures).
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../support/readers.h"
#include "../support/libreoffice.h"
#include "parser/docx/reader.h"
#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

using nlohmann::json;

using qmtest::runCommand;

// A package made by LibreOffice (tests/fixtures/docx), read by our reader and
// written again by our writer: what the user's file becomes after a save.
std::string resaved(const std::string& docxName) {
  auto bytes = base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/" + docxName);
  EXPECT_TRUE(bytes.ok()) << docxName;
  auto read = parser::docx::readDocx(bytes.ok() ? bytes.value() : "");
  EXPECT_TRUE(read.ok()) << docxName;
  if (!read.ok()) return "";
  auto out = Renderer{}.Render(read->document, fixedOptions());
  EXPECT_TRUE(out.ok());
  return out.ok() ? std::move(out).value() : "";
}

// The writer's fixtures, plus `breaks` resaved from the LibreOffice package.
std::string writeFixtureFiles(const std::string& sub, const std::vector<std::string>& names) {
  std::string dir = std::string(QM_BINARY_DIR) + "/" + sub;
  std::system(("rm -rf '" + dir + "'").c_str());
  EXPECT_TRUE(base::makeDirs(dir).ok());
  for (const auto& n : names)
    EXPECT_TRUE(base::writeFile(dir + "/" + n + ".docx", n == "breaks" ? resaved("breaks.docx") : renderFixture(n)).ok());
  return dir;
}

TEST(DocxReaders, PythonDocxReadsThePackages) {
  const std::vector<std::string> names = {"parapr", "lists", "tables", "sections", "firstpage", "comments", "breaks"};
  std::string dir = writeFixtureFiles("docxwriter_pydocx", names);
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(dir + "/" + n + ".docx");
  std::string out;
  json all = qmtest::readWithPythonDocx(paths, &out);
  ASSERT_FALSE(all.is_discarded()) << out;
  auto doc = [&](const std::string& n) { return all[dir + "/" + n + ".docx"]; };
  using qmtest::styleOf;
  json parapr = doc("parapr");
  EXPECT_EQ(styleOf(parapr, "Heading two"), "Heading 2");
  EXPECT_EQ(styleOf(parapr, "heading level 9"), "Heading 6");
  EXPECT_EQ(styleOf(parapr, "indent 2"), "Normal");
  EXPECT_EQ(styleOf(doc("lists"), "first"), "List Paragraph");
  EXPECT_EQ(styleOf(doc("lists"), "between"), "Normal");
  EXPECT_EQ(styleOf(doc("comments"), "commenteddanglingagain"), "Normal");
  // Line breaks: a code block keeps its lines (the carriage return belongs to
  // the break), and a line break of a LibreOffice file survives a save.
  EXPECT_EQ(styleOf(doc("lists"), "line one\n\nline <two>\nend"), "Code");
  EXPECT_EQ(doc("breaks")["paragraphs"][0]["text"], "Address: 12 Mill Lane\nNorthford\nNF3 2AB");

  json tables = doc("tables")["tables"];
  ASSERT_GE(tables.size(), 7u);
  EXPECT_EQ(tables[1]["rows"], json::parse(R"([["w1","w2","w3"]])"));
  EXPECT_EQ(tables[5]["rows"],
            json::parse(R"([["merged","top right"],["merged","bottom right"],["last left","last right"]])"));
  EXPECT_EQ(tables[5]["verticalMerges"], 1);
  EXPECT_EQ(tables[6]["rows"][1], json::parse(R"(["wide merge","wide merge","r2"])"));
  EXPECT_EQ(tables[6]["verticalMerges"], 2);

  json sections = doc("sections");
  ASSERT_EQ(sections["sections"].size(), 3u);
  for (const auto& s : sections["sections"]) {
    EXPECT_EQ(s["width"], 16838 * 635);
    EXPECT_EQ(s["height"], 11906 * 635);
    EXPECT_EQ(s["orientation"], 1);
    EXPECT_EQ(s["left"], 2000 * 635);
  }
  EXPECT_EQ(sections["core"]["title"], "Sections & <Setup>");
  EXPECT_EQ(sections["core"]["author"], "Ann \"A\"");
  EXPECT_EQ(sections["core"]["subject"], "s");
  EXPECT_EQ(sections["core"]["language"], "en-US");
  EXPECT_EQ(sections["core"]["created"], "2025-01-02T03:04:05");
  json first = doc("firstpage")["sections"];
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["width"], 12240 * 635);  // "Landscape" is not "landscape"
  EXPECT_EQ(first[0]["orientation"], 0);
  EXPECT_EQ(doc("firstpage")["core"]["created"], "2026-01-02T03:04:05");
}

std::string pdfText(const std::string& pdf) {
  return runCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
}

std::vector<std::string> pages(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t ff = text.find('\f', start);
    out.push_back(text.substr(start, ff == std::string::npos ? std::string::npos : ff - start));
    if (ff == std::string::npos) break;
    start = ff + 1;
  }
  if (!out.empty() && out.back().find_first_not_of(" \n") == std::string::npos) out.pop_back();
  return out;
}

bool has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }
// pdftotext's spacing varies: compare without blanks.
std::string squeeze(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
  return s;
}
bool hasSqueezed(const std::string& hay, const std::string& needle) { return has(squeeze(hay), squeeze(needle)); }

// One soffice start for the whole batch: it is slow to start.
TEST(DocxReaders, LibreOfficeShowsTextsNumbersAndFormulas) {
  ASSERT_TRUE(qmtest::haveCommands("soffice")) << "LibreOffice is installed by scripts/setup";
  const std::vector<std::string> names = {"lists", "sections", "firstpage", "math", "tables", "textboxes",
                                          "footnotes", "breaks"};
  std::string dir = writeFixtureFiles("docxwriter_lo", names);
  std::string cmd = qmtest::libreOfficeIn(dir) + " --convert-to pdf --outdir '" + dir + "'";
  for (const auto& n : names) cmd += " " + n + ".docx";
  runCommand(cmd + " > /dev/null 2>&1");
  std::map<std::string, std::string> text;
  for (const auto& n : names) {
    ASSERT_TRUE(base::fileExists(dir + "/" + n + ".pdf")) << n;
    text[n] = pdfText(dir + "/" + n + ".pdf");
  }

  // Each ordered list numbers from its own start (the first from 4, the
  // second from 1, not on from the first); bullets show; code keeps its lines.
  const std::string& lists = text["lists"];
  EXPECT_TRUE(hasSqueezed(lists, "4. first\n5. second part\nbetween\n1. third joined\n2.")) << lists;
  EXPECT_TRUE(has(lists, "•")) << lists;
  EXPECT_TRUE(has(lists, "line one\n")) << lists;
  EXPECT_TRUE(has(lists, "line <two>\nend")) << lists;
  EXPECT_TRUE(has(lists, "p93 link")) << lists;

  // A LibreOffice file after a save: the list that continues after a
  // paragraph still reads 4, 5; the lists after it start again at 1; the
  // address keeps its lines.
  const std::string& breaks = text["breaks"];
  EXPECT_TRUE(hasSqueezed(breaks, "1. Alpha step 2. Beta step 3. Gamma step A remark between the steps. "
                                  "4. Delta step 5. Epsilon step A new list follows. 1. Fresh one 2. Fresh two "
                                  "And one more. 1. Other one 2. Other two"))
      << breaks;
  EXPECT_TRUE(has(breaks, "12 Mill Lane\nNorthford\nNF3 2AB")) << breaks;

  // Footer numbers: pages 1, 2, then the restart at 5 gives 5 and 6 on the
  // pages after the break, then a restart at 1.
  auto sp = pages(text["sections"]);
  ASSERT_EQ(sp.size(), 5u) << text["sections"];
  const char* bodies[5] = {"first section page one", "first section page two", "second section page five",
                           "second section page six", "third section"};
  const char* numbers[5] = {"- 1 -", "- 2 -", "- 5 -", "- 6 -", "- 1 -"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(has(sp[i], bodies[i])) << i << sp[i];
    EXPECT_TRUE(hasSqueezed(sp[i], numbers[i])) << i << sp[i];
    EXPECT_TRUE(has(sp[i], "The header & co")) << i;
    EXPECT_TRUE(has(sp[i], "Footer text")) << i;
  }

  // First page without a number.
  auto fp = pages(text["firstpage"]);
  ASSERT_EQ(fp.size(), 2u) << text["firstpage"];
  EXPECT_FALSE(hasSqueezed(fp[0], "Page")) << fp[0];
  EXPECT_TRUE(hasSqueezed(fp[1], "Page 2 of 2 pages")) << fp[1];

  const std::string& math = text["math"];
  for (const char* s : {"E", "mc", "α", "β", "after", "⟨formula:⟩"}) EXPECT_TRUE(has(math, s)) << s << "\n" << math;
  EXPECT_TRUE(has(math, "∑")) << math;

  for (const char* s : {"a1", "merged", "bottom right", "wide merge", "inner", "aligned by cell"})
    EXPECT_TRUE(has(text["tables"], s)) << s;
  for (const char* s : {"default box", "round", "boxed cell", "ellipse"})
    EXPECT_TRUE(has(text["textboxes"], s)) << s << "\n" << text["textboxes"];
  for (const char* s : {"Note three", "Note one & more"}) EXPECT_TRUE(has(text["footnotes"], s)) << s;
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
