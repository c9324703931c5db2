// The nine routes against the real server on loopback, with fake readers in
// a test registry, a recording fake dictionary and fake writers where the
// real services are still placeholders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/files.h"
#include "client.h"
#include "../support/memory.h"
#include "dict/chinese/segmenter.h"
#include "dict/manager.h"
#include "dict/service.h"
#include "parser/registry.h"
#include "server/api/routes.h"
#include "server/api/server.h"
#include "zip/zip.h"

using namespace quillmere;
using namespace quillmere::server::api;
using nlohmann::json;
using qmtest::Reply;
using qmtest::Req;
namespace fs = std::filesystem;

namespace {

// A reader that names itself in the document's title, or fails.
class FakeParser final : public parser::Parser {
 public:
  // The name turns up in the title, the warning and the error text, so a test can tell from an
  // answer which reader ran. With fail set, Parse returns an error such as read csv-broken: broken
  // in place of a document.
  FakeParser(std::string name, std::vector<std::string> exts, bool fail = false)
      : name_(std::move(name)), exts_(std::move(exts)), fail_(fail) {}
  // Accepts all input, so the reader a request ends up with depends on the registry's own choice
  // by extension and content, not on a refusal here.
  bool CanParse(std::string_view, std::string_view) const override { return true; }
  Result<parser::ParseResult> Parse(std::string_view data) const override {
    if (fail_) return makeError("read " + name_ + ": broken");
    parser::ParseResult r;
    r.document.meta.title = name_;
    r.document.meta.description = std::to_string(data.size());
    r.warnings.push_back(core::Warning{"info", "parse", "read by " + name_, ""});
    return r;
  }
  std::vector<std::string> Supported() const override { return exts_; }

 private:
  std::string name_;
  std::vector<std::string> exts_;
  bool fail_;
};

// The fields hold the arguments by position, with a meaning that depends on op: for check, a is
// the text and b the language; suggest also sets n; for learn, c is the source. What a call does
// not use stays empty or zero.
struct Call {
  std::string op, a{}, b{}, c{};
  std::int64_t n = 0;
};

// Records every call in order; answers with fixed results.
class RecordingDict final : public dict::DictService {
 public:
  void EnsureLoaded() override { record({"load"}); }
  std::vector<dict::SpellError> SpellCheck(std::string_view text, std::string_view lang) override {
    record({"check", std::string(text), std::string(lang)});
    return {dict::SpellError{"hellp", "en", 0, 5, {"hello", "help"}}};
  }
  std::optional<std::vector<dict::Candidate>> Suggest(std::string_view word, std::string_view lang,
                                                      std::int64_t n) override {
    record({"suggest", std::string(word), std::string(lang), "", n});
    if (word.empty()) return std::nullopt;
    return std::vector<dict::Candidate>{{"hello", 1, 42}};
  }
  Status LearnUserWord(std::string_view word, std::string_view lang, std::string_view source) override {
    record({"learn", std::string(word), std::string(lang), std::string(source)});
    if (word == "failing") return makeError("store word: disk full");
    return {};
  }
  std::vector<Call> take() {
    // Moves the record out under the lock and leaves it empty, so each call returns what was
    // recorded since the one before. Tests count on this to match calls to the request just made.
    std::lock_guard<std::mutex> lk(mu_);
    return std::exchange(calls_, {});
  }

 private:
  void record(Call c) {
    std::lock_guard<std::mutex> lk(mu_);
    calls_.push_back(std::move(c));
  }
  std::mutex mu_;
  std::vector<Call> calls_;
};

struct RenderCall {
  std::string format, title;
};
// Guards g_renders: the fake writer appends on a server thread, and the test reads and clears it.
std::mutex g_renderMu;
std::vector<RenderCall> g_renders;

class RoutesTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share two servers: server_ has the fake readers
  // and the recording dictionary, bare_ has neither. State that a test changes therefore has to be
  // put back in SetUp, TearDown or the test itself.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/qm-routes-test-XXXXXX";
    tmp_ = ::mkdtemp(tmpl);
    // Set before any server thread runs: the upload folder lives here.
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    auto docx = std::make_shared<FakeParser>("docx-fake", std::vector<std::string>{".docx"});
    auto doc = std::make_shared<FakeParser>("doc-fake", std::vector<std::string>{".doc"});
    // Both readers go to the constructor as well as to Register. A .doc name alone does not settle
    // the reader: zip bytes under that name go to docx-fake and other bytes to doc-fake.
    registry_ = new parser::Registry(docx, doc);
    registry_->Register(docx);
    registry_->Register(doc);
    registry_->Register(std::make_shared<FakeParser>("md-fake", std::vector<std::string>{".md", ".markdown"}));
    registry_->Register(std::make_shared<FakeParser>("csv-broken", std::vector<std::string>{".csv"}, true));
    dict_ = new RecordingDict();
    handler_.Parsers = registry_;
    handler_.Dict = dict_;
    auto s = StartServer(handler_);
    ASSERT_TRUE(s.ok()) << s.error();
    server_ = std::move(s.value()).release();
    auto s2 = StartServer(bare0_);
    ASSERT_TRUE(s2.ok());
    bare_ = std::move(s2.value()).release();
  }
  static void TearDownTestSuite() {
    // The servers go first: handler_ holds bare pointers to the dictionary and the registry, so
    // these must outlive any request still being served.
    delete server_;
    delete bare_;
    delete dict_;
    delete registry_;
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }
  // Drops calls left by an earlier test, such as the failing word at the end of
  // LearnDefaultsTheSource, so that the counts in each test start from zero.
  void SetUp() override { dict_->take(); }
  // Takes away the fake writer or workbook reader that a test may have set. Without this a later
  // test such as SaveWithTheRealDocxWriter would get BYTES:docx where it looks for zip bytes.
  void TearDown() override { setBackendsForTest({}); }

  static int port() { return server_->port(); }
  static Reply get(const std::string& target) {
    Req q;
    q.target = target;
    return qmtest::request(port(), q);
  }
  static Reply post(const std::string& target, std::string body,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
    Req q;
    q.method = "POST";
    q.target = target;
    q.body = std::move(body);
    q.headers = std::move(headers);
    return qmtest::request(port(), q);
  }
  static std::string uploads() { return tmp_ + "/quillmere-uploads"; }
  static size_t uploadCount() {
    // The folder may not exist before the first accepted upload, and a directory iterator on a
    // missing folder throws, so that case counts as zero.
    if (!fs::exists(uploads())) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(uploads()), fs::directory_iterator()));
  }

  static inline std::string tmp_;
  static inline parser::Registry* registry_ = nullptr;
  static inline RecordingDict* dict_ = nullptr;
  static inline Handler handler_{};
  static inline Handler bare0_{};
  static inline Server* server_ = nullptr;
  static inline Server* bare_ = nullptr;
};

void expectError(const Reply& r, int status, const std::string& message) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.body, json({{"error", message}}).dump()) << r.body;
}

// Builds a whole upload body of one part, closed by the final delimiter. The file name is put
// between the quotes without escaping, and std::string keeps a NUL byte in it, which the check for
// an invalid file name needs.
std::string multipart(const std::string& field, const std::string& filename, const std::string& data) {
  return "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--XbOuNdArY--\r\n";
}
const std::pair<std::string, std::string> kMultipartType{"Content-Type",
                                                         "multipart/form-data; boundary=XbOuNdArY"};

// Both lengths are given because the second literal holds NUL bytes that would otherwise cut it
// short: 4 bytes, then 8 of text and a CRLF make 14. This is no complete archive, yet a .doc name
// over these bytes is sent to docx-fake.
const std::string kZip = std::string("PK\x03\x04", 4) + std::string("\x14\x00\x00\x00zip body\r\n", 14);

}  // namespace

// ---- /api/doc/local --------------------------------------------------------

TEST_F(RoutesTest, LocalOpen) {
  std::string dir = tmp_ + "/local";
  fs::create_directories(dir);
  ASSERT_TRUE(base::writeFile(dir + "/a.pdf", "%PDF-1.4").ok());
  ASSERT_TRUE(base::writeFile(dir + "/page.html", "<p>hi</p>").ok());
  ASSERT_TRUE(base::writeFile(dir + "/notes.md", "# hi").ok());
  ASSERT_TRUE(base::writeFile(dir + "/a.doc", kZip).ok());
  ASSERT_TRUE(base::writeFile(dir + "/t.csv", "a,b").ok());

  // An absent path and an empty one get the same answer. After that the status tells the causes
  // apart: 404 for a file that is not there, 422 for one that no reader takes or whose reader
  // fails.
  expectError(get("/api/doc/local"), 400, "missing path");
  expectError(get("/api/doc/local?path="), 400, "missing path");
  expectError(get("/api/doc/local?path=" + qmtest::percentEncode(dir + "/a.pdf")), 422,
              "unsupported format: " + dir + "/a.pdf");
  // Cleaned before use: the error names the absolute, clean path.
  expectError(get("/api/doc/local?path=" + qmtest::percentEncode(dir + "/./x/../a.pdf")), 422,
              "unsupported format: " + dir + "/a.pdf");
  expectError(get("/api/doc/local?path=" + qmtest::percentEncode(dir + "/t.csv")), 422, "read csv-broken: broken");
  Reply missing = get("/api/doc/local?path=" + qmtest::percentEncode(dir + "/gone.docx"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(json::parse(missing.body)["error"].get<std::string>().find("no such file"), std::string::npos);

  Reply html = get("/api/doc/local?path=" + qmtest::percentEncode(dir + "/page.html"));
  ASSERT_EQ(html.status, 200) << html.body;
  EXPECT_EQ(html.header("Content-Type"), "application/json; charset=utf-8");
  json h = json::parse(html.body);
  EXPECT_TRUE(h["document"].is_null());
  EXPECT_EQ(h["warnings"], json::array());
  EXPECT_EQ(h["path"], dir + "/page.html");
  EXPECT_EQ(h["rawContent"], base::base64Encode("<p>hi</p>"));

  json md = json::parse(get("/api/doc/local?path=" + qmtest::percentEncode(dir + "/notes.md")).body);
  EXPECT_EQ(md["document"]["meta"]["title"], "md-fake");
  EXPECT_EQ(md["rawContent"], base::base64Encode("# hi"));
  EXPECT_EQ(md["warnings"][0]["message"], "read by md-fake");

  Reply streamed = get("/api/doc/local?path=" + qmtest::percentEncode(dir + "/a.doc"));
  EXPECT_EQ(streamed.header("Transfer-Encoding"), "chunked");
  json doc = json::parse(streamed.body);
  EXPECT_EQ(doc["document"]["meta"]["title"], "docx-fake");
  EXPECT_FALSE(doc.contains("rawContent"));
  // The answer is written as it is made (chunked); an HTTP/1.0 client, which
  // cannot take chunks, gets the same answer framed by its length.
  const std::string target = "/api/doc/local?path=" + qmtest::percentEncode(dir + "/a.doc");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n";
  // The request is written by hand because formatRequest always sends HTTP/1.1. Comparing the
  // bodies byte for byte shows that the framing changes and the JSON does not.
  Reply old = qmtest::rawRequest(port(), "GET " + target + " HTTP/1.0\r\n" + host);
  EXPECT_EQ(old.status, 200);
  EXPECT_EQ(old.header("Transfer-Encoding"), "");
  EXPECT_EQ(old.body, streamed.body);
}

// A NUL would give one path two readings: the string ends in .md, while a C call would stop at
// /bin/true. The device and the pipe do exist, but reading them could go on or wait without end,
// so they must be turned down by file type.
TEST_F(RoutesTest, LocalOpenReadsOnlyRegularFilesAndNoNul) {
  std::string fifo = tmp_ + "/pipe.docx";
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a route
  // that simply opened the path would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, route;
    int status;
    std::string error;
  };
  // The explicit lengths keep the NUL and what follows it: 9 bytes of /bin/true, 1 NUL and 3 of
  // .md make 13, and with 5 of .xlsx it is 15.
  for (const auto& c : {Case{std::string("/bin/true\0.md", 13), "/api/doc/local", 400, "path holds a NUL character"},
                        Case{std::string("/bin/true\0.xlsx", 15), "/api/xlsx/read", 400, "path holds a NUL character"},
                        Case{"/dev/zero", "/api/doc/local", 404, "read /dev/zero: not a regular file"},
                        Case{fifo, "/api/doc/local", 404, "read " + fifo + ": not a regular file"}}) {
    auto start = std::chrono::steady_clock::now();
    Reply r = get(c.route + "?path=" + qmtest::percentEncode(c.path));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
    expectError(r, c.status, c.error);
  }
}

TEST_F(RoutesTest, LocalOpenResolvesRelativePathsAgainstTheWorkingFolder) {
  std::string cwd = fs::current_path().string();
  std::string name = "qm-routes-relative-" + std::to_string(::getpid()) + ".html";
  ASSERT_TRUE(base::writeFile(cwd + "/" + name, "x").ok());
  // The test makes no folder called sub, so the third form depends on the path being cleaned as
  // text before the file is opened. All three forms must report one absolute path.
  for (std::string rel : {name, "./" + name, "sub/../" + name}) {
    Reply r = get("/api/doc/local?path=" + qmtest::percentEncode(rel));
    ASSERT_EQ(r.status, 200) << rel;
    EXPECT_EQ(json::parse(r.body)["path"], cwd + "/" + name) << rel;
  }
  fs::remove(cwd + "/" + name);
}

// ---- /api/doc/open ---------------------------------------------------------

TEST_F(RoutesTest, OpenRefusesRequestsWithoutAnUpload) {
  // A missing Content-Type gives the same answer as a wrong one. A part under another field name,
  // a cut-off body and a NUL in the file name each have their own error, and all five requests
  // answer 400.
  expectError(post("/api/doc/open", "{}", {{"Content-Type", "application/json"}}), 400,
              "request content type is not multipart/form-data");
  expectError(post("/api/doc/open", ""), 400, "request content type is not multipart/form-data");
  expectError(post("/api/doc/open", multipart("other", "a.docx", "x"), {kMultipartType}), 400, "no such file");
  expectError(post("/api/doc/open", "--XbOuNdArY\r\nbroken", {kMultipartType}), 400,
              "multipart: unexpected end of body");
  expectError(post("/api/doc/open", multipart("file", std::string("a\0.docx", 7), "x"), {kMultipartType}), 400,
              "invalid file name");
}

TEST_F(RoutesTest, OpenChoosesTheReaderByTheClientName) {
  // Taken as a starting count, not assumed to be zero, because the suite shares one upload folder
  // and another test may have stored files.
  size_t before = uploadCount();
  expectError(post("/api/doc/open", multipart("file", "report.html", "<p>x</p>"), {kMultipartType}), 422,
              "unsupported format: report.html");
  expectError(post("/api/doc/open", multipart("file", "t.csv", "a,b"), {kMultipartType}), 422,
              "read csv-broken: broken");
  EXPECT_EQ(uploadCount(), before);  // no copy of a refused file

  // The two plain .doc names differ in content, so there the bytes decide the reader. The last two
  // names carry folders in Windows and Unix style; just the final component may reach the stored
  // name, as in _Report.DOCX and _notes.md.
  struct Case {
    std::string filename, data, reader, copySuffix;
  } cases[] = {
      {"a.doc", kZip, "docx-fake", "_a.doc"},
      {"legacy.doc", "\xD0\xCF\x11\xE0 not zip", "doc-fake", "_legacy.doc"},
      {R"(C:\Users\me\Report.DOCX)", "x", "docx-fake", "_Report.DOCX"},
      {"../../etc/notes.md", "# t", "md-fake", "_notes.md"},
  };
  for (const auto& c : cases) {
    Reply r = post("/api/doc/open", multipart("file", c.filename, c.data), {kMultipartType});
    ASSERT_EQ(r.status, 200) << c.filename << r.body;
    json j = json::parse(r.body);
    EXPECT_EQ(j["document"]["meta"]["title"], c.reader) << c.filename;
    EXPECT_EQ(j["warnings"][0]["message"], "read by " + c.reader);
    EXPECT_FALSE(j.contains("rawContent"));
    std::string path = j["path"];
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(uploads()));
    EXPECT_TRUE(base::endsWith(path, c.copySuffix)) << path;
    auto bytes = base::readFile(path);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, c.data);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  struct stat st {};
  ASSERT_EQ(::lstat(uploads().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(RoutesTest, OpenAnswersWithAnEmptyPathWhenTheCopyCannotBeMade) {
  // The upload folder replaced by a link: the answer stands, without a copy.
  std::string saved = tmp_ + "/uploads-saved";
  // The real folder is set aside, not deleted, and is put back below before the assertions, so a
  // failure here does not leave later tests with a link in its place.
  if (fs::exists(uploads())) fs::rename(uploads(), saved);
  std::string target = tmp_ + "/link-target";
  fs::create_directories(target);
  fs::create_directory_symlink(target, uploads());
  Reply r = post("/api/doc/open", multipart("file", "a.docx", "x"), {kMultipartType});
  fs::remove(uploads());
  if (fs::exists(saved)) fs::rename(saved, uploads());
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body)["path"], "");
  // The empty target proves that nothing was written through the link, which an empty path in the
  // answer alone would not show.
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(RoutesTest, OpenTakesCurlUploads) {
  std::string file = tmp_ + "/from curl.docx";
  std::string data = kZip + std::string(300000, 'z');
  ASSERT_TRUE(base::writeFile(file, data).ok());
  std::string out = tmp_ + "/curl-out.json";
  std::string cmd = "curl -sS -o '" + out + "' -F 'file=@" + file + "' http://127.0.0.1:" +
                    std::to_string(port()) + "/api/doc/open";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto body = base::readFile(out);
  ASSERT_TRUE(body.ok());
  json j = json::parse(*body);
  EXPECT_EQ(j["document"]["meta"]["title"], "docx-fake");
  EXPECT_EQ(j["document"]["meta"]["description"], std::to_string(data.size()));
  EXPECT_EQ(*base::readFile(j["path"].get<std::string>()), data);
}

// ---- /api/doc/save and /api/doc/export-pdf ---------------------------------

TEST_F(RoutesTest, SaveAndExport) {
  // Stands in for the writers and echoes the format it was given: docx yields BYTES:docx with the
  // extension .docx. It runs on a server thread, hence the lock, and a title of fail takes the
  // error path.
  setBackendsForTest({[](const core::Document& d, std::string_view format) -> Result<renderer::Rendered> {
                        std::lock_guard<std::mutex> lk(g_renderMu);
                        g_renders.push_back({std::string(format), d.meta.title});
                        if (d.meta.title == "fail") return makeError("write docx: no room");
                        return renderer::Rendered{"BYTES:" + std::string(format), "." + std::string(format)};
                      },
                      nullptr});
  // An empty title falls back to untitled in the file name, which the header gives twice: plain,
  // and percent-encoded as UTF-8.
  Reply r = post("/api/doc/save", R"({"meta":{"title":""},"blocks":[]})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "BYTES:docx");
  EXPECT_EQ(r.header("Content-Type"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_EQ(r.header("Content-Disposition"), R"(attachment; filename="untitled.docx"; filename*=UTF-8''untitled.docx)");

  r = post("/api/doc/export-pdf", R"({"meta":{"title":"Quarter report"}})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "BYTES:pdf");
  EXPECT_EQ(r.header("Content-Type"), "application/pdf");
  EXPECT_EQ(r.header("Content-Disposition"),
            R"(attachment; filename="Quarter report.pdf"; filename*=UTF-8''Quarter%20report.pdf)");

  // A title cannot add or break headers.
  r = post("/api/doc/save", json({{"meta", {{"title", "a\"b\r\nX-Evil: 1\r\n\r\n<html>"}}}}).dump());
  ASSERT_EQ(r.status, 200);
  EXPECT_FALSE(r.hasHeader("X-Evil"));
  // The quote and the line breaks are dropped, so what is left stays one header value, with ab and
  // X-Evil: 1 run together. In the encoded form the colon, the space and the angle brackets turn
  // into %3A, %20, %3C and %3E.
  EXPECT_EQ(r.header("Content-Disposition"),
            R"(attachment; filename="abX-Evil: 1<html>.docx"; filename*=UTF-8''abX-Evil%3A%201%3Chtml%3E.docx)");
  EXPECT_EQ(r.body, "BYTES:docx");

  expectError(post("/api/doc/save", R"({"meta":{"title":"fail"}})"), 500, "write docx: no room");
  {
    std::lock_guard<std::mutex> lk(g_renderMu);
    // Four renders were recorded: the untitled save, the PDF export, the title with line breaks
    // and the failing one. The list is emptied so that the bad bodies below can be shown to add
    // nothing.
    ASSERT_EQ(g_renders.size(), 4u);
    EXPECT_EQ(g_renders[0].format, "docx");
    EXPECT_EQ(g_renders[1].format, "pdf");
    g_renders.clear();
  }
  // Each of these is refused while the body is read, before a writer is called: cut-off or blank
  // JSON, an array where an object is due, and a meta of the wrong type.
  for (const char* bad : {"{", "", "   ", "[1,2]", R"({"meta": 5})"}) {
    Reply b = post("/api/doc/save", bad);
    EXPECT_EQ(b.status, 400) << bad;
    EXPECT_TRUE(json::parse(b.body)["error"].is_string()) << bad;
  }
  std::lock_guard<std::mutex> lk(g_renderMu);
  EXPECT_TRUE(g_renders.empty());
}

// ---- /api/xlsx/read --------------------------------------------------------

TEST_F(RoutesTest, WorkbookRead) {
  std::string file = tmp_ + "/book.xlsx";
  ASSERT_TRUE(base::writeFile(file, kZip).ok());
  // The first backend is left unset, as this test renders nothing. The fake never opens the file;
  // it puts the path into its text so the answer shows which path it got.
  setBackendsForTest({nullptr, [](const std::string& p) -> Result<std::string> {
                        if (base::endsWith(p, "bad.xlsx")) return makeError("open xlsx: not a zip");
                        return std::string(R"({"sheets":[{"name":"S1"}],"path":")") + p + "\"}";
                      }});
  expectError(get("/api/xlsx/read"), 400, "missing path");
  // The fake would accept this name, so the 404 must come from the route's own look at the file
  // and not from the backend.
  Reply gone = get("/api/xlsx/read?path=" + qmtest::percentEncode(tmp_ + "/none.xlsx"));
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(json::parse(gone.body)["error"], "stat " + tmp_ + "/none.xlsx: no such file or directory");
  Reply ok = get("/api/xlsx/read?path=" + qmtest::percentEncode(file));
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(ok.body, R"({"sheets":[{"name":"S1"}],"path":")" + file + "\"}");
  ASSERT_TRUE(base::writeFile(tmp_ + "/bad.xlsx", "x").ok());
  expectError(get("/api/xlsx/read?path=" + qmtest::percentEncode(tmp_ + "/bad.xlsx")), 422, "open xlsx: not a zip");
}

// ---- dictionary routes -------------------------------------------------------

TEST_F(RoutesTest, CheckPassesTextAndLanguage) {
  // An absent lang falls back to en, whereas lang= and a bare lang both count as given and pass an
  // empty language on. In the text, + and %20 both become a space.
  struct Case {
    std::string query, text, lang;
  } cases[] = {
      {"?text=hellp%20world&lang=zh", "hellp world", "zh"},
      {"?text=hellp+world", "hellp world", "en"},
      {"?text=x&lang=", "x", ""},
      {"?text=x&lang", "x", ""},
      {"", "", "en"},
      {"?lang=mixed&text=%E4%BD%A0%E5%A5%BD", "\xE4\xBD\xA0\xE5\xA5\xBD", "mixed"},
  };
  for (const auto& c : cases) {
    Reply r = get("/api/dict/check" + c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(json::parse(r.body), json::parse(R"({"errors":[{"word":"hellp","lang":"en","start":0,"end":5,
                                                 "suggest":["hello","help"]}]})"));
    auto calls = dict_->take();
    // The route loads the dictionaries itself before checking.
    ASSERT_EQ(calls.size(), 2u) << c.query;
    EXPECT_EQ(calls[0].op, "load");
    EXPECT_EQ(calls[1].op, "check");
    EXPECT_EQ(calls[1].a, c.text) << c.query;
    EXPECT_EQ(calls[1].b, c.lang) << c.query;
  }
}

TEST_F(RoutesTest, CheckServesA200KBText) {
  // Encoding triples each space and each non-ASCII byte, so the request line is well over the 200
  // KB of the text itself. The recorded text must come out whole.
  std::string text;
  while (text.size() < 200 * 1024) text += "lorem ipsum dolor sit amet \xE4\xBD\xA0\xE5\xA5\xBD ";
  Reply r = get("/api/dict/check?lang=mixed&text=" + qmtest::percentEncode(text));
  ASSERT_EQ(r.status, 200);
  auto calls = dict_->take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].a, text);
}

TEST_F(RoutesTest, SuggestCountRule) {
  // The count is taken when it is a plain run of digits that fits in 64 signed bits; otherwise the
  // default of 5 applies. So 007 is 7 and 0 stays 0, while %2B3 (a plus sign), +3 (a space, then
  // 3), 1a and a number past 9223372036854775807 all give 5.
  struct Case {
    std::string nPart;
    std::int64_t want;
  } cases[] = {
      {"&n=12", 12}, {"&n=1a", 5},  {"&n=-1", 5}, {"&n=%2B3", 5}, {"&n=+3", 5}, {"&n=", 5},
      {"", 5},       {"&n=0", 0},   {"&n=007", 7}, {"&n=99999999999999999999", 5},
      {"&n=9223372036854775807", 9223372036854775807LL}, {"&n=%201", 5},
  };
  for (const auto& c : cases) {
    Reply r = get("/api/dict/suggest?word=helo" + c.nPart);
    ASSERT_EQ(r.status, 200) << c.nPart;
    EXPECT_EQ(json::parse(r.body), json::parse(R"({"candidates":[{"word":"hello","distance":1,"frequency":42}]})"));
    auto calls = dict_->take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "load");
    EXPECT_EQ(calls[1].a, "helo");
    EXPECT_EQ(calls[1].b, "en");
    EXPECT_EQ(calls[1].n, c.want) << c.nPart;
  }
  // With no word the dictionary gives no list, and that has to reach the client as null, not as an
  // empty array. The empty lang is passed on, not replaced by en.
  Reply none = get("/api/dict/suggest?lang=");
  EXPECT_EQ(none.body, R"({"candidates":null})");
  auto calls = dict_->take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].a, "");
  EXPECT_EQ(calls[1].b, "");
}

TEST_F(RoutesTest, LearnDefaultsTheSource) {
  // A source that is absent, empty or null becomes manual. Keys match without regard to case, as
  // Word and LANG in the last row show, and an unknown key is ignored.
  struct Case {
    std::string body, word, lang, source;
  } cases[] = {
      {R"({"word":"quillmere","lang":"en"})", "quillmere", "en", "manual"},
      {R"({"word":"x","lang":"zh","source":""})", "x", "zh", "manual"},
      {R"({"word":"y","lang":"mixed","source":"page"})", "y", "mixed", "page"},
      {R"({"Word":"z","LANG":"en","extra":1,"source":null})", "z", "en", "manual"},
  };
  for (const auto& c : cases) {
    Reply r = post("/api/dict/learn", c.body);
    ASSERT_EQ(r.status, 200) << c.body << r.body;
    EXPECT_EQ(r.body, R"({"status":"ok"})");
    auto calls = dict_->take();
    // One call and not two: unlike check and suggest, learn does not load the dictionaries first.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "learn");
    EXPECT_EQ(calls[0].a, c.word);
    EXPECT_EQ(calls[0].b, c.lang);
    EXPECT_EQ(calls[0].c, c.source) << c.body;
  }
  for (const char* bad : {"{", "", R"({"word":5})", "[]", R"("word")"}) {
    Reply r = post("/api/dict/learn", bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_TRUE(json::parse(r.body)["error"].is_string());
  }
  EXPECT_TRUE(dict_->take().empty());
  expectError(post("/api/dict/learn", R"({"word":"failing"})"), 500, "store word: disk full");
}

// Queries still succeed, with lists that are empty and not null, while learning, which has nowhere
// to put the word, fails with 500. An upload fails likewise without a registry. The request q is
// reused, so fields set for one call stay until they are overwritten.
TEST_F(RoutesTest, WithoutADictionaryTheSpellingRoutesAnswerEmptyLists) {
  int p = bare_->port();
  Req q;
  q.target = "/api/dict/check?text=hellp";
  Reply r = qmtest::request(p, q);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"errors":[]})");
  q.target = "/api/dict/suggest?word=hellp";
  r = qmtest::request(p, q);
  EXPECT_EQ(r.body, R"({"candidates":[]})");
  q.method = "POST";
  q.target = "/api/dict/learn";
  q.body = R"({"word":"x"})";
  expectError(qmtest::request(p, q), 500, "dictionary unavailable");
  q.target = "/api/doc/open";
  q.body = multipart("file", "a.docx", "x");
  q.headers = {kMultipartType};
  expectError(qmtest::request(p, q), 500, "format registry unavailable");
}

// ---- the real dictionary manager ------------------------------------------

TEST(RoutesWithRealDictionary, AFreshHostAnswersRealErrorsOverHttpAlone) {
  char tmpl[] = "/tmp/qm-routes-dict-XXXXXX";
  std::string cache = ::mkdtemp(tmpl);
  dict::Manager manager(std::make_shared<dict::chinese::Segmenter>(), nullptr);
  manager.SetCacheDir(cache);
  Handler h;
  h.Dict = &manager;  // no bound call has loaded anything
  auto s = StartServer(h);
  ASSERT_TRUE(s.ok());
  Req q;
  q.target = "/api/dict/check?lang=en&text=" + qmtest::percentEncode("hellp world");
  Reply r = qmtest::request((*s)->port(), q);
  ASSERT_EQ(r.status, 200);
  json errors = json::parse(r.body)["errors"];
  ASSERT_EQ(errors.size(), 1u) << r.body;
  EXPECT_EQ(errors[0]["word"], "hellp");
  EXPECT_EQ(errors[0]["start"], 0);
  EXPECT_EQ(errors[0]["end"], 5);
  q.target = "/api/dict/suggest?word=hellp";
  json cands = json::parse(qmtest::request((*s)->port(), q).body)["candidates"];
  ASSERT_TRUE(cands.is_array());
  bool hello = false;
  for (const auto& c : cands) hello = hello || c["word"] == "hello";
  EXPECT_TRUE(hello) << cands.dump();
  // The server goes before the folder is removed and before manager, to which h holds a bare
  // pointer.
  s.value().reset();
  std::error_code ec;
  fs::remove_all(cache, ec);
}

TEST_F(RoutesTest, SpansFromTheRequestAreCutToWordsLimits) {
  // 140 bytes asking for a billion columns and rows.
  const std::string body =
      R"({"blocks":[{"type":"table","rows":[[{"inline":[{"content":"x"}],"colSpan":1000000000,)"
      R"("rowSpan":1000000000}]]}],"pageSetup":{"cols":1000000000}})";
  for (const char* route : {"/api/doc/save", "/api/doc/export-pdf"}) {
    Reply r;
    // r is filled inside the measured call, so the figure covers the whole request. The limit of
    // 256 MiB is far below what a grid of a billion columns by a billion rows would take, so the
    // spans have to be cut before cells are made for them.
    long long grew = qmtest::peakGrowth([&] { r = post(route, body); });
    ASSERT_EQ(r.status, 200) << route << r.body;
    EXPECT_LT(grew, 256ll << 20) << route;
  }
}

// The JSON escapes put U+FFFE, U+FFFF and U+FDD0 between the letters a, b, c and d. The file name
// must be shortened: 40000 letters given twice in the header would come to 80000, against a limit
// of 1200.
TEST_F(RoutesTest, LongTitlesAndNoncharactersGetRealAnswers) {
  const std::string title(40000, 't');
  for (const char* route : {"/api/doc/save", "/api/doc/export-pdf"}) {
    Reply r = post(route, R"({"meta":{"title":")" + title + R"("},"blocks":[{"type":"paragraph","inlines":)"
                              R"([{"content":"a\ufffeb\uffffc\ufdd0d"}]}]})");
    ASSERT_EQ(r.status, 200) << route << " " << r.body.substr(0, 200);
    EXPECT_LT(r.header("Content-Disposition").size(), 1200u) << route;
    EXPECT_FALSE(r.body.empty());
  }
}

TEST_F(RoutesTest, SaveWithTheRealDocxWriter) {
  Reply r = post("/api/doc/save",
                 R"({"meta":{"title":"Real"},"blocks":[{"type":"paragraph","inlines":[{"content":"hi"}]}]})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(r.header("Content-Disposition"), R"(attachment; filename="Real.docx"; filename*=UTF-8''Real.docx)");
  EXPECT_EQ(std::stoul(r.header("Content-Length")), r.body.size());
}

// ---- the real readers and writers ------------------------------------------

// A real server in front of the real registry and writers.
class RoutesWithRealServices : public ::testing::Test {
 protected:
  // Runs for every test, so each one gets its own server, with the registry that
  // parser::NewRegistry returns. Dict is not set here, so the spelling routes have no dictionary
  // behind them.
  void SetUp() override {
    handler_.Parsers = registry_.get();
    auto s = StartServer(handler_);
    ASSERT_TRUE(s.ok()) << s.error();
    server_ = std::move(s.value());
  }
  Reply call(const std::string& method, const std::string& target, const std::string& body = "") {
    Req q;
    q.method = method;
    q.target = target;
    q.body = body;
    return qmtest::request(server_->port(), q);
  }

  std::shared_ptr<parser::Registry> registry_ = parser::NewRegistry();
  Handler handler_{};
  // Declared last and so destroyed first, while registry_ and handler_, which the server works
  // from, still exist.
  std::unique_ptr<Server> server_;
};

// A page break read from a .docx must survive the model's JSON on its way
// back to a writer: the two-page file exports as two pages and saves with
// its break.
TEST_F(RoutesWithRealServices, APageBreakSurvivesLocalThenExportAndSave) {
  const std::string file = std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/twopages.docx";
  Reply opened = call("GET", "/api/doc/local?path=" + qmtest::percentEncode(file));
  ASSERT_EQ(opened.status, 200) << opened.body;
  const std::string model = json::parse(opened.body)["document"].dump();
  EXPECT_NE(model.find(R"({"restart":false})"), std::string::npos) << model;

  char tmpl[] = "/tmp/qm-routes-real-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  Reply pdf = call("POST", "/api/doc/export-pdf", model);
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  ASSERT_TRUE(base::writeFile(dir + "/out.pdf", pdf.body).ok());
  std::string info;
  // The redirection folds pdfinfo's error output into info, so a missing tool or a broken file
  // shows up in the failure message.
  if (FILE* p = ::popen(("pdfinfo '" + dir + "/out.pdf' 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) info.append(buf, n);
    ::pclose(p);
  }
  // The newline after the 2 keeps counts such as 21 from matching; the run of spaces is the column
  // layout pdfinfo prints.
  EXPECT_NE(info.find("\nPages:           2\n"), std::string::npos) << info;

  Reply docx = call("POST", "/api/doc/save", model);
  ASSERT_EQ(docx.status, 200) << docx.body;
  ASSERT_TRUE(base::writeFile(dir + "/out.docx", docx.body).ok());
  Reply again = call("GET", "/api/doc/local?path=" + qmtest::percentEncode(dir + "/out.docx"));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(json::parse(again.body)["document"]["blocks"], json::parse(model)["blocks"]);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A document whose sizes are out of every range (a heading level of -1e9, a
// run of 100 000 points, pictures and boxes far beyond a page) is exported
// within bounds, and the next export of an ordinary document still works:
// no failure is left in the process's fonts.
TEST_F(RoutesWithRealServices, AnOutOfRangeExportLeavesTheNextOneWorking) {
  auto exportPdf = [&](const std::string& blocks, const std::string& extra = "") {
    return call("POST", "/api/doc/export-pdf", R"({"blocks":[)" + blocks + "]" + extra + "}");
  };
  const std::string png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
  // Each entry is the inside of a blocks array; the next to last gives two picture blocks. Several
  // pair huge values with tiny ones, such as 1e300 beside 1e-300, so sizes are pushed past both
  // ends of their range.
  const std::vector<std::string> bad = {
      R"({"level":-1000000000,"inline":[{"content":"Deep heading"}]})",
      R"({"level":1000000000,"inline":[{"content":"Low heading"}]})",
      R"({"inline":[{"content":"Huge run","fontSize":100000}]})",
      R"({"inline":[{"content":"tiny","fontSize":1e-300},{"url":"#a","text":[{"content":"link","fontSize":1e300}]},
        {"track":"insert","content":"ins","fontSize":1e9},{"type":"footnote","num":1,"content":"n"}]})",
      R"({"rows":[[{"inline":[{"content":"cell","fontSize":1e300}]},{"blocks":[{"inline":[{"content":"b","fontSize":1e9}]}]}]],
        "width":[1e300,1e-300],"border":1e300})",
      R"({"type":"textbox","h":1e300,"w":1e300,"width":1e300,"inline":[{"inline":[{"content":"box","fontSize":1e9}]}]})",
      R"({"inline":[{"content":"tall"}],"props":{"lineHeight":"1e300pt","spaceBefore":"1e300"}})",
      R"({"inline":[{"src":")" + png + R"(","width":1e300,"height":1e300},{"src":")" + png + R"(","width":1e-10,"height":1e-10}]})",
      R"({"src":")" + png + R"(","width":1e300,"height":1e-300},{"src":")" + png + R"(","width":1e-10,"height":1e-10})",
      R"({"kind":"slide","data":{"pageW":1,"pageH":1,"shapes":[{"kind":"text","x":1e18,"y":-1e18,"cx":1e18,"cy":1e18,"text":"s","sizePt":1e9}]}})",
  };
  for (const auto& blocks : bad) {
    Reply r = exportPdf(blocks, R"(,"pageNumber":{"enabled":true,"fontSize":1e9})");
    EXPECT_EQ(r.status, 200) << blocks << "\n" << r.body;
    EXPECT_EQ(r.body.substr(0, 5), "%PDF-") << blocks;
    // Sent after every bad document, not once at the end, so a failure names the input that came
    // before it. ASSERT stops the loop there, since later rounds could fail for the same reason.
    Reply good = exportPdf(R"({"inline":[{"content":"Still fine"}]})");
    ASSERT_EQ(good.status, 200) << "after " << blocks << "\n" << good.body;
    EXPECT_EQ(good.body.substr(0, 5), "%PDF-");
  }
}

// Peak memory of one request stays under four times its input's
// uncompressed size plus 512 MiB: inputs that expand into millions of
// records are refused at the element cap (tables at their text budget), what
// is read is given back, and a long paragraph is laid out and drawn a page of
// lines at a time.
TEST_F(RoutesWithRealServices, LargeInputsStayWithinTheirMemoryMultiple) {
  char tmpl[] = "/tmp/qm-routes-large-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  // Writes a zip whose one member is word/document.xml and returns the size of that XML before
  // compression, from which the memory limit is worked out. It uses EXPECT because ASSERT cannot
  // stand in a function that returns a value.
  auto docx = [&](const std::string& name, std::size_t paragraphs) {
    std::string xml = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    for (std::size_t i = 0; i < paragraphs; ++i) xml += "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
    xml += "</w:body></w:document>";
    zip::Writer w;
    EXPECT_TRUE(w.add("word/document.xml", xml).ok());
    EXPECT_TRUE(w.writeTo(dir + "/" + name).ok());
    return xml.size();
  };
  struct Case {
    std::string what, method, target, body;
    std::size_t inputSize;
    int status;
    std::string error = "more than 500000";
  };
  std::vector<Case> cases;
  docx("small.docx", 10);
  cases.push_back({"a small .docx", "GET", "/api/doc/local?path=" + qmtest::percentEncode(dir + "/small.docx"), "", 0, 200});
  // Each paragraph takes 34 bytes of XML, so a million make about 34 MB, which compress to very
  // little as they are all alike.
  std::size_t expanded = docx("expanding.docx", 1000000);
  cases.push_back({"an expanding .docx", "GET", "/api/doc/local?path=" + qmtest::percentEncode(dir + "/expanding.docx"), "",
                   expanded, 422});
  // Each further block adds 3 bytes, so 15 MiB hold about 5.2 million of them, some ten times the
  // 500000 in the error text. A refused body answers 400, where a refused file answers 422.
  std::string flood = R"({"blocks":[{})";
  while (flood.size() < (15u << 20)) flood += ",{}";
  flood += "]}";
  cases.push_back({"a flood of empty blocks", "POST", "/api/doc/save", flood, flood.size(), 400});
  std::string paragraph = R"({"blocks":[{"inline":[{"content":")";
  while (paragraph.size() < (16u << 20)) paragraph += "The quick brown fox jumps over the lazy dog, 中文混排. ";
  paragraph += R"("}]}]})";
  cases.push_back({"a long paragraph to PDF", "POST", "/api/doc/export-pdf", paragraph, paragraph.size(), 200});
  // Two million records of two cells: 126 MB of model JSON, written as read.
  std::string csv;
  while (csv.size() < (8u << 20)) csv += "a,b\n";
  ASSERT_TRUE(base::writeFile(dir + "/rows.csv", csv).ok());
  cases.push_back({"a CSV of short rows", "GET", "/api/doc/local?path=" + qmtest::percentEncode(dir + "/rows.csv"), "",
                   csv.size(), 200});
  // Five million: past the 256 MiB of model text.
  while (csv.size() < (20u << 20)) csv += "a,b\n";
  ASSERT_TRUE(base::writeFile(dir + "/more.csv", csv).ok());
  // This row overrides the default error, as the text budget is what refuses it and not the
  // element cap.
  cases.push_back({"a CSV of more short rows", "GET", "/api/doc/local?path=" + qmtest::percentEncode(dir + "/more.csv"),
                   "", csv.size(), 422, "document too large"});
  // clear() keeps the buffer, so shrink_to_fit asks for the 20 MiB to be given back before the
  // requests are measured.
  csv.clear();
  csv.shrink_to_fit();
  for (const auto& c : cases) {
    Reply r;
    long long grew = qmtest::peakGrowth([&] { r = call(c.method, c.target, c.body); });
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.substr(0, 200);
    // For expanding.docx the limit is 4 times 34 MB plus 537 MB, about 673 MB. The refused inputs
    // are measured as well, so refusing must come before the memory is spent.
    EXPECT_LT(grew, static_cast<long long>(4 * c.inputSize + (512ull << 20))) << c.what;
    if (c.status != 200)
      EXPECT_NE(json::parse(r.body)["error"].get<std::string>().find(c.error), std::string::npos) << r.body;
  }
  fs::remove_all(dir);
}

// Password-protected files of every format (tests/fixtures/make-encrypted.sh)
// are refused with one plain reason, through the real readers, by path and
// by upload, and the workbook route says the same of an encrypted .xlsx.
TEST_F(RoutesWithRealServices, EncryptedFilesAreRefusedAsEncrypted) {
  const int port = server_->port();
  const std::string dir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/encrypted/";
  for (const char* ext : {"doc", "docx", "xls", "xlsx", "ppt", "pptx"}) {
    SCOPED_TRACE(ext);
    const std::string file = dir + "encrypted." + ext;
    Req local;
    local.target = "/api/doc/local?path=" + qmtest::percentEncode(file);
    Reply r = qmtest::request(port, local);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, R"({"error":"the file is encrypted"})");
    auto bytes = base::readFile(file);
    ASSERT_TRUE(bytes.ok());
    Req up;
    up.method = "POST";
    up.target = "/api/doc/open";
    up.headers = {{"Content-Type", "multipart/form-data; boundary=qmb"}};
    up.body = "--qmb\r\nContent-Disposition: form-data; name=\"file\"; filename=\"locked." + std::string(ext) +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + *bytes + "\r\n--qmb--\r\n";
    Reply uploaded = qmtest::request(port, up);
    EXPECT_EQ(uploaded.status, 422);
    EXPECT_EQ(uploaded.body, R"({"error":"the file is encrypted"})");
  }
  Req book;
  book.target = "/api/xlsx/read?path=" + qmtest::percentEncode(dir + "encrypted.xlsx");
  Reply r = qmtest::request(port, book);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(json::parse(r.body)["error"], "the file is encrypted");
}
