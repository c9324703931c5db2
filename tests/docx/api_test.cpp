// Through the local HTTP API: /api/doc/local on each fixture returns the same
// document and warnings as the reader called directly.
#include <gtest/gtest.h>

#include "../server/client.h"
#include "base/files.h"
#include "helpers.h"
#include "parser/registry.h"
#include "server/api/server.h"

using nlohmann::json;

namespace {

TEST(DocxApi, LocalRouteReturnsTheReadersDocument) {
  auto registry = quillmere::parser::NewRegistry();
  quillmere::server::api::Handler handler;
  handler.Parsers = registry.get();
  auto server = quillmere::server::api::StartServer(handler);
  ASSERT_TRUE(server.ok()) << server.error();
  for (const char* name : {"pandoc.docx", "lo.docx"}) {
    std::string path = std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/" + name;
    auto bytes = quillmere::base::readFile(path);
    ASSERT_TRUE(bytes.ok());
    auto direct = quillmere::parser::docx::readDocx(*bytes);
    ASSERT_TRUE(direct.ok());

    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    qmtest::Reply r = qmtest::request((*server)->port(), q);
    ASSERT_EQ(r.status, 200) << r.body;
    json body = json::parse(r.body);
    EXPECT_EQ(body["document"], json::parse(quillmere::core::EncodeDocument(direct->document))) << name;
    json warnings = body["warnings"].is_null() ? json::array() : body["warnings"];
    EXPECT_EQ(warnings, json::parse(quillmere::core::EncodeWarnings(direct->warnings))) << name;
  }
}

}  // namespace
