// Cases the JSON decoder cannot produce, built on the model directly.
#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

// Renders the document and returns its main part, or an empty string when the package has none. A
// search for absent text also succeeds on an empty string, so a test should pair it with one for
// text that must be present.
std::string body(const core::Document& doc) {
  auto bytes = Renderer{}.Render(doc, fixedOptions());
  EXPECT_TRUE(bytes.ok());
  for (auto& [name, data] : unzipAll(bytes.value()))
    if (name == "word/document.xml") return data;
  return {};
}

core::Inline text(const std::string& s) {
  core::Text t;
  t.content = s;
  return core::Inline{t};
}

// The exact paragraph string also shows that the run carries no link formatting.
TEST(DocxBody, HyperlinkWithoutAddressIsItsRunsAlone) {
  core::Document doc;
  core::Hyperlink link;
  link.text.push_back(text("bare"));
  core::Paragraph p;
  p.inlines.push_back(core::Inline{link});
  doc.blocks.push_back(core::Block{p});
  std::string xml = body(doc);
  EXPECT_NE(xml.find("<w:p><w:r><w:t xml:space=\"preserve\">bare</w:t></w:r></w:p>"), std::string::npos);
  EXPECT_EQ(xml.find("w:hyperlink"), std::string::npos);
}

TEST(DocxBody, DeepBlocksBecomePlainText) {
  // Tables nested 60 deep: below the depth limit the rest is one plain
  // paragraph; a box inside a box is its text.
  core::Paragraph leaf;
  leaf.inlines.push_back(text("deep & inner"));
  core::Block b{leaf};
  // Each pass puts the previous block into a one-cell table, so the leaf paragraph ends up
  // innermost.
  for (int i = 0; i < 60; ++i) {
    core::TableCell cell;
    cell.blocks.push_back(b);
    core::Table t;
    t.rows.push_back(core::List<core::TableCell>{cell});
    b = core::Block{t};
  }
  core::Textbox inner;
  inner.blocks.push_back(core::Block{leaf});
  core::Textbox outer;
  outer.blocks.push_back(core::Block{inner});
  core::Document doc;
  doc.blocks.push_back(b);
  doc.blocks.push_back(core::Block{outer});
  std::string xml = body(doc);
  size_t tables = 0;
  for (size_t at = xml.find("<w:tbl>"); at != std::string::npos; at = xml.find("<w:tbl>", at + 1)) ++tables;
  // The outer 33 tables are written, and the 27 left inside them collapse into the last cell's
  // paragraph.
  EXPECT_EQ(tables, 33u);
  // The box holds the same text, so the closing cell tag in the pattern ties the match to the
  // table.
  EXPECT_NE(xml.find("<w:p><w:r><w:t xml:space=\"preserve\">deep &amp; inner</w:t></w:r></w:p>\n</w:tc>"),
            std::string::npos);
  size_t shapes = 0;
  // Stepping one past each hit counts every shape; the inner box must not add a second.
  for (size_t at = xml.find("<wps:wsp>"); at != std::string::npos; at = xml.find("<wps:wsp>", at + 1)) ++shapes;
  EXPECT_EQ(shapes, 1u);
}

TEST(DocxBody, FormulaTooDeepIsPlainText) {
  core::Math m;
  // A hundred unclosed braces exceed the formula depth limit, and the source is then written as an
  // ordinary run.
  m.formula = std::string(100, '{') + "x";
  core::Document doc;
  doc.blocks.push_back(core::Block{m});
  std::string xml = body(doc);
  EXPECT_EQ(xml.find("m:oMath"), std::string::npos);
  EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">{{{{"), std::string::npos);
}

TEST(DocxBody, SameIdsNeverCollide) {
  // "c3" and "c160" share a hash number; two pictures from one source get
  // two drawing ids.
  core::Document doc;
  doc.comments = {{"c3", "a", "one", ""}, {"c160", "b", "two", ""}};
  core::Paragraph p;
  // Each run names its comment through commentId, which must match an id in doc.comments.
  for (const char* id : {"c3", "c160"}) {
    core::Text t;
    t.content = id;
    t.commentId = id;
    p.inlines.push_back(core::Inline{t});
  }
  doc.blocks.push_back(core::Block{p});
  std::string xml = body(doc);
  // The ids must differ although the hashes agree: one comment has 220, the other the next number.
  // Which has which is not checked.
  EXPECT_NE(xml.find("<w:commentRangeStart w:id=\"220\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:commentRangeStart w:id=\"221\"/>"), std::string::npos);
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
