// Through the local HTTP API: /api/doc/local on every fixture answers the
// reader's own document, and hostile uploads get the reader's errors while
// the server stays up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../server/client.h"
#include "base/files.h"
#include "core/json.h"
#include "parser/ppt/reader.h"
#include "parser/registry.h"
#include "ppt_builder.h"
#include "server/api/server.h"

using nlohmann::json;

namespace {

// Lets a null warnings field compare equal to an empty list.
json warningsOf(const json& body) { return body["warnings"].is_null() ? json::array() : body["warnings"]; }

// The boundary in the header must match the delimiters in the body. The bytes go in raw, so they
// must not contain it themselves.
qmtest::Reply upload(int port, const std::string& name, const std::string& bytes) {
  qmtest::Req q;
  q.method = "POST";
  q.target = "/api/doc/open";
  q.headers = {{"Content-Type", "multipart/form-data; boundary=XbOuNdArY"}};
  q.body = "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
           "\"\r\nContent-Type: application/vnd.ms-powerpoint\r\n\r\n" + bytes + "\r\n--XbOuNdArY--\r\n";
  return qmtest::request(port, q);
}

TEST(PptApi, FixturesThroughTheRoutesAndHostileUploads) {
  char tmpl[] = "/tmp/qm-ppt-api-XXXXXX";
  // mkdtemp writes the final name into tmpl, which is why that is a writable array. TMPDIR is set
  // to the folder before the server starts, so temporary files placed by it vanish with the folder
  // at the end.
  std::string tmp = ::mkdtemp(tmpl);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  auto registry = quillmere::parser::NewRegistry();
  quillmere::server::api::Handler handler;
  // The handler holds a plain pointer, so the registry has to outlive the server.
  handler.Parsers = registry.get();
  auto server = quillmere::server::api::StartServer(handler);
  ASSERT_TRUE(server.ok()) << server.error();
  int port = (*server)->port();

  for (const char* name : {"deck.ppt", "slidelist.ppt"}) {
    std::string path = std::string(QM_SOURCE_DIR) + "/tests/fixtures/ppt/" + name;
    auto direct = quillmere::parser::ppt::readPpt(*quillmere::base::readFile(path));
    ASSERT_TRUE(direct.ok());
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    auto r = qmtest::request(port, q);
    ASSERT_EQ(r.status, 200) << r.body;
    json body = json::parse(r.body);
    // Both sides are parsed JSON, so key order and spacing in the reply do not matter.
    EXPECT_EQ(body["document"], json::parse(quillmere::core::EncodeDocument(direct->document))) << name;
    EXPECT_EQ(warningsOf(body), json::parse(quillmere::core::EncodeWarnings(direct->warnings))) << name;
  }

  // A PowerPoint 95 deck: refused with its version, not an empty deck.
  {
    std::string path = std::string(QM_SOURCE_DIR) + "/tests/fixtures/ppt/ppt95.ppt";
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    auto r = qmtest::request(port, q);
    EXPECT_EQ(r.status, 422) << r.body;
    EXPECT_NE(r.body.find("PowerPoint 95"), std::string::npos) << r.body;
    auto up = upload(port, "old.ppt", *quillmere::base::readFile(path));
    EXPECT_EQ(up.status, 422) << up.body;
  }

  // 200000 containers of 8 header bytes each around a 16-byte text atom make 1600016 bytes, which
  // the outer record's length must state.
  std::string nested = ppttest::nested(0xF00D, 200000, ppttest::chars(u"deep"));
  std::string oversized = ppttest::pptFile(std::string(8192, '\0'));
  // The stream really holds 8192 bytes while its directory entry claims almost 2 GiB; the reader
  // then reports it as missing.
  oletest::setClaimedSize(oversized, "PowerPoint Document", 0x7FFFFFF0);
  // Each pair is an upload and the start of the error it must give. An empty error means the deck
  // still opens with status 200, as with the last one, whose record claims far more than the three
  // bytes after it.
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"random bytes for a deck", "open ole container: "},
      {ppttest::pptFile(ppttest::header(1006, static_cast<uint32_t>(nested.size()), true) + nested), ""},
      {oversized, "missing PowerPoint Document stream"},
      {ppttest::pptFile(ppttest::header(1006, 0xFFFFFFF0u, true) + "cut"), ""},
  };
  for (const auto& [bytes, error] : hostile) {
    auto r = upload(port, "upload.ppt", bytes);
    if (error.empty()) {
      EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
    } else {
      EXPECT_EQ(r.status, 422) << r.body;
      // rfind with position 0 can only match at the start, so this is a prefix check and the
      // container library's own wording may follow.
      EXPECT_EQ(json::parse(r.body)["error"].get<std::string>().rfind(error, 0), 0u) << r.body;
    }
    // Asking after each upload ties a dead server to the deck that brought it down.
    qmtest::Req h;
    h.target = "/api/health";
    EXPECT_EQ(qmtest::request(port, h).status, 200);
  }
  // The server goes first, while the registry it uses is still alive and before its temporary
  // folder is deleted.
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

}  // namespace
