// The API guide teaches agents how to call the local API: every route it
// documents must exist on the real server, and every request example it
// shows must reach a handler (never the router's 404).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <string>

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

// The limits table states the server's own time-outs.
TEST(ApiGuide, TheLimitsTableStatesTheTimeOuts) {
  const std::string g = guide();
  const server::api::ServerOptions defaults;
  auto seconds = [](std::chrono::milliseconds d) { return std::to_string(d.count() / 1000) + " 秒"; };
  std::string timed, idle;
  std::istringstream lines(g);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("408 `request timed out`") != std::string::npos) timed = line;
    if (line.find("空闲") != std::string::npos && line.starts_with("|")) idle = line;
  }
  ASSERT_FALSE(timed.empty()) << "no row for the read time-outs";
  ASSERT_FALSE(idle.empty()) << "no row for the idle time-out";
  EXPECT_NE(timed.find("请求头：第一个字节到达后 " + seconds(defaults.headerTimeout)), std::string::npos) << timed;
  EXPECT_NE(timed.find("正文：" + seconds(defaults.bodyTimeout) + "没有新字节"), std::string::npos) << timed;
  EXPECT_NE(idle.find("空闲 " + seconds(defaults.idleTimeout)), std::string::npos) << idle;
}

// Section 6 says what the workbook route answers for a workbook: 200.
TEST(ApiGuide, TheWorkbookRouteAnswersAsSection6Says) {
  auto registry = parser::NewRegistry();
  server::api::Handler h;
  h.Parsers = registry.get();
  auto srv = server::api::StartServer(h);
  ASSERT_TRUE(srv.ok()) << srv.error();
  qmtest::Req q;
  q.target = "/api/xlsx/read?path=" + qmtest::percentEncode(std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/formats.xlsx");
  qmtest::Reply r = qmtest::request((*srv)->port(), q);
  EXPECT_EQ(r.status, 200) << r.body;
  const std::string g = guide();
  const std::string part = g.substr(g.find("## 6."), g.find("## 7.") - g.find("## 6."));
  EXPECT_NE(part.find("→ 200 工作簿 JSON"), std::string::npos) << part;
  EXPECT_EQ(part.find("返回 422 和说明文本"), std::string::npos) << "section 6 still says the route answers 422";
}
