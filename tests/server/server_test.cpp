// The server, router defaults and the CORS / Host rules, against the real
// server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/time.h>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <fstream>
#include <thread>

#include "base/cancel.h"
#include "base/log.h"
#include "client.h"
#include "server/api/router.h"
#include "server/api/server.h"

using namespace quillmere::server::api;
using qmtest::Reply;
using qmtest::Req;

namespace {

std::mutex g_gateMu;
std::condition_variable g_gateCv;
bool g_gateOpen = false;
std::atomic<int> g_waiting{0};

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::string log;
    quillmere::base::setLogSinkForTest(&log);
    ServerOptions opts;
    opts.extraRoutes = [](Router& r) {
      r.add("GET", "/test/throw", [](const Request&, Response& res) {
        res.setHeader("Content-Type", "text/html");
        res.body = "partial";
        throw std::runtime_error("boom in handler");
      });
      // Blocks until /test/open is served on another connection.
      r.add("GET", "/test/wait", [](const Request&, Response& res) {
        std::unique_lock<std::mutex> lk(g_gateMu);
        ++g_waiting;
        bool opened = g_gateCv.wait_for(lk, std::chrono::seconds(20), [] { return g_gateOpen; });
        res.json(200, opened ? R"({"gate":"opened"})" : R"({"gate":"stuck"})");
      });
      r.add("GET", "/test/open", [](const Request&, Response& res) {
        {
          std::lock_guard<std::mutex> lk(g_gateMu);
          g_gateOpen = true;
        }
        g_gateCv.notify_all();
        res.json(200, "{}");
      });
      // n bytes, a repeating pattern.
      r.add("GET", "/test/bytes", [](const Request& req, Response& res) {
        const size_t n = std::stoul(req.queryValue("n").value_or("0"));
        res.setHeader("Content-Type", "application/octet-stream");
        res.body.resize(n);
        for (size_t i = 0; i < n; ++i) res.body[i] = static_cast<char>('a' + i % 26);
      });
      r.add("GET", "/test/echo", [](const Request& req, Response& res) {
        nlohmann::json j = nlohmann::json::object();
        for (const auto& [k, v] : req.query)
          if (!j.contains(k)) j[k] = v;
        j["__path"] = req.path;
        res.json(200, j.dump());
      });
    };
    auto s = StartServer(handler_, opts);
    ASSERT_TRUE(s.ok()) << s.error();
    server_ = std::move(s.value()).release();
    quillmere::base::setLogSinkForTest(nullptr);
    startLog_ = log;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static int port() { return server_->port(); }
  static Reply get(const std::string& target, std::vector<std::pair<std::string, std::string>> h = {}) {
    Req q;
    q.target = target;
    q.headers = std::move(h);
    return qmtest::request(port(), q);
  }

  static inline Handler handler_{};
  static inline Server* server_ = nullptr;
  static inline std::string startLog_;
};

const char* kCorsHeaders[] = {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                              "Access-Control-Allow-Headers", "Access-Control-Allow-Credentials",
                              "Access-Control-Max-Age"};

void expectNoCors(const Reply& r) {
  for (const char* h : kCorsHeaders) EXPECT_FALSE(r.hasHeader(h)) << h;
}

void expectErrorObject(const Reply& r, int status) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  auto j = nlohmann::json::parse(r.body);
  ASSERT_TRUE(j.is_object());
  ASSERT_EQ(j.size(), 1u);
  EXPECT_TRUE(j["error"].is_string());
}

}  // namespace

TEST_F(ServerTest, StartsOnLoopbackAndLogsThePort) {
  EXPECT_GT(port(), 0);
  auto line = startLog_.substr(startLog_.find("{"));
  auto rec = nlohmann::json::parse(line.substr(0, line.find('\n')));
  EXPECT_EQ(rec["msg"], "HTTP server started");
  EXPECT_EQ(rec["port"], port());
  EXPECT_TRUE(rec["port"].is_number_integer());
}

TEST_F(ServerTest, HealthAnswersJson) {
  Reply r = get("/api/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(nlohmann::json::parse(r.body), nlohmann::json({{"status", "ok"}}));
  expectNoCors(r);  // no Origin: served as before, without CORS headers
}

TEST_F(ServerTest, OptionsAnyPathWithAllowedOriginGets204AndTheFiveHeaders) {
  for (const char* origin : {"quillmere://app", "http://127.0.0.1:5173", "http://localhost:3000",
                             "http://[::1]:8080", "http://localhost"}) {
    for (const char* path : {"/api/health", "/no/such/route", "/api/doc/open/", "/"}) {
      Req q;
      q.method = "OPTIONS";
      q.target = path;
      q.headers = {{"Origin", origin}};
      Reply r = qmtest::request(port(), q);
      SCOPED_TRACE(std::string(origin) + " " + path);
      EXPECT_EQ(r.status, 204);
      EXPECT_EQ(r.body, "");
      EXPECT_EQ(r.header("Access-Control-Allow-Origin"), origin);
      EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
      EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "Content-Type, Authorization, X-QmCommand-Token");
      EXPECT_EQ(r.header("Access-Control-Allow-Credentials"), "true");
      EXPECT_EQ(r.header("Access-Control-Max-Age"), "86400");
    }
  }
  Req q;
  q.method = "OPTIONS";
  q.target = "/anything";
  Reply r = qmtest::request(port(), q);
  EXPECT_EQ(r.status, 204);
  expectNoCors(r);
}

TEST_F(ServerTest, AllowedOriginGetsCorsHeadersOnNormalAnswers) {
  Reply r = get("/api/health", {{"Origin", "quillmere://app"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "quillmere://app");
  r = get("/nope", {{"Origin", "http://127.0.0.1:1"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "http://127.0.0.1:1");
}

TEST_F(ServerTest, ForeignOriginIsRefusedWithoutCorsHeaders) {
  for (const char* origin :
       {"https://evil.example", "http://127.0.0.1.evil.example", "null", "https://127.0.0.1:5173",
        "http://localhost.evil:80", "quillmere://app.evil", "http://127.0.0.2:80", "http://localhost:",
        "http://[::1]x", "file://"}) {
    for (const char* method : {"GET", "OPTIONS", "POST"}) {
      Req q;
      q.method = method;
      q.target = "/api/health";
      q.headers = {{"Origin", origin}};
      Reply r = qmtest::request(port(), q);
      SCOPED_TRACE(std::string(origin) + " " + method);
      expectErrorObject(r, 403);
      expectNoCors(r);
    }
  }
}

TEST_F(ServerTest, ForeignHostIsRefused) {
  std::string p = std::to_string(port());
  for (std::string host : std::vector<std::string>{"evil.example:" + p, "evil.example", "127.0.0.1:" + std::to_string(port() + 1),
                           "localhost", "127.0.0.1.evil.example:" + p, "[::2]:" + p, "localhost:" + p + "x"}) {
    for (const char* method : {"GET", "OPTIONS"}) {
      Req q;
      q.method = method;
      q.target = "/api/health";
      q.host = host;
      Reply r = qmtest::request(port(), q);
      SCOPED_TRACE(host + " " + method);
      expectErrorObject(r, 403);
      expectNoCors(r);
    }
  }
  for (std::string host : std::vector<std::string>{"localhost:" + p, "[::1]:" + p, "127.0.0.1:" + p, "127.1.2.3:" + p}) {
    Req q;
    q.target = "/api/health";
    q.host = host;
    EXPECT_EQ(qmtest::request(port(), q).status, 200) << host;
  }
  // HTTP/1.0 without any Host.
  Reply r = qmtest::rawRequest(port(), "GET /api/health HTTP/1.0\r\n\r\n");
  EXPECT_EQ(r.status, 403);
  // Two Host headers, whichever comes first.
  for (const std::string& other : {std::string("evil.example"), "127.0.0.1:" + p}) {
    Reply twice = qmtest::rawRequest(port(), "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nhost: " + other +
                                                 "\r\nConnection: close\r\n\r\n");
    SCOPED_TRACE(other);
    expectErrorObject(twice, 400);
    EXPECT_EQ(nlohmann::json::parse(twice.body)["error"], "more than one Host header");
  }
}

TEST_F(ServerTest, UnknownPathOrMethodIs404Text) {
  for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/nope"}, {"POST", "/api/health"}, {"DELETE", "/api/doc/open"}, {"GET", "/"},
           {"HEAD", "/api/health"}, {"GET", "/api/lib/doc/create"}}) {
    Req q;
    q.method = method;
    q.target = path;
    Reply r = qmtest::request(port(), q);
    SCOPED_TRACE(method + " " + path);
    EXPECT_EQ(r.status, 404);
    if (method != "HEAD") {
      EXPECT_EQ(r.body, "404 page not found");
    }
    EXPECT_EQ(r.header("Content-Type"), "text/plain");
  }
}

TEST_F(ServerTest, TrailingSlashVariantsRedirect) {
  struct Case {
    std::string method, target;
    int status;
    std::string location;
  } cases[] = {
      {"GET", "/api/health/", 301, "/api/health"},
      {"GET", "/api/health/?a=1&b=%20", 301, "/api/health?a=1&b=%20"},
      {"POST", "/api/lib/doc/create/", 307, "/api/lib/doc/create"},
      {"POST", "/api/doc/save/", 307, "/api/doc/save"},
      {"GET", "/api/doc/save/", 404, ""},  // only the route's own method is redirected
      {"POST", "/api/health/", 404, ""},
      {"GET", "/api/health//", 404, ""},
      {"GET", "/api/lib/examples/", 301, "/api/lib/examples"},
  };
  for (const auto& c : cases) {
    Req q;
    q.method = c.method;
    q.target = c.target;
    Reply r = qmtest::request(port(), q);
    SCOPED_TRACE(c.method + " " + c.target);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("Location"), c.location);
  }
}

TEST_F(ServerTest, ThrowingHandlerGives500EmptyAndTheServerKeepsServing) {
  std::string log;
  quillmere::base::setLogSinkForTest(&log);
  int fd = qmtest::connectLoopback(port());
  std::string p = std::to_string(port());
  qmtest::sendAll(fd, "GET /test/throw HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                          "\r\nOrigin: quillmere://app\r\n\r\n");
  std::string buf;
  Reply r = qmtest::readReply(fd, buf);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(r.hasHeader("Content-Type"));
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "quillmere://app");
  // The same connection and a new one are both served afterwards.
  qmtest::sendAll(fd, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n");
  EXPECT_EQ(qmtest::readReply(fd, buf).status, 200);
  ::close(fd);
  EXPECT_EQ(get("/api/health").status, 200);
  quillmere::base::setLogSinkForTest(nullptr);
  EXPECT_NE(log.find("boom in handler"), std::string::npos) << log;
}

TEST_F(ServerTest, BodyLimitIs256MiB) {
  std::string p = std::to_string(port());
  Reply r = qmtest::rawRequest(port(), "POST /api/lib/doc/create HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                                           "\r\nContent-Length: 268435457\r\n\r\n{}");
  expectErrorObject(r, 413);
  // Chunked bodies are counted as they arrive, over all their chunks: after
  // 8 MiB sent in chunks, the chunk that would take the body one byte past
  // 256 MiB is refused as soon as it is announced, before its bytes.
  int fd = qmtest::connectLoopback(port());
  timeval wait{30, 0};  // a server that waits for the bytes fails the test, not the run
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  qmtest::sendAll(fd, "POST /api/lib/doc/create HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                          "\r\nTransfer-Encoding: chunked\r\n\r\n");
  std::string chunk(1 << 20, 'x');
  char hdr[32];
  snprintf(hdr, sizeof hdr, "%zx\r\n", chunk.size());
  std::string piece = std::string(hdr) + chunk + "\r\n";
  std::string buf;
  Reply big;
  try {
    for (int i = 0; i < 8; ++i) qmtest::sendAll(fd, piece);
    snprintf(hdr, sizeof hdr, "%zx\r\n", (size_t{256} << 20) - (size_t{8} << 20) + 1);
    qmtest::sendAll(fd, std::string(hdr) + "xxxx");
  } catch (...) {
    // the server may stop reading once it has refused
  }
  big = qmtest::readReply(fd, buf);
  ::close(fd);
  expectErrorObject(big, 413);
}

TEST_F(ServerTest, HeaderLimitIsAtLeastOneMiB) {
  std::string q(1100 * 1024, 'a');
  Reply r = get("/test/echo?text=" + q);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(nlohmann::json::parse(r.body)["text"].get<std::string>().size(), q.size());
  std::string tooBig(9 << 20, 'b');
  EXPECT_EQ(get("/test/echo?text=" + tooBig).status, 431);
}

TEST_F(ServerTest, AFieldTooLongForTheParserIs431AndTheServerGoesOn) {
  Reply r = get("/api/health", {{"X-Long", std::string(64 << 10, 'h')}});
  expectErrorObject(r, 431);
  EXPECT_EQ(nlohmann::json::parse(r.body)["error"], "request header too large");
  EXPECT_EQ(get("/api/health").status, 200);
}

TEST_F(ServerTest, QueryDecoding) {
  struct Case {
    std::string query;
    nlohmann::json want;
  } cases[] = {
      {"a=1&b=x%20y&c=p+q", {{"a", "1"}, {"b", "x y"}, {"c", "p q"}}},
      {"lang=&flag", {{"lang", ""}, {"flag", ""}}},
      {"a=1&a=2", {{"a", "1"}}},
      {"t=caf\xC3\xA9%zz\"<>", {{"t", "caf\xC3\xA9%zz\"<>"}}},
      {"t=%E4%BD%A0%E5%A5%BD", {{"t", "\xE4\xBD\xA0\xE5\xA5\xBD"}}},
  };
  for (const auto& c : cases) {
    Reply r = get("/test/echo?" + c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    auto j = nlohmann::json::parse(r.body);
    EXPECT_EQ(j["__path"], "/test/echo");
    j.erase("__path");
    EXPECT_EQ(j, c.want) << c.query;
  }
}

TEST_F(ServerTest, KeepAliveAndExpectContinue) {
  int fd = qmtest::connectLoopback(port());
  std::string p = std::to_string(port());
  std::string buf;
  for (int i = 0; i < 3; ++i) {
    qmtest::sendAll(fd, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n");
    EXPECT_EQ(qmtest::readReply(fd, buf).status, 200);
  }
  qmtest::sendAll(fd, "POST /api/lib/doc/create HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                          "\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(qmtest::readReply(fd, buf).status, 100);
  qmtest::sendAll(fd, "{}");
  EXPECT_EQ(qmtest::readReply(fd, buf).status, 200);
  ::close(fd);
}

// Requests a client sends in one go are each answered, in order, however
// many there are; an answer larger than the socket takes at once reaches a
// client that reads it late, and the connection serves on after it.
TEST_F(ServerTest, PipelinedRequestsAndAnAnswerLargerThanTheSocketArriveWholeAndInOrder) {
  const int fd = qmtest::connectLoopback(port());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n";
  constexpr int kRequests = 20000;
  std::string batch;
  for (int i = 0; i < kRequests; ++i)
    batch += i % 1000 == 0 ? "GET /test/echo?i=" + std::to_string(i) + " HTTP/1.1\r\n" + host
                           : "GET /api/health HTTP/1.1\r\n" + host;
  // Sent from another thread: the answers fill the socket while it sends.
  std::thread sender([&] { qmtest::sendAll(fd, batch); });
  std::string buf;
  int answered = 0;
  for (int i = 0; i < kRequests; ++i) {
    Reply r = qmtest::readReply(fd, buf);
    ASSERT_EQ(r.status, 200) << i;
    if (i % 1000 == 0) EXPECT_EQ(nlohmann::json::parse(r.body)["i"], std::to_string(i));
    else EXPECT_EQ(r.body, R"({"status":"ok"})") << i;
    ++answered;
  }
  sender.join();
  EXPECT_EQ(answered, kRequests);

  constexpr size_t kBig = 24u << 20;
  qmtest::sendAll(fd, "GET /test/bytes?n=" + std::to_string(kBig) + " HTTP/1.1\r\n" + host);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Reply big = qmtest::readReply(fd, buf);
  EXPECT_EQ(big.status, 200);
  ASSERT_EQ(big.body.size(), kBig);
  bool same = true;
  for (size_t i = 0; i < kBig && same; ++i) same = big.body[i] == static_cast<char>('a' + i % 26);
  EXPECT_TRUE(same);
  qmtest::sendAll(fd, "GET /api/health HTTP/1.1\r\n" + host);
  EXPECT_EQ(qmtest::readReply(fd, buf).status, 200);
  ::close(fd);
}

// The listener and every accepted connection are close-on-exec: a process the
// host starts (the web view's, a new window's) inherits no socket of the API.
TEST_F(ServerTest, AChildProcessInheritsNoSocketOfTheServer) {
  int fd = qmtest::connectLoopback(port());
  std::string buf;
  qmtest::sendAll(fd, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n");
  ASSERT_EQ(qmtest::readReply(fd, buf).status, 200);  // the connection is accepted and kept open
  // The server's sockets as this process holds them.
  int sockets = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target.string().rfind("socket:", 0) == 0) ++sockets;
  }
  EXPECT_GE(sockets, 3);  // listener, accepted connection, client
  std::string listing;
  if (FILE* p = ::popen("ls -l /proc/$$/fd", "r")) {
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) listing.append(b, n);
    ::pclose(p);
  }
  ASSERT_EQ(listing.rfind("total", 0), 0u) << listing;  // the listing ran
  EXPECT_EQ(listing.find("socket:"), std::string::npos) << listing;
  ::close(fd);
}

TEST_F(ServerTest, EachRequestRunsOnATaskOfItsOwn) {
  // /test/wait only finishes once /test/open has been served on another
  // connection, so it needs a second task while it is blocked.
  std::atomic<int> waitStatus{0};
  std::string waitBody;
  std::thread waiter([&] {
    Reply r = get("/test/wait");
    waitBody = r.body;
    waitStatus = r.status;
  });
  for (int i = 0; i < 2000 && g_waiting.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(g_waiting.load(), 1);
  Reply o = get("/test/open");
  waiter.join();
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(waitStatus.load(), 200);
  EXPECT_EQ(waitBody, R"({"gate":"opened"})");
}

TEST(ServerLifecycle, StopsOnDestructionAndTwoServersGetTheirOwnPorts) {
  Handler h{};
  auto a = StartServer(h);
  auto b = StartServer(h);
  ASSERT_TRUE(a.ok() && b.ok());
  int pa = (*a)->port(), pb = (*b)->port();
  EXPECT_NE(pa, pb);
  // An idle keep-alive connection must not keep the server from stopping.
  int idle = qmtest::connectLoopback(pa);
  qmtest::Req q;
  q.target = "/api/health";
  EXPECT_EQ(qmtest::request(pa, q).status, 200);
  a.value().reset();
  char c;
  EXPECT_LE(::recv(idle, &c, 1, 0), 0);
  ::close(idle);
  EXPECT_THROW(qmtest::request(pa, q), std::runtime_error);
  EXPECT_EQ(qmtest::request(pb, q).status, 200);
}

TEST(ServerLifecycle, IdleConnectionsAreCappedAndHealthStillAnswers) {
  Handler h{};
  auto s = StartServer(h);
  ASSERT_TRUE(s.ok());
  const int port = (*s)->port();
  qmtest::Req q;
  q.target = "/api/health";
  auto threads = [] {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
  };
  const int before = threads();
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(qmtest::connectLoopback(port));
  // A trickling client: half a request line, then nothing.
  qmtest::sendAll(idle[0], "GET /api/hea");
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(qmtest::request(port, q).status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  // Idle connections hold no thread of their own.
  EXPECT_LE(threads(), before + 4);
  // Up to the cap; the next connection is told so at once.
  while (idle.size() < 1024) idle.push_back(qmtest::connectLoopback(port));
  auto busy = qmtest::request(port, q);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(nlohmann::json::parse(busy.body)["error"], "too many connections");
  for (int fd : idle) ::close(fd);
  idle.clear();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (status != 200 && std::chrono::steady_clock::now() < until) {
    status = qmtest::request(port, q).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 200);
}

// Handlers that block (a file read, a render, a dictionary load) run off the
// network threads: with more of them waiting than the server has threads of
// any kind, a health check still answers at once.
TEST(ServerLifecycle, BlockedHandlersLeaveLightRoutesAnswered) {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> waiting{0};
  ServerOptions opts;
  opts.extraRoutes = [&](Router& r) {
    r.add("GET", "/test/block", [&](const Request&, Response& res) {
      std::unique_lock<std::mutex> lk(mu);
      ++waiting;
      cv.wait_for(lk, std::chrono::seconds(20), [&] { return open; });
      res.json(200, "{}");
    });
  };
  Handler h{};
  auto s = StartServer(h, opts);
  ASSERT_TRUE(s.ok());
  const int port = (*s)->port();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int blocked = static_cast<int>(std::max(40u, 3 * cores));  // beyond workers and network threads
  std::vector<int> fds;
  qmtest::Req slow;
  slow.target = "/test/block";
  for (int i = 0; i < blocked; ++i) {
    fds.push_back(qmtest::connectLoopback(port));
    qmtest::sendAll(fds.back(), qmtest::formatRequest(port, slow));
  }
  for (int i = 0; i < 2000 && waiting.load() < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(waiting.load(), 8);
  qmtest::Req q;
  q.target = "/api/health";
  for (int i = 0; i < 20; ++i) {  // spread over every network thread
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(qmtest::request(port, q).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  }
  {
    std::lock_guard<std::mutex> lk(mu);
    open = true;
  }
  cv.notify_all();
  for (int fd : fds) {
    std::string buf;
    EXPECT_EQ(qmtest::readReply(fd, buf).status, 200);
    ::close(fd);
  }
}

namespace {

// A reply read with a guard against a server that never answers: the
// socket gives up after 30 s (a failure, not a measured time).
qmtest::Reply guardedReply(int fd) {
  timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string buf;
  return qmtest::readReply(fd, buf);
}

}  // namespace

// Large generation and export requests take turns on half the workers, so
// short requests (a file opened by path, a small document made) are answered
// while the work requests wait.
TEST(ServerLifecycle, WorkRequestsLeaveWorkersForShortOnes) {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> working{0};
  std::atomic<bool> gaveUp{false};
  ServerOptions opts;
  opts.extraRoutes = [&](Router& r) {
    r.addWork("POST", "/test/build", [&](const Request&, Response& res) {
      std::unique_lock<std::mutex> lk(mu);
      ++working;
      if (!cv.wait_for(lk, std::chrono::seconds(20), [&] { return open; })) gaveUp = true;
      res.json(200, "{}");
    });
  };
  Handler h{};
  auto s = StartServer(h, opts);
  ASSERT_TRUE(s.ok());
  const int port = (*s)->port();
  qmtest::Req build;
  build.method = "POST";
  build.target = "/test/build";
  build.body = std::string(100u << 10, 'x');
  std::vector<int> fds;
  for (int i = 0; i < 40; ++i) {  // more than the server has workers
    fds.push_back(qmtest::connectLoopback(port));
    qmtest::sendAll(fds.back(), qmtest::formatRequest(port, build));
  }
  for (int i = 0; i < 2000 && working.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(working.load(), 4);

  qmtest::Req local;
  local.target = "/api/doc/local?path=/nonexistent/quillmere-test.docx";
  EXPECT_EQ(qmtest::request(port, local).status, 404);
  qmtest::Req create;
  create.method = "POST";
  create.target = "/api/lib/doc/create";
  create.body = R"({"title":"Note","elements":[{"type":"paragraph","text":"short"}]})";
  EXPECT_EQ(qmtest::request(port, create).status, 200);
  // Answered while every work request still waited.
  EXPECT_FALSE(gaveUp.load());
  EXPECT_LE(working.load(), 16);
  {
    std::lock_guard<std::mutex> lk(mu);
    open = true;
  }
  cv.notify_all();
  for (int fd : fds) {
    EXPECT_EQ(guardedReply(fd).status, 200);
    ::close(fd);
  }
  EXPECT_EQ(working.load(), 40);
}

// Only reading is timed: a request cut short is answered 408 once its time
// passes, an idle connection is closed, and every connection beyond the cap
// is told 503 at once while the others stay served.
TEST(ServerLifecycle, ReadsTimeOutAndEveryConnectionBeyondTheCapIsTold) {
  ServerOptions opts;
  opts.headerTimeout = std::chrono::milliseconds(800);
  opts.bodyTimeout = std::chrono::milliseconds(800);
  opts.idleTimeout = std::chrono::milliseconds(1500);
  Handler h{};
  auto s = StartServer(h, opts);
  ASSERT_TRUE(s.ok());
  const int port = (*s)->port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // A body shorter than its Content-Length, and half a header.
  const int shortBody = qmtest::connectLoopback(port);
  qmtest::sendAll(shortBody, "POST /api/doc/save HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n{\"blocks\"");
  const int halfHeader = qmtest::connectLoopback(port);
  qmtest::sendAll(halfHeader, "GET /api/health HTTP/1.1\r\n" + host);
  std::vector<int> idle;
  for (int i = 0; i < 1100; ++i) idle.push_back(qmtest::connectLoopback(port));
  // Connections are counted in the order they came: the two above and
  // 1 022 idle ones fill the 1 024.
  int told = 0;
  for (size_t i = 1022; i < idle.size(); ++i) {
    qmtest::Reply r;
    try {
      r = guardedReply(idle[i]);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "connection " << i << ": " << e.what();
      continue;
    }
    EXPECT_EQ(r.status, 503) << i;
    EXPECT_EQ(nlohmann::json::parse(r.body)["error"], "too many connections");
    ++told;
  }
  EXPECT_EQ(told, 78);
  for (int fd : {shortBody, halfHeader}) {
    auto r = guardedReply(fd);
    EXPECT_EQ(r.status, 408);
    EXPECT_EQ(nlohmann::json::parse(r.body)["error"], "request timed out");
  }
  // The idle ones are closed once the idle time passes, and a new
  // connection is served again.
  char c;
  timeval tv{30, 0};
  ::setsockopt(idle[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_EQ(::recv(idle[0], &c, 1, 0), 0);
  qmtest::Req health;
  health.target = "/api/health";
  int status = 0;
  for (int i = 0; i < 300 && status != 200; ++i) {
    status = qmtest::request(port, health).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 200);
  for (int fd : idle) ::close(fd);
  ::close(shortBody);
  ::close(halfHeader);
}

namespace {

// A request's work runs under a scope that knows its client: once the client
// has closed its connection, the work's cancelled() says so and it can stop;
// a client that waits gets its answer, never cancelled.
TEST(ServerLifecycle, WorkLearnsThatItsClientHasGone) {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<int> started{0};
  std::vector<bool> ended;  // cancelled(), per finished request
  ServerOptions opts;
  opts.extraRoutes = [&](Router& r) {
    // Works until cancelled or `ms` have passed.
    r.add("GET", "/test/work", [&](const Request& req, Response& res) {
      ++started;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(*req.queryValue("ms")));
      while (!quillmere::base::cancelled() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      const bool given = quillmere::base::cancelled();
      {
        std::lock_guard<std::mutex> lk(mu);
        ended.push_back(given);
      }
      cv.notify_all();
      res.json(200, given ? R"({"cancelled":true})" : R"({"cancelled":false})");
    });
  };
  Handler h{};
  auto s = StartServer(h, opts);
  ASSERT_TRUE(s.ok());
  const int port = (*s)->port();

  Req stays;
  stays.target = "/test/work?ms=300";
  Reply r = qmtest::request(port, stays);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"cancelled":false})");

  Req leaves;
  leaves.target = "/test/work?ms=60000";
  const int fd = qmtest::connectLoopback(port);
  qmtest::sendAll(fd, qmtest::formatRequest(port, leaves));
  for (int i = 0; i < 2000 && started.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(started.load(), 2);
  ::close(fd);
  std::unique_lock<std::mutex> lk(mu);
  ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return ended.size() == 2; }))
      << "the work went on after its client left";
  EXPECT_TRUE(ended[1]);
}

}  // namespace
