// Revisions beyond plain inserted and deleted runs, in files made by
// python-docx and LibreOffice (tests/fixtures/make-docx-revisions.sh): a move
// reads as the deletion and the insertion it is, a formatting change leaves
// the formatting the file has now (its record of the earlier one is not the
// element's own), and a paragraph mark inserted or deleted is kept in the
// paragraph's props and written back as a revision of the mark.
#include <nlohmann/json.hpp>

#include "../support/readers.h"
#include "core/json.h"
#include "parser/docx/reader.h"
#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

using nlohmann::json;

json readJson(const std::string& bytes) {
  auto r = parser::docx::readDocx(bytes);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? json::parse(core::EncodeDocument(r.value().document)) : json::object();
}

std::string fixture(const std::string& name) {
  auto bytes = base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

std::string writeJson(const json& doc) {
  auto decoded = core::DecodeDocument(doc.dump());
  EXPECT_TRUE(decoded.ok());
  if (!decoded.ok()) return {};
  auto out = Renderer().Render(*decoded, fixedOptions());
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error());
  return out.ok() ? *out : std::string();
}

std::string documentXmlOf(const std::string& docx) {
  for (const auto& [name, data] : unzipAll(docx))
    if (name == "word/document.xml") return data;
  return {};
}

// A paragraph's runs: [plain], {+inserted by author}, {-deleted by author}.
std::string runsOf(const json& block) {
  std::string out;
  for (const auto& in : block.value("inline", json::array())) {
    std::string text = in.value("content", "");
    std::string track = in.value("track", "");
    if (track.empty()) out += "[" + text + "]";
    else out += std::string("{") + (track == "insert" ? "+" : "-") + text + " by " + in.value("author", "") + "}";
  }
  return out;
}

// The paragraphs (tables left out), each as its runs and its mark's revision.
std::vector<std::string> paragraphsOf(const json& doc) {
  std::vector<std::string> out;
  for (const auto& b : doc["blocks"]) {
    if (!b.contains("inline")) continue;
    std::string line = runsOf(b);
    const json props = b.value("props", json::object());
    if (props.contains("trackMark"))
      line += " ¶" + props["trackMark"].get<std::string>() + " by " + props.value("trackMarkAuthor", "");
    out.push_back(line);
  }
  return out;
}

TEST(RevisionKinds, PythonDocxFile) {
  json doc = readJson(fixture("revision_kinds.docx"));
  std::vector<std::string> want = {
      "[Start ]{-moved words  by Cy Mover}[middle ]{+moved words  by Cy Mover}[end.]",
      "[now plain ][now bold]",
      "[Aligned right now.]",
      "[Kept ]{-short-lived by Bo}",
      "{-A deleted paragraph. by Di} ¶delete by Di",
      "[The paragraph it joins.]",
      "{+An inserted paragraph. by Ed} ¶insert by Ed",
  };
  EXPECT_EQ(paragraphsOf(doc), want);
  const json& blocks = doc["blocks"];
  // The formatting now, not the formatting before the change.
  const json& plain = blocks[1]["inline"][0];
  EXPECT_FALSE(plain.value("bold", false));
  EXPECT_FALSE(plain.value("italic", false));
  const json& bold = blocks[1]["inline"][1];
  EXPECT_TRUE(bold.value("bold", false));
  EXPECT_FALSE(bold.contains("fontSize"));
  EXPECT_EQ(blocks[2].value("align", ""), "right");
  EXPECT_EQ(blocks[2].value("style", ""), "");
  EXPECT_FALSE(blocks[2].value("props", json::object()).contains("indentLeft"));
  // The cell that once spanned two columns spans one; the page is A4 portrait.
  const json* table = nullptr;
  for (const auto& b : blocks)
    if (b.contains("rows")) table = &b;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((*table)["rows"][0].size(), 2u);
  EXPECT_LE((*table)["rows"][0][0].value("colSpan", 0), 1);
  EXPECT_EQ(doc["pageSetup"].value("widthTwips", 0), 11906);
  EXPECT_EQ(doc["pageSetup"].value("heightTwips", 0), 16838);
}

TEST(RevisionKinds, ParagraphMarksAreWrittenAndReadBack) {
  json doc = readJson(fixture("revision_kinds.docx"));
  std::string saved = writeJson(doc);
  std::string xml = documentXmlOf(saved);
  EXPECT_NE(xml.find("<w:rPr><w:del w:id=\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("w:author=\"Di\" w:date=\"2026-01-02T03:04:05Z\"/></w:rPr></w:pPr>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("w:author=\"Ed\" w:date=\"2026-01-02T03:04:05Z\"/></w:rPr></w:pPr>"), std::string::npos) << xml;
  // The move goes out as the deletion and insertion it reads as.
  EXPECT_EQ(paragraphsOf(readJson(saved)), paragraphsOf(doc));
  // A mark without an author is the user's; a heading carries its mark too.
  std::string more = documentXmlOf(writeJson(json::parse(R"({"blocks":[
      {"inline":[{"content":"p"}],"props":{"trackMark":"insert"}},
      {"level":2,"inline":[{"content":"h"}],"props":{"trackMark":"delete","trackMarkAuthor":"Al"}},
      {"inline":[{"content":"q"}],"props":{"trackMark":"other"}}]})")));
  EXPECT_NE(more.find("<w:pPr><w:rPr><w:ins w:id=\"1\" w:author=\"User\""), std::string::npos) << more;
  EXPECT_NE(more.find("<w:pStyle w:val=\"Heading2\"/><w:rPr><w:del w:id=\"2\" w:author=\"Al\""), std::string::npos) << more;
  EXPECT_EQ(more.find("w:id=\"3\""), std::string::npos) << more;
}

TEST(RevisionKinds, LibreOfficeParagraphMarks) {
  json doc = readJson(fixture("revision_marks.docx"));
  std::vector<std::string> got = paragraphsOf(doc);
  std::vector<std::string> want = {
      "[First paragraph.]",
      "{-A whole paragraph deleted. by Di Deleter} ¶delete by Di Deleter",
      "[Second paragraph.]",
      "[Third paragraph.] ¶insert by Ed Inserter",
      "{+An inserted paragraph. by Ed Inserter}",
      "[Last paragraph.]",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(paragraphsOf(readJson(writeJson(doc))), want);
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
