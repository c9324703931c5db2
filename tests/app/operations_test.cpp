// The file operations of the application object, without a window.
#include <gtest/gtest.h>

#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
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
  // An empty error text means that Parse succeeds; anything else makes each Parse fail with
  // exactly that text.
  FakeParser(std::vector<std::string> exts, std::string error = "") : exts_(std::move(exts)), error_(std::move(error)) {}
  // Accepts any input, so a test outcome never hinges on this reader turning the bytes down.
  bool CanParse(std::string_view, std::string_view) const override { return true; }
  // The title repeats the input after "parsed:", so a test can tell from the opened JSON which
  // bytes reached the reader. The one warning is there to show that warnings travel through to the
  // result as well.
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

// Owns the folder and the application under test. The order of the fields matters: members are
// destroyed in reverse, so the application goes away before the folder holding its data is
// removed.
struct Fixture {
  TempDir dir;
  std::unique_ptr<app::App> app;
  // Only the Markdown reader gets the error text; the .docx and .doc readers always succeed, and
  // .csv uses the real parser. A test passing an error therefore has to open a .md or .markdown
  // file to see it.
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
  // A failed open is recorded without stopping the test, and a null JSON value comes back so that
  // the caller's lookups still have something to work on.
  json open(const std::string& path) {
    auto r = app->OpenFile(path);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? json::parse(r.value().json) : json();
  }
  // The counterpart of open(): success is the recorded failure here, and it yields an empty string
  // that matches no expected message.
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
  // The two-byte character and the CRLF would expose any re-encoding or newline conversion on the
  // way to rawContent.
  const std::string html = "<p>caf\xc3\xa9</p>\r\n";
  ASSERT_TRUE(base::writeFile(f.dir.path("page.HTML"), html).ok());
  json page = f.open(f.dir.path("page.HTML"));
  EXPECT_TRUE(page["document"].is_null());
  EXPECT_EQ(page["warnings"], json::array());
  EXPECT_EQ(page["path"], f.dir.path("page.HTML"));
  EXPECT_EQ(page["rawContent"], base::base64Encode(html));
  // Compared as text because the parsed json object sorts its keys: only the raw string shows
  // their order and that there are no others.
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
  // "x" is 0x78, bits 01111000: the first six give 30, "e", the remaining two padded with zeros
  // give 0, "A", and two "=" fill the group of four.
  EXPECT_EQ(mdx["rawContent"], "eA==");
}

TEST(OpenFile, ReaderErrorsAndUnsupportedFormats) {
  Fixture f("markdown: broken");
  ASSERT_TRUE(base::writeFile(f.dir.path("n.markdown"), "x").ok());
  // The reader's message comes through word for word, with no path or prefix added.
  EXPECT_EQ(f.openError(f.dir.path("n.markdown")), "markdown: broken");
  ASSERT_TRUE(base::writeFile(f.dir.path("notes.txt"), "x").ok());
  // The message names the path after blanks and quotes are stripped, not the argument as it was
  // given.
  EXPECT_EQ(f.openError(" '" + f.dir.path("notes.txt") + "' "), "unsupported format: " + f.dir.path("notes.txt"));
  EXPECT_EQ(f.openError(f.dir.path("gone.docx")), "open " + f.dir.path("gone.docx") + ": no such file or directory");
}

TEST(OpenFile, DocumentFormatsGoThroughTheRegistry) {
  Fixture f;
  ASSERT_TRUE(base::writeFile(f.dir.path("t.csv"), "a,b\n1,2\n").ok());
  json csv = f.open(f.dir.path("t.csv"));
  // This title comes from the real CSV parser; a fake reader would have answered with "parsed:"
  // and the bytes.
  EXPECT_EQ(csv["document"]["meta"]["title"], "Sheet1");
  EXPECT_FALSE(csv.contains("rawContent"));
  EXPECT_EQ(csv["path"], f.dir.path("t.csv"));
  // A .doc file that is really a zip package goes to the .docx reader.
  ASSERT_TRUE(base::writeFile(f.dir.path("zip.doc"), "PK\x03\x04rest").ok());
  // In the literals here the escape \x04 ends only because "r" is no hex digit. Text starting with
  // a to f or a digit would be swallowed into the escape and change the signature.
  json doc = f.open(f.dir.path("zip.doc"));
  EXPECT_EQ(doc["document"]["meta"]["title"], "parsed:PK\x03\x04rest");
}

// The wanted extension is appended unless the path already ends in it, ignoring case. Another
// extension is never replaced, so name.doc saved as .docx becomes name.doc.docx, and a dot in a
// folder name, as in /d.x/report, does not count as an extension.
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
  // Both names are checked because the extension rule could have led to either one.
  EXPECT_FALSE(base::fileExists(f.dir.path("x.odt")));
  EXPECT_FALSE(base::fileExists(f.dir.path("x.odt.odt")));
}

// A workbook saved through the bound operation opens again as a tab: one
// model table a sheet from the registry's .xlsx reader.
TEST(OpenFile, SavedWorkbooksOpenAsTables) {
  // Only the fixture's folder is used. The application under test is a second one, with the real
  // .xlsx reader and a data folder of its own.
  Fixture f;
  auto xlsx = std::make_shared<parser::xlsx::XlsxParser>();
  auto reg = std::make_shared<parser::Registry>(xlsx, xlsx);
  reg->Register(xlsx);
  app::AppOptions o;
  o.dataFolder = f.dir.path("data2");
  o.registry = reg;
  app::App a(o);
  const std::string path = f.dir.path("book.xlsx");
  // Cell keys are "row-column", counted from zero: "1-0" is found again below as rows[1][0]. The
  // second sheet has no cells at all and must still come back as a block, which is why two are
  // expected.
  ASSERT_TRUE(a.WriteXLSX(path, R"({"sheets":[{"name":"Prices","cells":{"0-0":{"value":"item"},"1-0":{"value":"3"}}},
                                              {"name":"Notes"}]})").ok());
  auto r = a.OpenFile(path);
  ASSERT_TRUE(r.ok()) << r.error();
  json opened = json::parse(r.value().json);
  EXPECT_EQ(opened["document"]["meta"]["title"], "Spreadsheet");
  ASSERT_EQ(opened["document"]["blocks"].size(), 2u);
  EXPECT_EQ(opened["document"]["blocks"][0]["style"], "Prices");
  EXPECT_EQ(opened["document"]["blocks"][0]["rows"][1][0]["inline"][0]["content"], "3");
  // Only the target's name differs in kind here: the .xls suffix is refused with an error.
  EXPECT_EQ(a.WriteXLSX(f.dir.path("book.xls"), R"({"sheets":[{}]})").error(), "save: unsupported workbook file format");
}

namespace {

// The umask as the kernel reports it, without setting it.
mode_t currentUmask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The value follows the six characters of "Umask:"; stoul skips the white space before it and
  // reads it as octal, so "0022" becomes 022. The usual 022 is returned if no such line is found.
  while (std::getline(in, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

// Keeps the permission, set-id and sticky bits and drops the file type. A file that cannot be
// examined gives 0, which differs from each mode expected below, so a missing file fails the
// comparison.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Saves a new deck, workbook, document and text through the bound
// operations into `dir`.
void saveNewFiles(const std::string& dir) {
  // An ASSERT in a helper leaves only the helper. After a failed save the remaining files are not
  // written, and the caller goes on.
  app::AppOptions o;
  o.dataFolder = dir + "/data";
  app::App a(o);
  ASSERT_TRUE(a.WritePPTX(dir + "/deck.pptx", R"({"slides":[{"title":"t","shapes":[]}]})").ok());
  ASSERT_TRUE(a.WriteXLSX(dir + "/book.xlsx", R"({"sheets":[{"name":"S","cells":{"0-0":{"value":"1"}}}]})").ok());
  core::Document doc;
  ASSERT_TRUE(a.WriteDocument(dir + "/letter.docx", "docx", doc).ok());
  ASSERT_TRUE(a.WriteTextFile(dir + "/notes.md", "# notes\n").ok());
}

}  // namespace

// A new file gets what the umask leaves of its mode, as any file the user
// makes; QM_MODES_DIR is set when the test below runs this one under a
// umask of its choosing.
TEST(FileModes, NewFilesKeepTheUmask) {
  const char* given = std::getenv("QM_MODES_DIR");
  TempDir own;
  const std::string dir = given ? given : own.path();
  saveNewFiles(dir);
  // Under a given folder this run only saves. The files stay behind for the parent process, which
  // checks their modes itself.
  if (given) return;
  const mode_t mask = currentUmask();
  // The deck is created as 0666, the others as 0644.
  EXPECT_EQ(modeOf(dir + "/deck.pptx"), 0666u & ~mask);
  for (const char* name : {"book.xlsx", "letter.docx", "notes.md"})
    EXPECT_EQ(modeOf(dir + "/" + name), 0644u & ~mask) << name;
}

// The umask belongs to the whole process, so each mask is tried in a fresh run of this same
// executable, and the mask of the test process stays as it was.
TEST(FileModes, UnderUmasks022And077) {
  char self[4096];
  // readlink writes no terminating NUL; one byte is held back so that it can be added after the
  // path.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    TempDir dir;
    // Everything the child needs is made before it is forked.
    std::vector<std::string> env = {"QM_MODES_DIR=" + dir.path()};
    // An inherited QM_MODES_DIR is left out, so the child finds just the entry put first.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("QM_MODES_DIR=", 0) != 0) env.emplace_back(*e);
    // Pointers are taken only once env is complete: adding a string later could move the others
    // and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=FileModes.NewFilesKeepTheUmask";
    char* argv[] = {self, filter.data(), nullptr};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The mask survives execve, so the new program starts under it. Status 127 is reached only if
    // execve itself fails, and the parent's check for 0 then catches it.
    if (child == 0) {
      ::umask(mask);
      ::execve(self, argv, envp.data());
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // Both starting modes end up equal under these masks: 0666 and 0644 each become 0644 under 022
    // and 0600 under 077.
    const mode_t want = mask == 022 ? 0644 : 0600;
    for (const char* name : {"deck.pptx", "book.xlsx", "letter.docx", "notes.md"})
      EXPECT_EQ(modeOf(dir.path(name)), want) << name << " under umask 0" << std::oct << mask;
    // A file saved over keeps the mode it had.
    ::chmod(dir.path("deck.pptx").c_str(), 0640);
    app::AppOptions o;
    o.dataFolder = dir.path("data");
    app::App a(o);
    // 0640 is neither the mode a new deck got under 022 nor the one under 077, so finding it
    // afterwards shows that it was carried over from the replaced file.
    ASSERT_TRUE(a.WritePPTX(dir.path("deck.pptx"), R"({"slides":[{"title":"again","shapes":[]}]})").ok());
    EXPECT_EQ(modeOf(dir.path("deck.pptx")), 0640u);
  }
}

// The window's open of a password-protected file fails with the reason the
// page shows.
TEST(OpenFile, EncryptedFilesFailWithTheirReason) {
  app::AppOptions o;
  TempDir dir;
  o.dataFolder = dir.path("data");
  // The registry with the real readers is needed here, as the fakes would accept these files.
  o.registry = parser::NewRegistry();
  app::App a(o);
  for (const char* ext : {"doc", "docx", "xls", "xlsx", "ppt", "pptx"}) {
    auto r = a.OpenFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/encrypted/encrypted." + ext);
    ASSERT_FALSE(r.ok()) << ext;
    // The comparison is exact: all six formats give the same bare sentence, without the path or
    // the name of a reader.
    EXPECT_EQ(r.error(), "the file is encrypted") << ext;
  }
}
