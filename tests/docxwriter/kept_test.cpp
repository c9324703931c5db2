// What a save keeps: list levels and every block of an item, links to places
// in the document, pictures wherever they stand, tabs and line breaks, and
// our own save read back as the same model.
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "../support/libreoffice.h"
#include "../support/readers.h"
#include "core/json.h"
#include "parser/docx/reader.h"
#include "renderer/docx/parts.h"
#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

using nlohmann::json;

const char* kPng = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==";

std::string saved(const std::string& modelJson) {
  auto doc = core::DecodeDocument(modelJson);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error());
  auto bytes = Renderer{}.Render(doc.ok() ? doc.value() : core::Document{}, fixedOptions());
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? bytes.value() : "";
}

std::map<std::string, std::string> partsOf(const std::string& bytes) {
  std::map<std::string, std::string> out;
  for (auto& [name, data] : unzipAll(bytes)) out[name] = data;
  return out;
}

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The document's paragraphs, one a line: "<ilvl>:<numId> text" for a
// numbered one, "L<indent> text" for a list paragraph without a number,
// "M" for a formula paragraph, "D" for one that is a picture, "T" for a table.
std::string paragraphs(const std::string& xml) {
  std::string out;
  std::regex para(R"(<w:p>(.*?)</w:p>|<w:tbl>)");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), para); it != std::sregex_iterator(); ++it) {
    std::string p = (*it)[1];
    if ((*it)[0] == "<w:tbl>") {
      out += "T\n";
      continue;
    }
    std::smatch m;
    std::string text;
    std::regex t(R"(<w:t xml:space="preserve">([^<]*)</w:t>)");
    for (auto ti = std::sregex_iterator(p.begin(), p.end(), t); ti != std::sregex_iterator(); ++ti) text += (*ti)[1];
    if (std::regex_search(p, m, std::regex(R"re(<w:ilvl w:val="(\d+)"/><w:numId w:val="(\d+)"/>)re")))
      out += std::string(m[1]) + ":" + std::string(m[2]) + " " + text;
    else if (std::regex_search(p, m, std::regex(R"re(<w:pStyle w:val="ListParagraph"/>.*<w:ind w:left="(\d+)"/>)re")))
      out += "L" + std::string(m[1]) + " " + (p.find("m:oMath") != std::string::npos ? "M"
                                                : p.find("<w:drawing>") != std::string::npos ? "D" : text);
    else
      out += p.find("m:oMath") != std::string::npos ? "M" : text;
    out += "\n";
  }
  return out;
}

// Every level of both definitions: 720 twips more indent a level; bullets
// cycle through three marks, numbers through decimal, letters and roman.
TEST(DocxKept, NumberingDefinesNineLevels) {
  std::string xml(NumberingXML());
  std::regex lvl(R"re(<w:lvl w:ilvl="(\d)">\s*<w:start w:val="1"/>\s*<w:numFmt w:val="(\w+)"/>\s*<w:lvlText w:val="([^"]*)"/>\s*<w:lvlJc w:val="left"/>\s*<w:pPr><w:ind w:left="(\d+)" w:hanging="360"/>)re");
  std::vector<std::string> got;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), lvl); it != std::sregex_iterator(); ++it)
    got.push_back(std::string((*it)[1]) + " " + std::string((*it)[2]) + " " + std::string((*it)[3]) + " " +
                  std::string((*it)[4]));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "0 bullet • 720", "1 bullet ◦ 1440", "2 bullet ▪ 2160", "3 bullet • 2880", "4 bullet ◦ 3600",
                     "5 bullet ▪ 4320", "6 bullet • 5040", "7 bullet ◦ 5760", "8 bullet ▪ 6480",
                     "0 decimal %1. 720", "1 lowerLetter %2. 1440", "2 lowerRoman %3. 2160", "3 decimal %4. 2880",
                     "4 lowerLetter %5. 3600", "5 lowerRoman %6. 4320", "6 decimal %7. 5040",
                     "7 lowerLetter %8. 5760", "8 lowerRoman %9. 6480"}));
  EXPECT_NE(xml.find("<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"), std::string::npos);
  EXPECT_NE(xml.find("<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"), std::string::npos);
}

// Each nested list at its depth with an instance of its own started at its
// first number; an item's further paragraphs as list paragraphs at its
// indent without a number; its pictures, formulas, tables and code written.
TEST(DocxKept, ListsKeepLevelsAndEveryBlockOfAnItem) {
  std::string model = R"({"blocks":[{"ordered":true,"start":3,"items":[
      [{"inline":[{"content":"one"}]},
       {"ordered":false,"items":[[{"inline":[{"content":"one.a"}]},
          {"ordered":true,"start":2,"items":[[{"inline":[{"content":"deep"}]}]]}],
          [{"inline":[{"content":"one.b"}]},{"inline":[{"content":"more of one.b"}]}]]},
       {"inline":[{"content":"back at one"}]}],
      [{"inline":[{"content":"two"}]},{"src":")" + std::string(kPng) + R"(","width":8,"height":4},
       {"formula":"x^2"},{"rows":[[{"inline":[{"content":"cell"}]}]]},{"code":"let x"}],
      [{"formula":"y","inline":true}]]}]})";
  auto parts = partsOf(saved(model));
  EXPECT_EQ(paragraphs(parts["word/document.xml"]),
            "0:3 one\n"
            "1:4 one.a\n"
            "2:5 deep\n"
            "1:4 one.b\n"
            "L1440 more of one.b\n"
            "L720 back at one\n"
            "0:3 two\n"
            "L720 D\n"
            "L720 M\n"
            "T\n"
            "cell\n"
            "let x\n"
            "0:3 \n"
            "L720 M\n");
  const std::string& numbering = parts["word/numbering.xml"];
  for (const char* num :
       {R"(<w:num w:numId="3"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="3"/></w:lvlOverride></w:num>)",
        R"(<w:num w:numId="4"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="1"><w:startOverride w:val="1"/></w:lvlOverride></w:num>)",
        R"(<w:num w:numId="5"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="2"><w:startOverride w:val="2"/></w:lvlOverride></w:num>)"})
    EXPECT_NE(numbering.find(num), std::string::npos) << num;
}

// Lists deeper than Word's nine levels stay at the ninth.
TEST(DocxKept, ListsDeeperThanNineLevelsStayAtTheLast) {
  std::string list = R"({"ordered":false,"items":[[{"inline":[{"content":"level 10"}]}]]})";
  for (int i = 0; i < 9; ++i) list = R"({"ordered":false,"items":[[{"inline":[{"content":"up"}]},)" + list + "]]}";
  std::string xml = partsOf(saved(R"({"blocks":[)" + list + "]}"))["word/document.xml"];
  EXPECT_NE(xml.find(R"(<w:ilvl w:val="8"/><w:numId w:val="11"/></w:numPr></w:pPr><w:r><w:t xml:space="preserve">level 10)"),
            std::string::npos);
  EXPECT_EQ(xml.find(R"(<w:ilvl w:val="9"/>)"), std::string::npos);
}

// A place in the document is an anchor, not a relationship; the runs of one
// link (the editor gives each its own link) are one link in the file.
TEST(DocxKept, LinksToPlacesAreAnchorsAndOneLinkStaysOne) {
  auto parts = partsOf(saved(R"({"blocks":[{"inline":[
      {"url":"#Results","text":[{"content":"see "}]},{"url":"#Results","text":[{"content":"results","bold":true}]},
      {"content":" or "},{"url":"https://example.com/x","text":[{"content":"the site"}]},
      {"url":"https://example.com/x","text":[{"content":" too"}]},{"url":"#","text":[{"content":" bare"}]}]}]})"));
  const std::string& xml = parts["word/document.xml"];
  EXPECT_NE(xml.find(R"(<w:hyperlink w:anchor="Results"><w:r><w:t xml:space="preserve">see </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">results</w:t></w:r></w:hyperlink>)"),
            std::string::npos)
      << xml;
  EXPECT_EQ(count(xml, "<w:hyperlink "), 2u);
  EXPECT_NE(xml.find(R"(<w:r><w:t xml:space="preserve"> bare</w:t></w:r></w:p>)"), std::string::npos);
  const std::string& rels = parts["word/_rels/document.xml.rels"];
  EXPECT_EQ(count(rels, "/hyperlink\""), 1u);
  EXPECT_EQ(rels.find("Results"), std::string::npos);
}

// Every picture is written: in a paragraph, a heading, a cell's inlines, a
// list item, a link; and no extent is beyond what Word accepts.
TEST(DocxKept, PicturesAreWrittenWhereverTheyStand) {
  std::string img = std::string(R"({"src":")") + kPng + R"(","width":10,"height":5})";
  std::string model = R"({"blocks":[{"inline":[)" + img + R"(]},{"level":2,"inline":[{"content":"h"},)" + img +
                      R"(]},{"rows":[[{"inline":[)" + img + R"(]}]]},{"ordered":false,"items":[[{"inline":[)" + img +
                      R"(]},{"src":")" + kPng + R"("}]]},{"inline":[{"url":"https://e.com","text":[)" + img +
                      R"(]}]},{"inline":[{"src":")" + kPng + R"(","width":1e12,"height":5e11},{"src":")" + kPng +
                      R"(","width":0.00001,"height":0.00001}]}]})";
  std::string xml = partsOf(saved(model))["word/document.xml"];
  EXPECT_EQ(count(xml, "<w:drawing>"), 8u);
  EXPECT_EQ(count(xml, R"(<wp:extent cx="95250" cy="47625"/>)"), 5u);  // each at its own size
  EXPECT_NE(xml.find(R"(<wp:extent cx="27273042316900" cy="13636521158450"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<wp:extent cx="1" cy="1"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<a:ext cx="27273042316900" cy="13636521158450"/>)"), std::string::npos);
}

// Tabs are w:tab and line feeds w:br, in runs, notes and comments alike.
TEST(DocxKept, TabsAndLineBreaksAreWritten) {
  auto parts = partsOf(saved(R"({"blocks":[{"inline":[{"content":"Name\tValue\nnext","commentId":"c1"},
      {"type":"footnote","num":1,"content":"note\tline\nsecond"}]}],
      "comments":[{"id":"c1","author":"A","content":"first\nsecond"}]})"));
  EXPECT_NE(parts["word/document.xml"].find(
                R"(<w:r><w:t xml:space="preserve">Name</w:t><w:tab/><w:t xml:space="preserve">Value</w:t><w:br/><w:t xml:space="preserve">next</w:t></w:r>)"),
            std::string::npos);
  EXPECT_NE(parts["word/footnotes.xml"].find(
                R"(<w:t xml:space="preserve"> note</w:t><w:tab/><w:t xml:space="preserve">line</w:t><w:br/><w:t xml:space="preserve">second</w:t>)"),
            std::string::npos);
  EXPECT_NE(parts["word/comments.xml"].find(R"(<w:t xml:space="preserve">first</w:t><w:br/><w:t xml:space="preserve">second</w:t>)"),
            std::string::npos);
}

json modelOf(const std::string& bytes) {
  auto r = parser::docx::readDocx(bytes);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? json::parse(core::EncodeDocument(r->document)) : json();
}

// What the writer gives every list paragraph (the list paragraph style) set
// on the model it was given, so the two can be compared.
void withListStyle(json& blocks) {
  for (auto& b : blocks) {
    if (b.contains("items"))
      for (auto& item : b["items"])
        for (auto& x : item) {
          if (x.contains("inline") && !x.contains("level")) x["style"] = "ListParagraph";
          withListStyle(item);
        }
    if (b.contains("rows"))
      for (auto& row : b["rows"])
        for (auto& cell : row)
          if (cell.contains("blocks")) withListStyle(cell["blocks"]);
  }
}

// Our own save opened again: the same model, nested lists, a paragraph and a
// formula continuing an item, links to an address and to a place, cells of
// several blocks (a nested table among them), tabs, formulas in a line.
TEST(DocxKept, OwnSaveOpensAsTheSameModel) {
  json model = json::parse(R"({"meta":{"title":"t"},"blocks":[
    {"inline":[{"content":"See "},{"url":"https://example.com/a","text":[{"content":"the site"}]},{"content":" and "},
       {"url":"#Results","text":[{"content":"results"}]},{"content":"\tend"}]},
    {"items":[[{"inline":[{"content":"one"}]},
        {"items":[[{"inline":[{"content":"one.a"}]},{"items":[[{"inline":[{"content":"deep"}]}]],"ordered":false}],
                  [{"inline":[{"content":"one.b"}]},{"inline":[{"content":"more"}]}]],"ordered":true,"start":2},
        {"inline":[{"content":"back"}]},{"formula":"x^{2}"}],
      [{"inline":[{"content":"two"}]}]],"ordered":true,"start":3},
    {"rows":[[{"blocks":[{"inline":[{"content":"a"}]},{"inline":[{"content":"b"}]}]},
              {"blocks":[{"formula":"y","inline":true}]},
              {"blocks":[{"inline":[{"content":"outer"}]},{"rows":[[{"inline":[{"content":"in"}]}]]}]},
              {"inline":[{"content":"one\tline"}]}]]},
    {"inline":[{"content":"Between "}]},{"formula":"a","inline":true},{"inline":[{"content":" and "}]},
    {"formula":"b","inline":true},{"inline":[{"content":" ends."}]},
    {"inline":[{"content":"note"},{"type":"footnote","num":1,"content":"The note.\nIts second line."}]},
    {"type":"footnote_section","items":[{"num":1,"inline":[{"content":"The note.\nIts second line."}]}]}]})");
  json first = modelOf(saved(model.dump()));
  json want = model["blocks"];
  withListStyle(want);
  // The writer's table borders, on every cell.
  json got = first["blocks"];
  for (auto& b : got)
    if (b.contains("rows"))
      for (auto* cells : {&b["rows"][0], &b["rows"][0][2]["blocks"][1]["rows"][0]})
        for (auto& c : *cells)
          for (const char* k : {"borders", "borderColor", "borderW"}) c.erase(k);
  EXPECT_EQ(got.dump(1), want.dump(1));
  json second = modelOf(saved(first.dump()));
  EXPECT_EQ(second["blocks"].dump(1), first["blocks"].dump(1));
}

// --- files of other tools, opened and saved ---------------------------------

// What python-docx (a .docx) or the flat ODF LibreOffice wrote from one (a
// .fodt) holds: links, list levels, cells, notes, pictures, formulas.
json contentFacts(const std::string& path) {
  std::string out = qmtest::runCommand("/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) +
                                       "/frontend/e2e/lib/docx_facts.py' '" + path + "' 2>&1");
  json facts = json::parse(out, nullptr, false);
  EXPECT_FALSE(facts.is_discarded()) << path << ": " << out;
  return facts.is_discarded() ? json::object() : facts["content"];
}

std::string joined(const json& flow) {
  std::string s;
  for (const auto& p : flow) s += p.get<std::string>();
  return s;
}

json texts(const json& formulas) {
  json out = json::array();
  for (const auto& f : formulas) out.push_back(f["text"]);
  return out;
}

// Files made by pandoc, LibreOffice and python-docx (tests/fixtures/make-docx-keeps.sh),
// read and written by us as a save does: python-docx finds every link,
// list level, cell paragraph, note (endnotes now footnotes), picture and
// formula of the original, in the original's order; and LibreOffice reading
// the saved file finds the same.
TEST(DocxKeptFiles, SavesKeepWhatOtherProgramsWrote) {
  ASSERT_TRUE(qmtest::haveCommands("soffice")) << "LibreOffice is installed by scripts/setup";
  std::string src = std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/";
  std::string dir = std::string(QM_BINARY_DIR) + "/docxwriter_kept";
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_TRUE(base::makeDirs(dir).ok());
  const std::vector<std::string> names = {"keeps_pandoc", "keeps_lo", "keeps_python"};
  std::map<std::string, json> savedFacts;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto bytes = base::readFile(src + name + ".docx");
    ASSERT_TRUE(bytes.ok());
    auto read = parser::docx::readDocx(bytes.value());
    ASSERT_TRUE(read.ok());
    auto out = Renderer{}.Render(read->document, fixedOptions());
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(base::writeFile(dir + "/" + name + ".docx", out.value()).ok());
    json was = contentFacts(src + name + ".docx"), got = contentFacts(dir + "/" + name + ".docx");
    savedFacts[name] = got;
    EXPECT_EQ(got["links"], was["links"]);
    EXPECT_EQ(got["tables"], was["tables"]);
    EXPECT_EQ(got["nestedTables"], was["nestedTables"]);
    json notes = was["footnotes"];
    for (const auto& n : was["endnotes"]) notes.push_back(n);
    EXPECT_EQ(got["footnotes"], notes);
    EXPECT_EQ(got["endnotes"], json::array());
    EXPECT_EQ(got["pictures"], was["pictures"]);
    EXPECT_EQ(got["formulas"], was["formulas"]);
    EXPECT_EQ(joined(got["flow"]), joined(was["flow"]));
    // pandoc marks an item's further paragraphs with a number that shows
    // nothing: they are no items.
    if (name != "keeps_pandoc") EXPECT_EQ(got["listItems"], was["listItems"]);
  }
  EXPECT_EQ(savedFacts["keeps_pandoc"]["listItems"], json::parse(R"([[0,"one"],[1,"one.a"],[2,"one.a.i"],
      [2,"one.a.ii"],[1,"one.b"],[0,"two"],[0,"first"],[1,"first.a"],[2,"first.a.i"],[1,"first.b"],[0,"second"],
      [0,"with a picture"]])"));
  // What the fixtures hold, stated plainly.
  const json& lo = savedFacts["keeps_lo"];
  EXPECT_EQ(lo["footnotes"], json::parse(R"(["The footnote.","First endnote.","Second endnote,\nits second paragraph."])"));
  EXPECT_EQ(lo["links"][1], json::parse(R"({"text":"back to the top","target":"#target"})"));
  EXPECT_EQ(lo["listItems"], json::parse(R"([[0,"Alpha"],[1,"Alpha one"],[2,"Alpha one deep"],[1,"Alpha two"],[0,"Beta "]])"));
  EXPECT_EQ(lo["pictures"], json::parse(R"(["list","cell"])"));
  EXPECT_NE(joined(lo["flow"]).find("The area $r2$ is what counts."), std::string::npos);
  EXPECT_NE(joined(lo["flow"]).find("Name\tValue\tUnit\nsecond line"), std::string::npos);
  const json& pandoc = savedFacts["keeps_pandoc"];
  EXPECT_NE(joined(pandoc["flow"]).find("Between $a2$ and $b1$ the sentence ends."), std::string::npos);
  EXPECT_EQ(pandoc["tables"][0][1][0], json::parse(R"(["Simple","Multiparagraph"])"));
  EXPECT_EQ(savedFacts["keeps_python"]["nestedTables"], 1);

  // LibreOffice reads the saved files (one soffice start: it is slow).
  std::string cmd = qmtest::libreOfficeIn(dir) + " --convert-to fodt --outdir '" + dir + "'";
  for (const auto& name : names) cmd += " " + name + ".docx";
  qmtest::runCommand(cmd + " > /dev/null 2>&1");
  for (const auto& name : names) {
    SCOPED_TRACE(name + " in LibreOffice");
    ASSERT_TRUE(base::fileExists(dir + "/" + name + ".fodt"));
    json lo = contentFacts(dir + "/" + name + ".fodt");
    const json& got = savedFacts[name];
    for (const char* key : {"links", "listItems", "tables", "nestedTables", "footnotes", "endnotes"})
      EXPECT_EQ(lo[key], got[key]) << key;
    EXPECT_EQ(lo["pictures"].size(), got["pictures"].size());
    EXPECT_EQ(texts(lo["formulas"]), texts(got["formulas"]));
    EXPECT_EQ(joined(lo["flow"]), joined(got["flow"]));
  }
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
