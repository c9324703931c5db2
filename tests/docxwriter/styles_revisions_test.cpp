// A document's own style definitions and its tracked changes through the
// .docx reader and writer: files made by python-docx and LibreOffice
// (tests/fixtures/make-docx-styles.sh) are read, written and compared with
// the originals by python-docx; styles and changes made in the editor come
// back from a save as they went in.
#include <map>

#include <nlohmann/json.hpp>

#include "../support/readers.h"
#include "core/json.h"
#include "parser/docx/reader.h"
#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

using nlohmann::json;

// Takes documents through the .docx reader and writer and checks that style definitions and
// tracked changes keep their meaning. docxFixture() supplies files made by other programs,
// readModel() turns bytes into the model and writeModel() turns the model back into bytes. The
// tests join these in different orders: reading alone, reading then saving for an outside
// comparison, saving then reading back, and saving to look at the XML. styleNamed() and tracksOf()
// pick out the parts of the model to compare.
std::string docxFixture(const std::string& name) {
  auto bytes = base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

// A failed read is recorded as a test failure and yields an empty document, so the caller carries
// on and its own checks fail too.
core::Document readModel(const std::string& bytes) {
  auto r = parser::docx::readDocx(bytes);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r.value().document) : core::Document{};
}

// Uses fixedOptions() so that the dates stamped on revisions are known in advance and can be
// compared literally.
std::string writeModel(const core::Document& doc) {
  auto out = Renderer().Render(doc, fixedOptions());
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error());
  return out.ok() ? *out : std::string();
}

// Returns the first match, or null. The pointer refers into doc.styles, so doc must outlive it and
// its styles must not change meanwhile.
const core::StyleDef* styleNamed(const core::Document& doc, const std::string& name) {
  for (const auto& s : doc.styles)
    if (s.name == name) return &s;
  return nullptr;
}

// Looks only at paragraphs at the top level of the document; changes inside tables or other kinds
// of block are not collected. The copies come in document order.
std::vector<core::Track> tracksOf(const core::Document& doc) {
  std::vector<core::Track> out;
  for (const auto& b : doc.blocks)
    if (const auto* p = b.as<core::Paragraph>())
      for (const auto& in : p->inlines)
        if (const auto* t = in.as<core::Track>()) out.push_back(*t);
  return out;
}

TEST(OwnStyles, ReadFromAPythonDocxFile) {
  core::Document doc = readModel(docxFixture("styles.docx"));
  const core::StyleDef* fancy = styleNamed(doc, "FancyBody");
  ASSERT_NE(fancy, nullptr);
  EXPECT_EQ(fancy->type, "paragraph");
  EXPECT_EQ(fancy->parent, "Normal");
  // The whole object is compared, so an extra key fails as surely as a missing one, and
  // "italic":false must be present, not just absent. 17.3px is 13 points at 4/3 pixels a point, to
  // one decimal.
  EXPECT_EQ(fancy->props,
            json::parse(R"({"displayName":"Fancy Body","next":"Normal","align":"justify","spaceBefore":6,
              "spaceAfter":9,"lineHeight":"1.5","indentLeft":2,"keepWithNext":true,"bold":true,"italic":false,
              "fontSize":"17.3px","color":"#1F4E79","fontFamily":"Georgia"})"));
  const core::StyleDef* term = styleNamed(doc, "KeyTerm");
  ASSERT_NE(term, nullptr);
  EXPECT_EQ(term->type, "character");
  EXPECT_EQ(term->props, json::parse(R"({"displayName":"Key Term","bold":true,"under":true,"color":"#C00000"})"));
  const core::StyleDef* normal = styleNamed(doc, "Normal");
  ASSERT_NE(normal, nullptr);
  EXPECT_TRUE(normal->props.value("default", false));
  // Table and numbering styles are not the model's.
  EXPECT_EQ(styleNamed(doc, "TableGrid"), nullptr);
}

TEST(OwnStyles, ReadRevisionsFromALibreOfficeFile) {
  core::Document doc = readModel(docxFixture("revisions.docx"));
  auto tracks = tracksOf(doc);
  // Must stop the test on a mismatch, since the entries are indexed straight after.
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].track, "insert");
  EXPECT_EQ(tracks[0].author, "Ada Reviewer");
  EXPECT_EQ(tracks[0].content, "quick ");
  EXPECT_EQ(tracks[1].track, "delete");
  EXPECT_EQ(tracks[1].author, "Bo Editor");
  EXPECT_EQ(tracks[1].content, "old ");
  // The text around the changes stays plain text, in order.
  const auto* p = doc.blocks[1].as<core::Paragraph>();
  ASSERT_NE(p, nullptr);
  // Plain text goes in square brackets and changes in braces, so one string checks the kind, order
  // and spacing of all the pieces.
  std::string all;
  for (const auto& in : p->inlines) {
    if (const auto* t = in.as<core::Text>()) all += "[" + t->content + "]";
    if (const auto* t = in.as<core::Track>()) all += "{" + t->content + "}";
  }
  EXPECT_EQ(all, "[The ]{quick }[brown fox jumps over the ]{old }[lazy dog.]");
  const core::StyleDef* note = styleNamed(doc, "ReviewNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->props.value("displayName", ""), "Review Note");
  EXPECT_EQ(note->props.value("align", ""), "center");
  // 14 points * 4/3 = 18.67, kept to one decimal.
  EXPECT_EQ(note->props.value("fontSize", ""), "18.7px");
}

// Read, written by this writer, then both files compared by python-docx:
// every paragraph and character style keeps its name, base and next style,
// font and paragraph format; the tracked changes keep kind, author and text.
TEST(OwnStyles, PythonDocxSeesTheSameStylesAfterASave) {
  std::string dir = ::testing::TempDir() + "/own_styles";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::vector<std::string> paths;
  for (const std::string name : {"styles", "revisions"}) {
    std::string in = docxFixture(name + ".docx");
    std::string saved = writeModel(readModel(in));
    ASSERT_TRUE(base::writeFile(dir + "/" + name + ".docx", in).ok());
    ASSERT_TRUE(base::writeFile(dir + "/" + name + ".saved.docx", saved).ok());
    // Paths go in as pairs, original then saved; the comparison loop steps by two and relies on
    // that order.
    paths.push_back(dir + "/" + name + ".docx");
    paths.push_back(dir + "/" + name + ".saved.docx");
  }
  std::string cmd = "/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) + "/tests/docxwriter/read_styles.py'";
  for (const auto& p : paths) cmd += " '" + p + "'";
  // Error output is merged in, so if the script fails its message spoils the JSON and is printed
  // by the assertion below.
  std::string text = qmtest::runCommand(cmd + " 2>&1");
  // With exceptions off, bad input gives a discarded value instead of throwing.
  json all = json::parse(text, nullptr, false);
  ASSERT_FALSE(all.is_discarded()) << text;
  for (std::size_t i = 0; i < paths.size(); i += 2) {
    const json& before = all[paths[i]];
    const json& after = all[paths[i + 1]];
    // Without this, a file from which no styles were read would pass the loop below unchecked.
    ASSERT_FALSE(before["styles"].empty()) << paths[i];
    // Walks the original's styles only, because the saved file may also hold styles added from the
    // built-in sheet.
    for (const auto& [id, style] : before["styles"].items()) {
      ASSERT_TRUE(after["styles"].contains(id)) << paths[i] << ": " << id;
      EXPECT_EQ(after["styles"][id], style) << paths[i] << ": " << id;
    }
    json changes = after["changes"];
    // The writer stamps its own clock on changes, so dates are left out on both sides and checked
    // against kFixedClock at the end.
    for (auto& c : changes) c.erase("date");
    json want = before["changes"];
    for (auto& c : want) c.erase("date");
    EXPECT_EQ(changes, want) << paths[i];
    for (const auto& c : after["changes"]) EXPECT_EQ(c["date"], kFixedClock);
  }
}

// What the editor makes: a new style in its own form (CSS pixel size, the
// editor's alignment word) and recorded changes come back unchanged.
TEST(OwnStyles, EditorStylesAndChangesSurviveASave) {
  // The pixel sizes convert without rounding: 20px is 15 points and 18px is 13.5, both whole
  // numbers of the half-points that .docx stores. The zero spaceAfter and the false italic test
  // that explicit values are not dropped as if unset.
  auto doc = core::DecodeDocument(R"({"blocks":[
      {"inline":[{"content":"Plain "},
                 {"type":"track","track":"insert","author":"User","content":"added","bold":true},
                 {"content":" and "},
                 {"type":"track","track":"delete","author":"Ann","content":"gone\ttoo"}],
       "style":"My Style 2"}],
    "styles":[
      {"name":"My Style 2","type":"paragraph","props":{"fontSize":"20px","bold":true,"italic":false,
        "color":"#112233","fontFamily":"Arial","align":"justify","outlineLevel":2}},
      {"name":"Marker","type":"character","props":{"color":"#AA0000","under":true}},
      {"name":"Normal","type":"paragraph","props":{"fontSize":"18px","spaceAfter":0,"default":true}},
      {"name":"Quiet","type":"paragraph","parent":"Normal","props":{"spaceAfter":4,"next":"Normal"}}]})");
  ASSERT_TRUE(doc.ok()) << doc.error();
  core::Document back = readModel(writeModel(*doc));
  for (const auto& want : doc->styles) {
    const core::StyleDef* got = styleNamed(back, want.name);
    ASSERT_NE(got, nullptr) << want.name;
    // Compares the complete definition, so a property filled in from the built-in sheet or from
    // the parent style would show up here.
    EXPECT_EQ(*got, want) << want.name << ": " << got->props.dump();
  }
  // The built-in sheet still defines what the document does not.
  EXPECT_NE(styleNamed(back, "Heading1"), nullptr);
  auto tracks = tracksOf(back);
  ASSERT_EQ(tracks.size(), 2u);
  // The first change is compared whole, which covers its bold flag as well as author and text.
  EXPECT_EQ(tracks[0], tracksOf(*doc)[0]);
  // The tab inside deleted text must come back as the same single character.
  EXPECT_EQ(tracks[1].content, "gone\ttoo");
  EXPECT_EQ(tracks[1].author, "Ann");
}

TEST(OwnStyles, RevisionsAreWrittenAsRevisions) {
  auto doc = core::DecodeDocument(R"({"blocks":[{"inline":[
      {"type":"track","track":"insert","author":"A \"Q\"","content":"in"},
      {"type":"track","track":"delete","content":"out"},
      {"type":"track","track":"insert","content":""}]}]})");
  ASSERT_TRUE(doc.ok());
  std::string xml;
  for (const auto& [name, data] : unzipAll(writeModel(*doc)))
    if (name == "word/document.xml") xml = data;
  // Quotes in the author's name have to be escaped inside the attribute.
  EXPECT_NE(xml.find("<w:ins w:id=\"1\" w:author=\"A &quot;Q&quot;\" w:date=\"2026-01-02T03:04:05Z\"><w:r>"
                     "<w:t xml:space=\"preserve\">in</w:t></w:r></w:ins>"),
            std::string::npos)
      << xml;
  // Deleted text goes in w:delText, where inserted text uses w:t. The change names no author, so
  // "User" is written.
  EXPECT_NE(xml.find("<w:del w:id=\"2\" w:author=\"User\" w:date=\"2026-01-02T03:04:05Z\"><w:r>"
                     "<w:delText xml:space=\"preserve\">out</w:delText></w:r></w:del>"),
            std::string::npos)
      << xml;
  // The empty insertion is left out and uses up no id, so numbering ends at 2.
  EXPECT_EQ(xml.find("w:id=\"3\""), std::string::npos);
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
