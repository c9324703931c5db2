// The file operations of the application object, without a window.
#include <gtest/gtest.h>

#include "temp_dir.h"

#include <filesystem>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "base/base64.h"
#include "base/files.h"
#include "core/document.h"
#include "parser/csv/csv_parser.h"
#include "parser/registry.h"
#include "parser/xlsx/xlsx_parser.h"

using namespace quillmere;
using qmtest::TempDir;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {


// A reader that titles its document after the bytes, or fails.
class FakeParser : public parser::Parser {
 public:
  FakeParser(std::vector<std::string> exts, std::string error = "") : exts_(std::move(exts)), error_(std::move(error)) {}
  bool CanParse(std::string_view, std::string_view) const override { return true; }
  Result<parser::ParseResult> Parse(std::string_view data) const override {
    if (!error_.empty()) return makeError(error_);
    parser::ParseResult r;
    r.document.meta.title = "parsed:" + std::string(data);
    r.warnings.push_back({"info", "parse", "fake reader", ""});
    return r;
  }
  std::vector<std::string> Supported() const override { return exts_; }

 private:
  std::vector<std::string> exts_;
  std::string error_;
};

struct Fixture {
  TempDir dir;
  std::unique_ptr<app::App> app;
  explicit Fixture(std::string markdownError = "") {
    auto docx = std::make_shared<FakeParser>(std::vector<std::string>{".docx"});
    auto doc = std::make_shared<FakeParser>(std::vector<std::string>{".doc"});
    auto reg = std::make_shared<parser::Registry>(docx, doc);
    reg->Register(docx);
    reg->Register(doc);
    reg->Register(std::make_shared<FakeParser>(std::vector<std::string>{".md", ".markdown"}, markdownError));
    reg->Register(std::make_shared<parser::csv::CsvParser>());
    app::AppOptions o;
    o.dataFolder = dir.path("data");
    o.registry = reg;
    app = std::make_unique<app::App>(o);
  }
  json open(const std::string& path) {
    auto r = app->OpenFile(path);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? json::parse(r.value().json) : json();
  }
  std::string openError(const std::string& path) {
    auto r = app->OpenFile(path);
    EXPECT_FALSE(r.ok());
    return r.ok() ? "" : r.error();
  }
};

}  // namespace

TEST(OpenFile, PdfIsAnsweredWithoutReading) {
  Fixture f;
  const std::string path = f.dir.path("missing.PDF");
  auto r = f.app->OpenFile("  \"file://" + path + "\" ");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().json, "{\"document\":null,\"warnings\":[],\"path\":\"" + path + "\"}");
}

TEST(OpenFile, RawTextFormatsCarryTheirBytes) {
  Fixture f;
  const std::string html = "<p>caf\xc3\xa9</p>\r\n";
  ASSERT_TRUE(base::writeFile(f.dir.path("page.HTML"), html).ok());
  json page = f.open(f.dir.path("page.HTML"));
  EXPECT_TRUE(page["document"].is_null());
  EXPECT_EQ(page["warnings"], json::array());
  EXPECT_EQ(page["path"], f.dir.path("page.HTML"));
  EXPECT_EQ(page["rawContent"], base::base64Encode(html));
  EXPECT_EQ(f.app->OpenFile(f.dir.path("page.HTML")).value().json,
            "{\"document\":null,\"warnings\":[],\"path\":\"" + f.dir.path("page.HTML") + "\",\"rawContent\":\"" +
                base::base64Encode(html) + "\"}");

  // Markdown goes through its reader too.
  ASSERT_TRUE(base::writeFile(f.dir.path("n.md"), "# hi").ok());
  json md = f.open("file://" + f.dir.path("n.md"));
  EXPECT_EQ(md["document"]["meta"]["title"], "parsed:# hi");
  EXPECT_EQ(md["warnings"][0]["message"], "fake reader");
  EXPECT_EQ(md["rawContent"], base::base64Encode("# hi"));

  // .mdx has no reader: raw text only.
  ASSERT_TRUE(base::writeFile(f.dir.path("n.mdx"), "x").ok());
  json mdx = f.open(f.dir.path("n.mdx"));
  EXPECT_TRUE(mdx["document"].is_null());
  EXPECT_EQ(mdx["rawContent"], "eA==");
}

TEST(OpenFile, ReaderErrorsAndUnsupportedFormats) {
  Fixture f("markdown: broken");
  ASSERT_TRUE(base::writeFile(f.dir.path("n.markdown"), "x").ok());
  EXPECT_EQ(f.openError(f.dir.path("n.markdown")), "markdown: broken");
  ASSERT_TRUE(base::writeFile(f.dir.path("notes.txt"), "x").ok());
  EXPECT_EQ(f.openError(" '" + f.dir.path("notes.txt") + "' "), "unsupported format: " + f.dir.path("notes.txt"));
  EXPECT_EQ(f.openError(f.dir.path("gone.docx")), "open " + f.dir.path("gone.docx") + ": no such file or directory");
}

TEST(OpenFile, DocumentFormatsGoThroughTheRegistry) {
  Fixture f;
  ASSERT_TRUE(base::writeFile(f.dir.path("t.csv"), "a,b\n1,2\n").ok());
  json csv = f.open(f.dir.path("t.csv"));
  EXPECT_EQ(csv["document"]["meta"]["title"], "Sheet1");
  EXPECT_FALSE(csv.contains("rawContent"));
  EXPECT_EQ(csv["path"], f.dir.path("t.csv"));
  // A .doc file that is really a zip package goes to the .docx reader.
  ASSERT_TRUE(base::writeFile(f.dir.path("zip.doc"), "PK\x03\x04rest").ok());
  json doc = f.open(f.dir.path("zip.doc"));
  EXPECT_EQ(doc["document"]["meta"]["title"], "parsed:PK\x03\x04rest");
}

TEST(WriteDocument, ExtensionRule) {
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"/d/name.doc", ".docx", "/d/name.doc.docx"},
      {"/d/name.doc", ".doc", "/d/name.doc"},
      {"/d/name.DOCX", ".docx", "/d/name.DOCX"},
      {"/d/report", ".pdf", "/d/report.pdf"},
      {"/d/report.PDF", ".pdf", "/d/report.PDF"},
      {"/d.x/report", ".wps", "/d.x/report.wps"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::documentTargetPath(c.path, c.ext), c.want) << c.path;
}

TEST(WriteDocument, UnknownFormatWritesNothing) {
  Fixture f;
  core::Document doc;
  Status st = f.app->WriteDocument(f.dir.path("x.odt"), "odt", doc);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "unsupported format: odt");
  EXPECT_FALSE(base::fileExists(f.dir.path("x.odt")));
  EXPECT_FALSE(base::fileExists(f.dir.path("x.odt.odt")));
}

// A workbook saved through the bound operation opens again as a tab: one
// model table a sheet from the registry's .xlsx reader.
TEST(OpenFile, SavedWorkbooksOpenAsTables) {
  Fixture f;
  auto xlsx = std::make_shared<parser::xlsx::XlsxParser>();
  auto reg = std::make_shared<parser::Registry>(xlsx, xlsx);
  reg->Register(xlsx);
  app::AppOptions o;
  o.dataFolder = f.dir.path("data2");
  o.registry = reg;
  app::App a(o);
  const std::string path = f.dir.path("book.xlsx");
  ASSERT_TRUE(a.WriteXLSX(path, R"({"sheets":[{"name":"Prices","cells":{"0-0":{"value":"item"},"1-0":{"value":"3"}}},
                                              {"name":"Notes"}]})").ok());
  auto r = a.OpenFile(path);
  ASSERT_TRUE(r.ok()) << r.error();
  json opened = json::parse(r.value().json);
  EXPECT_EQ(opened["document"]["meta"]["title"], "Spreadsheet");
  ASSERT_EQ(opened["document"]["blocks"].size(), 2u);
  EXPECT_EQ(opened["document"]["blocks"][0]["style"], "Prices");
  EXPECT_EQ(opened["document"]["blocks"][0]["rows"][1][0]["inline"][0]["content"], "3");
  EXPECT_EQ(a.WriteXLSX(f.dir.path("book.xls"), R"({"sheets":[{}]})").error(), "save: unsupported workbook file format");
}
