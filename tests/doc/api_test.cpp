// Through the local HTTP API: /api/doc/local on the Word fixture and
// /api/doc/open with the RTF fixture uploaded as report.doc return the
// documents the reader gives when called directly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../server/client.h"
#include "base/files.h"
#include "core/json.h"
#include "parser/doc/doc_parser.h"
#include "parser/registry.h"
#include "server/api/server.h"

using nlohmann::json;

namespace {

struct Direct {
  json document, warnings;
};

Direct direct(const std::string& bytes) {
  auto r = quillmere::parser::doc::readDoc(bytes);
  EXPECT_TRUE(r.ok());
  return {json::parse(quillmere::core::EncodeDocument(r->document)),
          json::parse(quillmere::core::EncodeWarnings(r->warnings))};
}

json warningsOf(const json& body) { return body["warnings"].is_null() ? json::array() : body["warnings"]; }

TEST(DocApi, LocalAndOpenRoutesReturnTheReadersDocuments) {
  char tmpl[] = "/tmp/qm-doc-api-XXXXXX";
  std::string tmp = ::mkdtemp(tmpl);
  ::setenv("TMPDIR", tmp.c_str(), 1);  // the upload copies go here
  auto registry = quillmere::parser::NewRegistry();
  quillmere::server::api::Handler handler;
  handler.Parsers = registry.get();
  auto server = quillmere::server::api::StartServer(handler);
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string dir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/doc/";

  {
    std::string path = dir + "lo.doc";
    auto want = direct(*quillmere::base::readFile(path));
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    auto r = qmtest::request((*server)->port(), q);
    ASSERT_EQ(r.status, 200) << r.body;
    json body = json::parse(r.body);
    EXPECT_EQ(body["document"], want.document);
    EXPECT_EQ(warningsOf(body), want.warnings);
    EXPECT_EQ(body["document"]["blocks"][0]["inline"][0]["content"], "Quarterly Field Report");
  }
  {
    std::string rtf = *quillmere::base::readFile(dir + "lo.rtf");
    auto want = direct(rtf);
    qmtest::Req q;
    q.method = "POST";
    q.target = "/api/doc/open";
    q.headers = {{"Content-Type", "multipart/form-data; boundary=XbOuNdArY"}};
    q.body = "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"report.doc\"\r\n"
             "Content-Type: application/msword\r\n\r\n" + rtf + "\r\n--XbOuNdArY--\r\n";
    auto r = qmtest::request((*server)->port(), q);
    ASSERT_EQ(r.status, 200) << r.body;
    json body = json::parse(r.body);
    EXPECT_EQ(body["document"], want.document);
    EXPECT_EQ(warningsOf(body), json::array());
    EXPECT_EQ(body["document"]["blocks"][4]["inline"][0]["content"], "这是一个中文段落，用于测试编码。调查覆盖了三个地区。");
    EXPECT_FALSE(body["document"].contains("pageNumber"));
  }
  {
    // A damaged file is the reader's error, as 422.
    qmtest::Req q;
    q.method = "POST";
    q.target = "/api/doc/open";
    q.headers = {{"Content-Type", "multipart/form-data; boundary=XbOuNdArY"}};
    q.body = "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"broken.doc\"\r\n\r\n"
             "not a word file\r\n--XbOuNdArY--\r\n";
    auto r = qmtest::request((*server)->port(), q);
    EXPECT_EQ(r.status, 422) << r.body;
    EXPECT_EQ(json::parse(r.body)["error"].get<std::string>().rfind("open ole container: ", 0), 0u) << r.body;
  }
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

}  // namespace
