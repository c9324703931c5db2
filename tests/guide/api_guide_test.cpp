// The API guide teaches agents how to call the local API: every route it
// documents must exist on the real server, and every request example it
// shows must reach a handler (never the router's 404).
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "../server/client.h"
#include "base/files.h"
#include "parser/registry.h"
#include "server/api/server.h"

using namespace quillmere;

namespace {

std::string guide() {
  auto g = base::readFile(std::string(QM_SOURCE_DIR) + "/frontend/public/Quillmere-API.md");
  EXPECT_TRUE(g.ok());
  return g.ok() ? *g : "";
}

// "GET BASE/api/x?y" lines and "| GET | `/api/x` |" table rows.
std::set<std::pair<std::string, std::string>> documentedRequests(const std::string& text) {
  std::set<std::pair<std::string, std::string>> out;
  static const std::regex line(R"((GET|POST) BASE(/api/[^\s]+))");
  static const std::regex row(R"(\|\s*(GET|POST)\s*\|\s*`(/api/[^`]+)`)");
  for (const auto* re : {&line, &row})
    for (auto it = std::sregex_iterator(text.begin(), text.end(), *re); it != std::sregex_iterator(); ++it)
      out.insert({(*it)[1].str(), (*it)[2].str()});
  return out;
}

}  // namespace

TEST(ApiGuide, EveryDocumentedRouteExists) {
  auto registry = parser::NewRegistry();
  server::api::Handler h;
  h.Parsers = registry.get();
  auto srv = server::api::StartServer(h);
  ASSERT_TRUE(srv.ok()) << srv.error();
  int port = (*srv)->port();

  auto reqs = documentedRequests(guide());
  std::set<std::string> paths;
  for (const auto& [method, target] : reqs) paths.insert(target.substr(0, target.find('?')));
  for (const char* must : {"/api/health", "/api/doc/open", "/api/doc/local", "/api/doc/save", "/api/doc/export-pdf",
                           "/api/xlsx/read", "/api/dict/check", "/api/dict/suggest", "/api/dict/learn",
                           "/api/lib/doc/create", "/api/lib/examples"})
    EXPECT_TRUE(paths.count(must)) << "the guide does not document " << must;

  for (const auto& [method, target] : reqs) {
    qmtest::Req q;
    q.method = method;
    q.target = target;
    // The guide writes queries readably; send them percent-encoded.
    for (size_t i = 0; i < q.target.size(); ++i)
      if (static_cast<unsigned char>(q.target[i]) >= 0x80 || q.target[i] == ' ') {
        q.target = q.target.substr(0, i) + qmtest::percentEncode(q.target.substr(i));
        break;
      }
    if (method == "POST") q.body = "{}";
    qmtest::Reply r = qmtest::request(port, q);
    EXPECT_NE(r.status, 0) << method << " " << target;
    // A missing file is a handler's 404 with the error object; the router's
    // own 404 for an unknown route is plain text.
    EXPECT_NE(r.body, "404 page not found") << method << " " << target;
    EXPECT_NE(r.status, 301) << method << " " << target;
    EXPECT_NE(r.status, 307) << method << " " << target;
  }
}

TEST(ApiGuide, SaysWhatTheApiReallyAnswers) {
  const std::string g = guide();
  // Suggestions are "suggest" lists; candidates carry distance and frequency.
  EXPECT_NE(g.find("\"suggest\""), std::string::npos);
  EXPECT_NE(g.find("\"distance\""), std::string::npos);
  EXPECT_NE(g.find("\"frequency\""), std::string::npos);
  EXPECT_EQ(g.find("score"), std::string::npos);
  EXPECT_NE(g.find("本程序不包含独立的服务器程序"), std::string::npos);
}
