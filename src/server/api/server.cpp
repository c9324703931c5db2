// The HTTP server proper: one thread per connection, blocking reads and
// writes through Beast. Handlers may block (a spell check waits for the
// dictionaries), so no connection ever waits for another.
#include "server/api/server.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <exception>
#include <stdexcept>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/ascii.h"
#include "base/files.h"
#include "base/log.h"
#include "base/memory.h"
#include "officelib/handler.h"
#include "server/api/cors.h"
#include "server/api/router.h"
#include "server/api/routes.h"

namespace quillmere::server::api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// The spell-check route carries a whole text in its query.
constexpr std::uint32_t kHeaderLimit = 8u << 20;
constexpr std::uint64_t kBodyLimit = 256ull << 20;
// Connections open at once; the next one is answered 503 and closed, so a
// flood of idle clients cannot take every thread and descriptor.
constexpr int kMaxConnections = 1024;
constexpr int kMaxRefusing = 16;

class BeastServer final : public Server {
 public:
  BeastServer(const Handler& h, ServerOptions opts) : handler_(h), acceptor_(ioc_) {
    registerRoutes(router_, handler_);
    officelib::Register(router_);
    if (opts.extraRoutes) opts.extraRoutes(router_);
  }

  ~BeastServer() override { stop(); }

  Status listen() {
    beast::error_code ec;
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    // Close-on-exec from the start: the web view's processes (and a new
    // window's instance) must not inherit the listener.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return makeError("listen: " + base::errnoText(errno));
    acceptor_.assign(ep.protocol(), fd, ec);
    if (ec) ::close(fd);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return makeError("listen: " + ec.message());
    port_ = acceptor_.local_endpoint(ec).port();
    if (ec) return makeError("listen: " + ec.message());
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return {};
  }

  int port() const override { return port_; }

 private:
  void stop() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    if (acceptor_.is_open()) ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    beast::error_code ec;
    acceptor_.close(ec);
    std::unique_lock<std::mutex> lk(mu_);
    for (int fd : conns_) ::shutdown(fd, SHUT_RDWR);
    cv_.wait(lk, [this] { return active_ == 0; });
  }

  void acceptLoop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket sock(ioc_);
      // accept4: the connection is close-on-exec without a window in which a
      // child started by another thread could inherit it.
      int cfd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (cfd < 0) ec.assign(errno, boost::system::system_category());
      else sock.assign(tcp::v4(), cfd, ec);
      if (ec && cfd >= 0) ::close(cfd);
      std::unique_lock<std::mutex> lk(mu_);
      if (stopping_) return;
      if (ec) {
        lk.unlock();
        // Out of descriptors and the like: back off instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (active_ - refusing_ >= kMaxConnections) {
        // Told so on a short-lived thread of its own (the answer waits up to
        // a second for the client's request); beyond a few of those at once,
        // closed outright.
        if (refusing_ >= kMaxRefusing) continue;
        ++refusing_;
        ++active_;
        lk.unlock();
        try {
          std::thread([this, s = std::move(sock)]() mutable {
            refuse(s, 503, "too many connections");
            beast::error_code ignored;
            s.close(ignored);
            std::lock_guard<std::mutex> g(mu_);
            --refusing_;
            --active_;
            cv_.notify_all();
          }).detach();
        } catch (const std::system_error&) {
          lk.lock();
          --refusing_;
          --active_;
        }
        continue;
      }
      int fd = sock.native_handle();
      conns_.insert(fd);
      ++active_;
      lk.unlock();
      try {
        std::thread([this, s = std::move(sock)]() mutable { serveConnection(std::move(s)); }).detach();
      } catch (const std::system_error&) {
        // No thread to be had: the socket went with the lambda and is closed.
        lk.lock();
        conns_.erase(fd);
        --active_;
      }
    }
  }

  void serveConnection(tcp::socket sock) {
    int fd = sock.native_handle();
    try {
      connectionLoop(sock);
    } catch (const std::exception& e) {
      base::logError("http connection failed", {{"error", std::string(e.what())}});
    } catch (...) {
    }
    std::lock_guard<std::mutex> lk(mu_);
    conns_.erase(fd);
    beast::error_code ec;
    sock.close(ec);
    --active_;
    cv_.notify_all();  // under the lock: `this` may be gone once it is released
  }

  static void writeRaw(tcp::socket& sock, const Response& res, unsigned version, bool keepAlive,
                       bool headOnly) {
    http::response<http::string_body> out{static_cast<http::status>(res.status), version};
    try {
      for (const auto& [k, v] : res.headers) out.set(k, v);
    } catch (const std::length_error&) {
      // A header no client would take: an answer all the same.
      base::logError("response header too large", {{"status", static_cast<long long>(res.status)}});
      out = http::response<http::string_body>{http::status::internal_server_error, version};
      out.set(http::field::content_type, "application/json; charset=utf-8");
      out.body() = R"({"error":"response header too large"})";
      out.keep_alive(keepAlive);
      out.prepare_payload();
      beast::error_code ec;
      http::write(sock, out, ec);
      return;
    }
    out.body() = res.body;
    out.keep_alive(keepAlive);
    out.prepare_payload();
    if (headOnly) {
      std::string len = std::to_string(out.body().size());
      out.body().clear();
      out.set(http::field::content_length, len);
    }
    beast::error_code ec;
    http::write(sock, out, ec);
  }

  // After a refused request the client may still be sending: read a bounded
  // amount so it gets our answer instead of a reset.
  static void closeGracefully(tcp::socket& sock) {
    beast::error_code ec;
    sock.shutdown(tcp::socket::shutdown_send, ec);
    timeval tv{1, 0};
    ::setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[65536];
    size_t total = 0;
    while (total < (64u << 20)) {
      ssize_t n = ::recv(sock.native_handle(), buf, sizeof buf, 0);
      if (n <= 0) break;
      total += static_cast<size_t>(n);
    }
  }

  void refuse(tcp::socket& sock, int status, std::string_view message) {
    Response res;
    res.error(status, message);
    writeRaw(sock, res, 11, false, false);
    closeGracefully(sock);
  }

  void connectionLoop(tcp::socket& sock) {
    beast::flat_buffer buf;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      parser.body_limit(kBodyLimit);
      beast::error_code ec;
      try {
        http::read_header(sock, buf, parser, ec);
      } catch (const std::length_error&) {
        // One field past what the parser's fields can hold (64 KiB).
        return refuse(sock, 431, "request header too large");
      }
      if (ec == http::error::body_limit) return refuse(sock, 413, "request body too large");
      if (ec == http::error::header_limit) return refuse(sock, 431, "request header too large");
      if (ec == http::error::end_of_stream || ec == asio::error::eof ||
          ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
          ec == asio::error::bad_descriptor)
        return;
      if (ec) {
        if (buf.size() > 0 || parser.got_some()) return refuse(sock, 400, "malformed request");
        return;
      }
      if (base::equalsFoldAscii(parser.get()[http::field::expect], "100-continue")) {
        http::response<http::empty_body> cont{http::status::continue_, 11};
        http::write(sock, cont, ec);
        if (ec) return;
      }
      http::read(sock, buf, parser, ec);
      if (ec == http::error::body_limit) return refuse(sock, 413, "request body too large");
      if (ec) {
        if (ec != http::error::end_of_stream && ec != asio::error::eof &&
            ec != asio::error::connection_reset)
          refuse(sock, 400, "malformed request");
        return;
      }
      auto msg = parser.release();
      bool keepAlive = msg.keep_alive();
      unsigned version = msg.version();
      Request req;
      req.method = std::string(msg.method_string());
      req.target = std::string(msg.target());
      for (const auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      req.body = std::move(msg.body());
      Response res;
      const auto started = std::chrono::steady_clock::now();
      if (!parseTarget(req.target, req.path, req.query)) {
        res.error(400, "invalid request target");
        keepAlive = false;
      } else {
        serve(req, res);
      }
      writeRaw(sock, res, version, keepAlive, req.method == "HEAD");
      // A large request (a big body or answer, or long work such as reading a
      // file) leaves freed memory the allocator would otherwise keep.
      if (req.body.size() + res.body.size() >= (1u << 20) ||
          std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(50)) {
        req = Request{};
        res = Response{};
        base::releaseFreeMemory();
      }
      if (!keepAlive) {
        beast::error_code ignored;
        sock.shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      std::lock_guard<std::mutex> lk(mu_);
      if (stopping_) return;
    }
  }

  // Recovery around the CORS middleware and the router: a handler that fails
  // unexpectedly answers 500 with an empty body and the server goes on.
  void serve(const Request& req, Response& res) {
    try {
      if (applyCors(req, res, port_)) return;
      router_.dispatch(req, res);
    } catch (const std::exception& e) {
      recovered(req, res, e.what());
    } catch (...) {
      recovered(req, res, "unknown exception");
    }
  }

  static void recovered(const Request& req, Response& res, std::string_view what) {
    base::logError("panic recovered", {{"error", what}, {"method", req.method}, {"path", req.path}});
    std::vector<std::pair<std::string, std::string>> keep;
    for (auto& h : res.headers)
      if (base::startsWith(base::toLowerAscii(h.first), "access-control-")) keep.push_back(h);
    res.headers = std::move(keep);
    res.status = 500;
    res.body.clear();
  }

  Handler handler_;  // a copy: the caller's value may go away, what it points to may not
  Router router_;
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<int> conns_;
  int active_ = 0;
  int refusing_ = 0;
  bool stopping_ = false;
};

}  // namespace

Result<std::unique_ptr<Server>> StartServer(const Handler& handler, ServerOptions options) {
  auto srv = std::make_unique<BeastServer>(handler, std::move(options));
  Status st = srv->listen();
  if (!st.ok()) return makeError(st.error());
  base::logInfo("HTTP server started", {{"port", srv->port()}});
  return std::unique_ptr<Server>(std::move(srv));
}

}  // namespace quillmere::server::api
