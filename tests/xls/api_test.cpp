// Through the registry: the bound open operation and /api/doc/local answer
// the reader's own document for the fixtures, and hostile uploads get the
// reader's errors while the server stays up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../server/client.h"
#include "app/app.h"
#include "base/files.h"
#include "core/json.h"
#include "parser/registry.h"
#include "parser/xls/workbook.h"
#include "server/api/server.h"
#include "xls_builder.h"

using nlohmann::json;

namespace {

// A null list counts as an empty array here, so a document without warnings compares equal to the
// encoded empty list of a direct read.
json warningsOf(const json& body) { return body["warnings"].is_null() ? json::array() : body["warnings"]; }

qmtest::Reply upload(int port, const std::string& name, const std::string& bytes) {
  qmtest::Req q;
  q.method = "POST";
  q.target = "/api/doc/open";
  q.headers = {{"Content-Type", "multipart/form-data; boundary=XbOuNdArY"}};
  // The bytes go in unescaped, zero bytes included, so they must not contain the boundary. The
  // line break before the closing boundary belongs to the delimiter, not to the file.
  q.body = "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
           "\"\r\nContent-Type: application/vnd.ms-excel\r\n\r\n" + bytes + "\r\n--XbOuNdArY--\r\n";
  return qmtest::request(port, q);
}

std::string fixture(const char* name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/xls/" + name; }

}  // namespace

TEST(XlsApi, FixturesThroughTheRoutesAndHostileUploads) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/qm-xls-api-XXXXXX";
  std::string tmp = ::mkdtemp(tmpl);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  auto registry = quillmere::parser::NewRegistry();
  quillmere::server::api::Handler handler;
  // The handler holds a plain pointer: the registry has to outlive the server.
  handler.Parsers = registry.get();
  auto server = quillmere::server::api::StartServer(handler);
  ASSERT_TRUE(server.ok()) << server.error();
  int port = (*server)->port();

  for (const char* name : {"book.xls", "filled.xls", "formats.xls", "biff5.xls"}) {
    // The expected answer comes from calling the reader directly, so a difference can only arise
    // on the way through the routes.
    auto direct = quillmere::parser::xls::readXls(*quillmere::base::readFile(fixture(name)));
    ASSERT_TRUE(direct.ok());
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(fixture(name));
    auto r = qmtest::request(port, q);
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    json body = json::parse(r.body);
    EXPECT_EQ(body["document"], json::parse(quillmere::core::EncodeDocument(direct->document))) << name;
    EXPECT_EQ(warningsOf(body), json::parse(quillmere::core::EncodeWarnings(direct->warnings))) << name;
  }

  using namespace xlstest;
  std::string stream = workbook(baseStyles() + boundSheet("S"), {label(0, 0, "x")});
  // The zeros take the stream past 4096 bytes, below which compound files normally keep streams in
  // the mini stream. The directory then claims 0x7FFFFFF0 bytes, nearly 2 GiB, for a stream of a
  // few kilobytes.
  std::string oversized = xlsFile(stream + std::string(8192, '\0'));
  oletest::setClaimedSize(oversized, "Workbook", 0x7FFFFFF0);
  // Each upload is paired with the start of its expected error. An empty text means the file still
  // opens, but with warnings, as for the stream cut six bytes short. A Workbook inside a nested
  // storage does not count as the workbook's stream.
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"random bytes for a workbook", "open ole container: "},
      {oletest::buildCompoundFile({{"ObjectPool/_1/Workbook", stream}, {"Other", "x"}}), "missing Workbook stream"},
      {oversized, "missing Workbook stream"},
      {xlsFile(stream.substr(0, stream.size() - 6)), ""},
      {xlsFile(bof(5) + rec(0x002F, std::string(54, 'k')) + eof()), "the file is encrypted"},
  };
  for (const auto& [bytes, error] : hostile) {
    auto r = upload(port, "upload.xls", bytes);
    if (error.empty()) {
      EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
      EXPECT_FALSE(warningsOf(json::parse(r.body)).empty()) << r.body.substr(0, 200);
    } else {
      EXPECT_EQ(r.status, 422) << r.body;
      // rfind from position 0 can match only at the start, so details after the prefix may vary.
      EXPECT_EQ(json::parse(r.body)["error"].get<std::string>().rfind(error, 0), 0u) << r.body;
    }
    // Asking after each upload ties a dead server to the input that caused it.
    qmtest::Req h;
    h.target = "/api/health";
    EXPECT_EQ(qmtest::request(port, h).status, 200);
  }
  // The server goes before its folder is removed and before the registry is destroyed.
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

TEST(XlsApi, OpenFileThroughTheApplication) {
  char tmpl[] = "/tmp/qm-xls-app-XXXXXX";
  std::string tmp = ::mkdtemp(tmpl);
  quillmere::app::AppOptions o;
  o.dataFolder = tmp + "/data";
  o.registry = quillmere::parser::NewRegistry();
  quillmere::app::App app(o);
  auto r = app.OpenFile(fixture("book.xls"));
  ASSERT_TRUE(r.ok()) << r.error();
  json body = json::parse(r->json);
  // One block per sheet, in workbook order, with the sheet's name as its style.
  ASSERT_EQ(body["document"]["blocks"].size(), 3u);
  EXPECT_EQ(body["document"]["blocks"][1]["style"], "数据");
  EXPECT_EQ(body["path"], fixture("book.xls"));
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}
