// Through the local HTTP API: /api/doc/local on each fixture returns the same
// document and warnings as the reader called directly; a file's own styles
// and tracked changes come back from /api/doc/save and a second open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../server/client.h"
#include "base/files.h"
#include "helpers.h"
#include "parser/registry.h"
#include "server/api/server.h"

using nlohmann::json;

namespace {

// Each fixture is read twice, once by readDocx in this process and once by a GET on the running
// server, and the two results are compared as parsed JSON. Key order and spacing in the reply
// therefore do not matter, while a missing, extra or changed value fails the test.
TEST(DocxApi, LocalRouteReturnsTheReadersDocument) {
  auto registry = quillmere::parser::NewRegistry();
  quillmere::server::api::Handler handler;
  // The handler holds a plain pointer, so the registry must outlive the server. Declaring it first
  // ensures this, because locals are destroyed in reverse order.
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
    // A null or absent list of warnings counts as an empty one: operator[] on a non-const object
    // inserts null for an absent key. Without this step a fixture without warnings could fail on
    // the form of the reply alone.
    json warnings = body["warnings"].is_null() ? json::array() : body["warnings"];
    EXPECT_EQ(warnings, json::parse(quillmere::core::EncodeWarnings(direct->warnings))) << name;
  }
}

// The tracked changes of a document's paragraphs, in order.
json tracksOf(const json& doc) {
  json out = json::array();
  // This walks top-level blocks only, so changes inside list items, table cells or the text of a
  // link are not collected. The is_array test is needed because an empty paragraph has a null
  // inline and a formula block has a boolean there.
  for (const auto& b : doc["blocks"])
    if (b.contains("inline") && b["inline"].is_array())
      for (const auto& in : b["inline"])
        if (in.contains("track")) out.push_back(in);
  return out;
}

TEST(DocxApi, StylesAndTrackedChangesSurviveASaveThroughTheApi) {
  auto registry = quillmere::parser::NewRegistry();
  quillmere::server::api::Handler handler;
  handler.Parsers = registry.get();
  auto server = quillmere::server::api::StartServer(handler);
  ASSERT_TRUE(server.ok()) << server.error();
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/qm-docx-api-XXXXXX";
  std::string tmp = ::mkdtemp(tmpl);
  // The check in here is an EXPECT because ASSERT macros return without a value, which a lambda
  // that returns JSON does not allow.
  auto open = [&](const std::string& path) {
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    qmtest::Reply r = qmtest::request((*server)->port(), q);
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body, nullptr, false)["document"];
  };
  for (const std::string name : {"styles", "revisions"}) {
    json first = open(std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/" + name + ".docx");
    // Without this check the loop over the styles below would pass without comparing anything when
    // the first open returned none.
    ASSERT_FALSE(first["styles"].empty()) << name;
    qmtest::Req q;
    q.method = "POST";
    q.target = "/api/doc/save";
    q.headers = {{"Content-Type", "application/json"}};
    // The whole model goes back as it came. The reply's body is the new package itself, which is
    // written to disk so that the second open reads it by path like the fixture.
    q.body = first.dump();
    qmtest::Reply saved = qmtest::request((*server)->port(), q);
    ASSERT_EQ(saved.status, 200) << saved.body;
    std::string path = tmp + "/" + name + ".docx";
    ASSERT_TRUE(quillmere::base::writeFile(path, saved.body).ok());
    json second = open(path);
    // The file's definitions first and unchanged; built-in ones it lacked follow.
    ASSERT_GE(second["styles"].size(), first["styles"].size()) << name;
    for (std::size_t i = 0; i < first["styles"].size(); ++i)
      EXPECT_EQ(second["styles"][i], first["styles"][i]) << name;
    EXPECT_EQ(tracksOf(second), tracksOf(first)) << name;
    // The comparison above also holds when both opens lose the changes, so this fixture is checked
    // against literal values too.
    if (name == "revisions") {
      EXPECT_EQ(tracksOf(first), json::parse(R"([
          {"type":"track","track":"insert","author":"Ada Reviewer","content":"quick "},
          {"type":"track","track":"delete","author":"Bo Editor","content":"old "}])"));
    }
  }
  std::error_code ec;
  // The overload with an error code does not throw, so a failed removal does not fail the test.
  std::filesystem::remove_all(tmp, ec);
}

}  // namespace
