// Through the local HTTP API: /api/doc/local and /api/doc/open on each
// fixture answer the same document and warnings as the reader called
// directly, and a damaged package is refused with the reader's error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../server/client.h"
#include "base/files.h"
#include "helpers.h"
#include "parser/registry.h"
#include "server/api/server.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Starts one HTTP server for the whole suite and checks its answers against a direct call of the
// reader on the same bytes. Each fixture goes in twice, by path and as an upload, and both answers
// must carry the document and warnings that direct() encodes. The static members hold the
// temporary directory, registry, handler and server. TMPDIR is set before the server starts, and
// the server is deleted before the registry its handler points to.
const char* kFixtures[] = {"deck.pptx", "reordered.pptx", "twomasters.pptx", "encrypted.pptx", "altcontent.pptx", "emf.pptx"};

std::string fixture(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/pptx/" + name; }

// The boundary must match the one upload() puts in its Content-Type header. A delimiter is that
// boundary with two dashes before it, and the closing one has two more after it.
std::string multipart(const std::string& filename, const std::string& data) {
  return "--QmPpTx\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--QmPpTx--\r\n";
}

class PptxApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/qm-pptx-api-XXXXXX";
    // mkdtemp writes the unique name into its argument, so tmpl has to be a writable array and not
    // a pointer to a literal.
    tmp_ = ::mkdtemp(tmpl);
    ::setenv("TMPDIR", tmp_.c_str(), 1);  // the upload copies go here
    registry_ = quillmere::parser::NewRegistry();
    // A plain pointer: registry_ keeps the ownership and has to outlive the server.
    handler_.Parsers = registry_.get();
    auto server = quillmere::server::api::StartServer(handler_);
    ASSERT_TRUE(server.ok()) << server.error();
    // Ownership passes to a raw pointer here, which TearDownTestSuite deletes.
    server_ = server->release();
  }
  static void TearDownTestSuite() {
    delete server_;
    registry_.reset();
    fs::remove_all(tmp_);
  }

  static json direct(const std::string& name) {
    auto bytes = quillmere::base::readFile(fixture(name));
    EXPECT_TRUE(bytes.ok());
    auto r = quillmere::parser::pptx::readPptx(bytes.ok() ? *bytes : "");
    EXPECT_TRUE(r.ok()) << name;
    if (!r.ok()) return {};
    return {{"document", json::parse(quillmere::core::EncodeDocument(r->document))},
            {"warnings", json::parse(quillmere::core::EncodeWarnings(r->warnings))}};
  }

  static qmtest::Reply local(const std::string& path) {
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    return qmtest::request(server_->port(), q);
  }
  static qmtest::Reply upload(const std::string& filename, const std::string& data) {
    qmtest::Req q;
    q.method = "POST";
    q.target = "/api/doc/open";
    q.headers = {{"Content-Type", "multipart/form-data; boundary=QmPpTx"}};
    q.body = multipart(filename, data);
    return qmtest::request(server_->port(), q);
  }

  static json answer(const qmtest::Reply& r) {
    json body = json::parse(r.body);
    // Null or absent warnings become an empty array, so that both forms compare alike with
    // direct()'s.
    if (body["warnings"].is_null()) body["warnings"] = json::array();
    return body;
  }

  static inline std::string tmp_;
  static inline std::shared_ptr<quillmere::parser::Registry> registry_;
  static inline quillmere::server::api::Handler handler_;
  static inline quillmere::server::api::Server* server_ = nullptr;
};

TEST_F(PptxApi, LocalAndOpenAnswerTheReadersDocument) {
  for (const char* name : kFixtures) {
    json want = direct(name);
    qmtest::Reply r = local(fixture(name));
    ASSERT_EQ(r.status, 200) << name << r.body;
    json body = answer(r);
    EXPECT_EQ(body["document"], want["document"]) << name;
    EXPECT_EQ(body["warnings"], want["warnings"]) << name;
    EXPECT_EQ(body["path"], fixture(name));

    auto bytes = quillmere::base::readFile(fixture(name));
    ASSERT_TRUE(bytes.ok());
    qmtest::Reply up = upload(name, *bytes);
    ASSERT_EQ(up.status, 200) << name << up.body;
    json opened = answer(up);
    EXPECT_EQ(opened["document"], want["document"]) << name;
    EXPECT_EQ(opened["warnings"], want["warnings"]) << name;
    // The answer names the stored copy, which must lie under the suite's TMPDIR. The name of the
    // file itself is left unchecked.
    EXPECT_EQ(fs::path(opened["path"].get<std::string>()).parent_path(), fs::path(tmp_) / "quillmere-uploads");
  }
}

TEST_F(PptxApi, DamagedPackagesAreRefused) {
  qmtest::Reply r = local(fixture("noslides.pptx"));
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(json::parse(r.body), json::parse(R"({"error":"no slides found in pptx"})"));

  qmtest::Reply text = upload("notes.pptx", "plain text, not a package");
  EXPECT_EQ(text.status, 422);
  // rfind from position 0 can match only at the start, so this tests a prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(json::parse(text.body)["error"].get<std::string>().rfind("open zip: ", 0), 0u) << text.body;
}

}  // namespace
