// The HTTP server proper: one thread accepts every connection and deals it to
// one of a few network threads, each running an io_context of its own, which
// serves it from its first byte to its close (so a connection's operations
// never run on two threads at once). Beast parses and writes; a read or write
// that must wait goes through the loop's reactor, one that need not is done
// at once, and one timer per loop times every connection's reads. An idle or
// trickling connection costs a socket and a little memory, not a thread.
// Light routes are answered on the network thread that read the request;
// every other handler (parsing, rendering, converting, a spell check that may
// wait for the dictionaries) runs on a fixed pool of worker threads, so it
// never holds up the other connections' reads and writes.
#include "server/api/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "base/cancel.h"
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
// One header line (name, ": ", value): what a field of a Beast message holds.
constexpr std::size_t kFieldLimit = 65535;
// Connections open at once; every one beyond them is answered 503 and
// closed at once, so a flood of idle clients cannot take every descriptor.
constexpr int kMaxConnections = 1024;
// After a refused request the client may still be sending: it gets this long
// and this much to finish, so it reads our answer instead of a reset.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr std::size_t kDrainBytes = 64u << 20;

// Free memory the allocator may keep after a large request: scratch that
// the next request of its kind needs again (an export's copies of the font
// tables) stays resident, a large request's leftovers go back.
constexpr std::size_t kKeepFree = 128u << 20;

// A request this small (target, header fields and body) to a light route is
// answered on the network thread: its parsing and answer are bounded work.
constexpr std::size_t kInlineLimit = 64u << 10;
// A work route's request with a body above this builds a file of some size:
// such requests take turns on half the workers. Smaller ones are short work
// and run like any other request.
constexpr std::size_t kShortWorkBody = 64u << 10;

unsigned networkThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}
// Handlers may block (a file read, a dictionary load): enough of them that
// a few slow ones leave the others served.
unsigned workerThreads() {
  return std::clamp(2 * std::thread::hardware_concurrency(), 8u, 32u);
}

// Reads one request into plain strings. Beast's own message parser throws
// once a field passes 64 KiB, which an asynchronous read cannot turn into an
// answer; this one reports it as the header-limit error instead.
class RequestReader final : public http::basic_parser<true> {
 public:
  std::string method;
  std::string target;
  unsigned version = 11;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::size_t fieldBytes = 0;
  bool expectContinue = false;

 private:
  void on_request_impl(http::verb, beast::string_view m, beast::string_view t, int v,
                       beast::error_code&) override {
    method.assign(m.data(), m.size());
    target.assign(t.data(), t.size());
    version = static_cast<unsigned>(v);
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override {
    ec = http::error::bad_method;
  }
  void on_field_impl(http::field f, beast::string_view name, beast::string_view value,
                     beast::error_code& ec) override {
    if (name.size() + value.size() + 2 > kFieldLimit) {
      ec = http::error::header_limit;
      return;
    }
    if (f == http::field::expect && base::equalsFoldAscii(std::string_view(value.data(), value.size()), "100-continue"))
      expectContinue = true;
    fieldBytes += name.size() + value.size();
    headers.emplace_back(std::string(name.data(), name.size()), std::string(value.data(), value.size()));
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, beast::error_code&) override {
    // The parser has checked the length against the body limit; a claimed
    // length is only trusted this far ahead of the bytes themselves.
    if (length) body.reserve(static_cast<size_t>(std::min<std::uint64_t>(*length, 16u << 20)));
  }
  size_t on_body_impl(beast::string_view b, beast::error_code&) override {
    body.append(b.data(), b.size());
    return b.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  size_t on_chunk_body_impl(std::uint64_t, beast::string_view b, beast::error_code&) override {
    body.append(b.data(), b.size());
    return b.size();
  }
  void on_finish_impl(beast::error_code&) override {}
};

// Whether the client of a socket no read or write is pending on has closed
// its end (or the socket broke): its answer can no longer reach it. A client
// that only shut down its sending side counts as gone too.
bool clientClosed(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool peerGone(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
         ec == asio::error::bad_descriptor || ec == beast::error::timeout;
}

using Message = http::response<http::string_body>;

std::shared_ptr<Message> makeMessage(Response& res, unsigned version, bool keepAlive, bool headOnly) {
  auto out = std::make_shared<Message>(static_cast<http::status>(res.status), version);
  try {
    for (const auto& [k, v] : res.headers) out->set(k, v);
  } catch (const std::length_error&) {
    // A header no client would take: an answer all the same.
    base::logError("response header too large", {{"status", static_cast<long long>(res.status)}});
    out = std::make_shared<Message>(http::status::internal_server_error, version);
    out->set(http::field::content_type, "application/json; charset=utf-8");
    out->body() = R"({"error":"response header too large"})";
    out->keep_alive(keepAlive);
    out->prepare_payload();
    return out;
  }
  out->body() = std::move(res.body);
  out->keep_alive(keepAlive);
  out->prepare_payload();
  if (headOnly) {
    std::string len = std::to_string(out->body().size());
    out->body().clear();
    out->set(http::field::content_length, len);
  }
  return out;
}

// An answer on its way out. What a send takes is consumed from the
// serializer, so an asynchronous write goes on from there.
struct Outgoing {
  explicit Outgoing(std::shared_ptr<Message> m) : msg(std::move(m)), sr(*msg) {}
  std::shared_ptr<Message> msg;
  http::response_serializer<http::string_body> sr;
};

// Sends as much of an answer as the socket takes at once. True when all of
// it went; false with `ec` clear when the socket's buffer is full.
bool sendNow(int fd, http::response_serializer<http::string_body>& sr, beast::error_code& ec) {
  while (!sr.is_done()) {
    iovec v[32];
    int n = 0;
    sr.next(ec, [&](beast::error_code&, const auto& buffers) {
      for (auto b : beast::buffers_range_ref(buffers)) {
        if (n == 32) break;
        v[n++] = {const_cast<void*>(b.data()), b.size()};
      }
    });
    if (ec) return false;
    msghdr m{};
    m.msg_iov = v;
    m.msg_iovlen = static_cast<size_t>(n);
    const ssize_t k = ::sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ec.assign(errno, beast::system_category());
      return false;
    }
    sr.consume(static_cast<size_t>(k));
  }
  return true;
}

// A client that takes none of a streamed answer for this long loses the
// connection, so a stalled reader cannot hold a pool thread.
constexpr int kSendStallMs = 30000;

// Writes the whole of `v` to the (non-blocking) socket, waiting while its
// buffer is full. False when the peer is gone or stalled.
bool sendAll(int fd, iovec* v, int n) {
  while (n > 0) {
    if (v->iov_len == 0) {
      ++v;
      --n;
      continue;
    }
    msghdr m{};
    m.msg_iov = v;
    m.msg_iovlen = static_cast<size_t>(n);
    ssize_t k = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{fd, POLLOUT, 0};
      int r = ::poll(&p, 1, kSendStallMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
      continue;
    }
    auto left = static_cast<size_t>(k);
    while (n > 0 && left >= v->iov_len) {
      left -= v->iov_len;
      ++v;
      --n;
    }
    if (n > 0) {
      v->iov_base = static_cast<char*>(v->iov_base) + left;
      v->iov_len -= left;
    }
  }
  return true;
}

// The status line and headers of a streamed answer (chunked), or nullopt
// when a header is too large for any client.
std::optional<std::string> chunkedHead(const Response& res, unsigned version, bool keepAlive) {
  http::response<http::empty_body> h(static_cast<http::status>(res.status), version);
  try {
    for (const auto& [k, v] : res.headers) h.set(k, v);
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  h.chunked(true);
  h.keep_alive(keepAlive);
  std::ostringstream os;
  os << h.base();
  return std::move(os).str();
}

class BeastServer;
class Connection;

using Clock = std::chrono::steady_clock;

// The kinds of wait a read is given, each with its own time limit.
enum WaitKind { kIdleWait, kHeaderWait, kBodyWait, kDrainWait, kWaitKinds };

// The deadline of a connection's pending read, on its loop's list for its
// kind of wait.
struct Deadline {
  Deadline* prev = nullptr;
  Deadline* next = nullptr;
  Clock::time_point at;
  int kind = -1;  // the list it is on; -1 when on none
  Connection* conn = nullptr;
};

// A network thread and its io_context, with the descriptors of the
// connections it serves (so stop() can end them) and the deadlines of their
// pending reads.
struct Loop {
  // Taken by this loop's thread, and only briefly by the accepting thread, a
  // closing worker or stop(): never held across a system call. Before the
  // context: a connection destroyed with it still strikes itself off.
  std::mutex mu;
  std::vector<int> fds;
  // Every wait of a kind gets the same time, so a list appended to as its
  // waits begin stays in deadline order and its head passes first: one
  // timer for the loop, set for the earliest head, times every read, and
  // arming or ending a wait is a few pointer moves.
  Deadline* head[kWaitKinds] = {};
  Deadline* tail[kWaitKinds] = {};
  Clock::time_point sweepAt = Clock::time_point::max();
  asio::io_context ioc{1};  // run by one thread
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ioc);
  asio::steady_timer sweep{ioc};
  std::thread thread;

  void append(Deadline& d, int kind, Clock::time_point at) {
    d.kind = kind;
    d.at = at;
    d.next = nullptr;
    d.prev = tail[kind];
    (d.prev ? d.prev->next : head[kind]) = &d;
    tail[kind] = &d;
  }
  void unlink(Deadline& d) {
    (d.prev ? d.prev->next : head[d.kind]) = d.next;
    (d.next ? d.next->prev : tail[d.kind]) = d.prev;
    d.prev = d.next = nullptr;
    d.kind = -1;
  }
};

// One request between its read and its answer; it moves to a worker thread
// and back as a whole.
struct Exchange {
  Request req;
  Response res;
  unsigned version = 11;
  bool keepAlive = true;
  bool targetParsed = false;
  std::chrono::steady_clock::time_point started;
};

// One accepted socket, from its first byte to its close. Its operations run
// one at a time on its network thread; while a worker serves its request no
// read or write of it is pending. A request already in the buffer is parsed
// there and an answer the socket takes at once is written at once: only a
// read or write that must wait goes through the reactor.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(BeastServer& srv, Loop& loop, tcp::socket socket)
      : srv_(srv), loop_(loop), socket_(std::move(socket)), fd_(socket_.native_handle()) {
    deadline_.conn = this;
  }
  ~Connection() { close(); }

  // From the accepting thread: watches for the first request. Everything
  // after runs on the loop's thread.
  void start();
  // On the loop's thread, when the pending read's time has passed (its
  // deadline already off the list).
  void expire();
  void refuse(int status, std::string_view message);
  asio::any_io_executor executor() { return socket_.get_executor(); }
  // While a worker serves its request (nothing pending on the socket).
  int nativeHandle() const { return fd_; }
  // On the network thread, once the request is served.
  void respond(std::shared_ptr<Exchange> ex);
  // Where the request was served, with no read or write of the socket
  // pending: sends a produced answer as chunks while it is made. True when it
  // went out (`broken` when it was cut short); false when `ex.res` now holds
  // the answer to send the usual way.
  bool sendProduced(Exchange& ex, bool& broken, std::size_t& sent);
  // On the network thread, after a produced answer went out.
  void afterProduced(std::shared_ptr<Exchange> ex, bool broken, std::size_t sent);

 private:
  void waitRequest();
  // The socket is readable: what it holds goes into the buffer.
  void onReadable();
  void readHeader();
  // Parses what the buffer holds: true once the header is whole (the whole
  // request with `whole`) or `ec` says what is wrong, false when more must
  // be read.
  bool parseBuffered(beast::error_code& ec, bool whole);
  void onHeader(const beast::error_code& ec);
  void readBody();
  void onBody(const beast::error_code& ec);
  void drain();
  void close();
  // Sends an answer, at once where the socket takes it, then calls
  // `then(*this, error)` on the network thread.
  template <class Then>
  void send(std::shared_ptr<Outgoing> out, Then then);
  // The next read is given the time of its kind of wait: when it passes, the
  // read is cancelled and ends with timedOut_ set. Disarmed when the read
  // completes.
  void arm(WaitKind kind);
  void disarm();

  BeastServer& srv_;
  Loop& loop_;
  tcp::socket socket_;
  const int fd_;
  Deadline deadline_;
  beast::flat_buffer buf_;
  std::optional<RequestReader> reader_;
  std::unique_ptr<char[]> scratch_;
  size_t drained_ = 0;
  bool timedOut_ = false;
  bool closed_ = false;
};

class BeastServer final : public Server {
 public:
  BeastServer(const Handler& h, ServerOptions opts)
      : handler_(h),
        timeouts_{opts.headerTimeout, opts.bodyTimeout, opts.idleTimeout},
        loops_(makeLoops(networkThreads())),
        workers_(workerThreads()),
        workLimit_(std::max(1u, workerThreads() / 2)) {
    registerRoutes(router_, handler_);
    officelib::Register(router_);
    if (opts.extraRoutes) opts.extraRoutes(router_);
  }

  ~BeastServer() override { stop(); }

  Status listen() {
    // Close-on-exec from the start: the web view's processes (and a new
    // window's instance) must not inherit the listener.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return makeError("listen: " + base::errnoText(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      const int err = errno;
      ::close(fd);
      return makeError("listen: " + base::errnoText(err));
    }
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    for (auto& loop : loops_) loop->thread = std::thread([l = loop.get()] { runLoop(l->ioc); });
    acceptor_ = std::thread([this] { acceptConnections(); });
    return {};
  }

  int port() const override { return port_; }

  struct Timeouts {
    std::chrono::milliseconds header, body, idle;
  };

  // Puts `d` at the end of its kind's list with that kind's time from now,
  // waking the loop's timer sooner if it comes first.
  void schedule(Loop& loop, Deadline& d, WaitKind kind) {
    std::lock_guard<std::mutex> lk(loop.mu);
    if (d.kind >= 0) loop.unlink(d);
    const auto at = Clock::now() + limit(kind);
    loop.append(d, kind, at);
    if (at < loop.sweepAt) wakeAt(loop, at);
  }

  void unschedule(Loop& loop, Deadline& d) {
    std::lock_guard<std::mutex> lk(loop.mu);
    if (d.kind >= 0) loop.unlink(d);
  }

  // Called on the network thread with a whole request (`fieldBytes`: the
  // size of its header fields). Small requests to light routes are answered
  // here; the rest go to a worker.
  void handle(const std::shared_ptr<Connection>& conn, const std::shared_ptr<Exchange>& ex,
              std::size_t fieldBytes) {
    const auto& req = ex->req;
    if (req.target.size() + req.body.size() + fieldBytes <= kInlineLimit) {
      parse(*ex);
      if (!ex->targetParsed || router_.light(req.method, req.path)) {
        if (ex->targetParsed) serve(ex->req, ex->res);
        deliver(conn, ex, true);
        return;
      }
    }
    auto task = [this, conn, ex] {
      try {
        // Reads and builds stop when the client has gone away.
        const int fd = conn->nativeHandle();
        base::CancelScope scope([fd] { return clientClosed(fd); });
        if (!ex->targetParsed) parse(*ex);
        if (ex->targetParsed) serve(ex->req, ex->res);
        deliver(conn, ex, false);
      } catch (...) {
        // Out of memory on the way back: the connection closes when the
        // last reference to it goes.
        base::logError("http worker failed", {{"path", ex->req.path}});
      }
    };
    if (req.body.size() > kShortWorkBody && req.target.size() <= kInlineLimit) {
      if (!ex->targetParsed) parse(*ex);
      if (ex->targetParsed && router_.work(req.method, req.path)) return runWork(std::move(task));
    }
    asio::post(workers_, std::move(task));
  }

  // Where the request was served: a produced answer is sent from here, so a
  // large one is never held whole; the rest is answered on the network thread.
  void deliver(const std::shared_ptr<Connection>& conn, const std::shared_ptr<Exchange>& ex, bool onNetworkThread) {
    auto& req = ex->req;
    auto& res = ex->res;
    if (res.produce) {
      // Chunks need HTTP/1.1, and a HEAD answer states the length it omits.
      bool broken = false;
      bool done = false;
      std::size_t sent = 0;
      auto failed = [&](std::string_view what) {
        if (sent > 0 || broken) {
          base::logError("streamed answer failed", {{"error", what}, {"path", req.path}});
          broken = done = true;
        } else {
          recovered(req, res, what);
        }
      };
      try {
        if (req.method == "HEAD" || ex->version < 11) res.collect();
        else done = conn->sendProduced(*ex, broken, sent);
      } catch (const std::exception& e) {
        failed(e.what());
      } catch (...) {
        failed("unknown exception");
      }
      if (done) {
        if (onNetworkThread) return conn->afterProduced(ex, broken, sent);
        asio::post(conn->executor(), [conn, ex, broken, sent] { conn->afterProduced(ex, broken, sent); });
        return;
      }
    }
    if (onNetworkThread) return conn->respond(ex);
    asio::post(conn->executor(), [conn, ex] { conn->respond(ex); });
  }

  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

  // Struck from its loop's list before it is closed, so that stop() never
  // shuts a descriptor down after it was closed and handed out again.
  void closeSocket(Loop& loop, tcp::socket& sock) {
    const int fd = sock.native_handle();
    {
      std::lock_guard<std::mutex> lk(loop.mu);
      auto& fds = loop.fds;
      auto it = std::find(fds.begin(), fds.end(), fd);
      if (it != fds.end()) {
        *it = fds.back();
        fds.pop_back();
      }
    }
    beast::error_code ec;
    sock.close(ec);
    active_.fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  std::chrono::milliseconds limit(WaitKind kind) const {
    switch (kind) {
      case kIdleWait: return timeouts_.idle;
      case kHeaderWait: return timeouts_.header;
      case kBodyWait: return timeouts_.body;
      default: return kDrainTime;
    }
  }

  // Under the loop's lock. Once stopping, every read ends with its socket
  // and nothing is timed.
  void wakeAt(Loop& loop, Clock::time_point at) {
    if (stopping()) return;
    loop.sweepAt = at;
    loop.sweep.expires_at(at);  // a sooner time replaces the wait set
    loop.sweep.async_wait([this, &loop](beast::error_code ec) {
      if (!ec) sweep(loop);
    });
  }

  // On the loop's thread when its timer fires: every read whose time has
  // passed is cancelled, and the timer is set for the next deadline.
  void sweep(Loop& loop) {
    std::vector<std::shared_ptr<Connection>> due;
    {
      std::lock_guard<std::mutex> lk(loop.mu);
      loop.sweepAt = Clock::time_point::max();
      const auto now = Clock::now();
      auto next = Clock::time_point::max();
      for (int k = 0; k < kWaitKinds; ++k) {
        while (Deadline* d = loop.head[k]) {
          if (d->at > now) {
            next = std::min(next, d->at);
            break;
          }
          loop.unlink(*d);
          // A connection being destroyed has no read pending.
          if (auto c = connectionOf(*d)) due.push_back(std::move(c));
        }
      }
      if (next != Clock::time_point::max()) wakeAt(loop, next);
    }
    for (auto& c : due) c->expire();
  }

  static std::shared_ptr<Connection> connectionOf(Deadline& d);

  static std::vector<std::unique_ptr<Loop>> makeLoops(unsigned n) {
    std::vector<std::unique_ptr<Loop>> out;
    for (unsigned i = 0; i < n; ++i) out.push_back(std::make_unique<Loop>());
    return out;
  }

  static void runLoop(asio::io_context& ioc) {
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (const std::exception& e) {
        base::logError("http connection failed", {{"error", std::string(e.what())}});
      } catch (...) {
        base::logError("http connection failed", {{"error", std::string("unknown exception")}});
      }
    }
  }

  // The request target into path and query; a target that does not parse
  // is answered 400 and ends the connection.
  static void parse(Exchange& ex) {
    if (parseTarget(ex.req.target, ex.req.path, ex.req.query)) {
      ex.targetParsed = true;
      return;
    }
    ex.res.error(400, "invalid request target");
    ex.keepAlive = false;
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

  void stop() {
    if (stopping_.exchange(true)) return;
    // A blocked accept returns once its socket is shut down.
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    // Every read and write ends at once; handlers still running finish and
    // find their socket gone.
    for (auto& loop : loops_) {
      std::lock_guard<std::mutex> lk(loop->mu);
      for (int fd : loop->fds) ::shutdown(fd, SHUT_RDWR);
      loop->sweep.cancel();
      loop->sweepAt = Clock::time_point::max();
    }
    // Workers first: their answers still go back through the loops.
    workers_.join();
    for (auto& loop : loops_) loop->work.reset();
    for (auto& loop : loops_)
      if (loop->thread.joinable()) loop->thread.join();
  }

  // Work requests run at most workLimit_ at a time; the others wait here,
  // in order, without holding a worker.
  void runWork(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lk(workMu_);
      if (workRunning_ >= workLimit_) {
        workQueue_.push_back(std::move(task));
        return;
      }
      ++workRunning_;
    }
    postWork(std::move(task));
  }

  void postWork(std::function<void()> task) {
    asio::post(workers_, [this, task = std::move(task)] {
      task();
      std::function<void()> next;
      {
        std::lock_guard<std::mutex> lk(workMu_);
        if (workQueue_.empty()) {
          --workRunning_;
          return;
        }
        next = std::move(workQueue_.front());
        workQueue_.pop_front();
      }
      // Once stopping, what still waits is dropped with its connection.
      if (stopping()) {
        std::lock_guard<std::mutex> lk(workMu_);
        workQueue_.clear();
        --workRunning_;
        return;
      }
      postWork(std::move(next));
    });
  }

  // One thread takes every new connection, blocked in accept (which wakes
  // one waiter per connection, not every loop), so connections are counted
  // in the order their clients connected without a lock; each is then dealt
  // to a loop, which serves it from its first byte to its close.
  void acceptConnections() {
    for (;;) {
      // accept4: the connection is close-on-exec without a window in which a
      // child started by another thread could inherit it.
      int cfd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (stopping()) {
        if (cfd >= 0) ::close(cfd);
        return;
      }
      if (cfd < 0) {
        const int err = errno;
        if (err == EINTR || err == ECONNABORTED || err == EAGAIN || err == EWOULDBLOCK) continue;
        if (err == EINVAL || err == EBADF || err == ENOTSOCK) return;
        // Out of descriptors and the like: back off instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (active_.fetch_add(1, std::memory_order_relaxed) >= kMaxConnections) {
        active_.fetch_sub(1, std::memory_order_relaxed);
        refuseAtOnce(cfd);
        continue;
      }
      try {
        adopt(cfd);
      } catch (const std::exception& e) {
        base::logError("http connection failed", {{"error", std::string(e.what())}});
      }
    }
  }

  // A connection beyond the cap: the 503 goes into its empty send buffer,
  // what the client already sent is read away (so the close sends no reset
  // over the answer), and it is closed, holding nothing.
  static void refuseAtOnce(int fd) {
    static const std::string answer = [] {
      Response res;
      res.error(503, "too many connections");
      std::ostringstream os;
      os << *makeMessage(res, 11, false, false);
      return std::move(os).str();
    }();
    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(fd);
  }

  // On the accepting thread. The connection's first wait is queued on its
  // loop from here, so the loop wakes once, when the request comes.
  void adopt(int cfd) {
    Loop& loop = *loops_[next_++ % loops_.size()];
    tcp::socket socket(loop.ioc);
    beast::error_code ec;
    socket.assign(tcp::v4(), cfd, ec);
    if (ec) {
      ::close(cfd);
      active_.fetch_sub(1, std::memory_order_relaxed);
      return;
    }
    std::shared_ptr<Connection> conn;
    try {
      conn = std::make_shared<Connection>(*this, loop, std::move(socket));
    } catch (...) {
      active_.fetch_sub(1, std::memory_order_relaxed);  // the socket closes as it goes
      throw;
    }
    {
      std::lock_guard<std::mutex> lk(loop.mu);
      loop.fds.push_back(cfd);
    }
    conn->start();
  }

  static void recovered(const Request& req, Response& res, std::string_view what) {
    res.produce = nullptr;
    base::logError("panic recovered", {{"error", what}, {"method", req.method}, {"path", req.path}});
    std::vector<std::pair<std::string, std::string>> keep;
    for (auto& h : res.headers)
      if (base::startsWith(base::toLowerAscii(h.first), "access-control-")) keep.push_back(h);
    res.headers = std::move(keep);
    res.status = 500;
    res.body.clear();
  }

  Handler handler_;  // a copy: the caller's value may go away, what it points to may not
  Timeouts timeouts_;
  Router router_;
  int listenFd_ = -1;
  std::thread acceptor_;
  // Connections open; only the accepting thread adds to it. Before the
  // loops: a connection destroyed with them still counts itself out.
  std::atomic<int> active_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Loop>> loops_;
  // Work requests waiting their turn (after the loops: they may hold
  // connections, let go while the loops are alive).
  std::mutex workMu_;
  std::deque<std::function<void()>> workQueue_;
  unsigned workRunning_ = 0;
  // After the loops: work it still holds at destruction is let go while
  // the sockets' contexts are alive.
  asio::thread_pool workers_;
  const unsigned workLimit_;
  unsigned next_ = 0;  // connections are dealt out to the loops in turn (by the accepting thread)
  int port_ = 0;
};

std::shared_ptr<Connection> BeastServer::connectionOf(Deadline& d) { return d.conn->weak_from_this().lock(); }

void Connection::start() { waitRequest(); }

void Connection::expire() {
  timedOut_ = true;
  beast::error_code ignored;
  socket_.cancel(ignored);
}

void Connection::arm(WaitKind kind) {
  timedOut_ = false;
  srv_.schedule(loop_, deadline_, kind);
}

// Only the loop's thread (or, before the first wait, the accepting thread)
// arms or ends a connection's wait, so an unarmed one needs no lock.
void Connection::disarm() {
  if (deadline_.kind >= 0) srv_.unschedule(loop_, deadline_);
}

template <class Then>
void Connection::send(std::shared_ptr<Outgoing> out, Then then) {
  beast::error_code ec;
  if (sendNow(fd_, out->sr, ec) || ec) {
    out.reset();
    return then(*this, ec);
  }
  http::async_write(socket_, out->sr, [self = shared_from_this(), out, then](beast::error_code e, size_t) mutable {
    out.reset();
    then(*self, e);
  });
}

// The wait for a request's first byte (idle time), unless it is here
// already. It waits for the socket to become readable and reads then, so a
// wait costs no read of an empty socket and no buffer before bytes come.
void Connection::waitRequest() {
  if (buf_.size() > 0) return readHeader();
  arm(kIdleWait);
  socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
    self->disarm();
    if (ec) return self->close();
    self->onReadable();
  });
}

void Connection::onReadable() {
  // Bytes came in time, even if the wait's time passed as they did.
  timedOut_ = false;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      const auto got = static_cast<size_t>(n);
      buf_.commit(asio::buffer_copy(buf_.prepare(got), asio::buffer(chunk, got)));
      return readHeader();
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return waitRequest();
    return close();
  }
}

bool Connection::parseBuffered(beast::error_code& ec, bool whole) {
  auto done = [&] { return whole ? reader_->is_done() : reader_->is_header_done(); };
  while (buf_.size() > 0 && !done()) {
    const size_t used = reader_->put(buf_.data(), ec);
    buf_.consume(used);
    if (ec == http::error::need_more) {
      ec = {};
      return false;
    }
    if (ec) return true;
    if (used == 0) break;
  }
  return done();
}

void Connection::readHeader() {
  reader_.emplace();
  reader_->header_limit(kHeaderLimit);
  reader_->body_limit(kBodyLimit);
  // A header already here is read without a timer or a queued read.
  beast::error_code ec;
  if (parseBuffered(ec, false)) return onHeader(ec);
  arm(kHeaderWait);
  http::async_read_header(socket_, buf_, *reader_, [self = shared_from_this()](beast::error_code ec, size_t) {
    self->disarm();
    self->onHeader(ec);
  });
}

void Connection::onHeader(const beast::error_code& ec) {
  if (timedOut_) return refuse(408, "request timed out");
  if (ec == http::error::body_limit) return refuse(413, "request body too large");
  if (ec == http::error::header_limit) return refuse(431, "request header too large");
  if (ec) {
    if (!peerGone(ec) && (buf_.size() > 0 || reader_->got_some())) return refuse(400, "malformed request");
    return close();
  }
  if (reader_->expectContinue) {
    auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    http::async_write(socket_, *cont, [self = shared_from_this(), cont](beast::error_code e, size_t) {
      if (e) return self->close();
      self->readBody();
    });
    return;
  }
  readBody();
}

// The body piece by piece, each given the body time: a slow client that
// keeps sending is waited for, a stalled one is not.
void Connection::readBody() {
  beast::error_code ec;
  if (parseBuffered(ec, true)) return onBody(ec);
  arm(kBodyWait);
  http::async_read_some(socket_, buf_, *reader_, [self = shared_from_this()](beast::error_code ec, size_t) {
    self->disarm();
    if (ec || self->timedOut_) return self->onBody(ec);
    self->readBody();
  });
}

void Connection::onBody(const beast::error_code& ec) {
  if (timedOut_) return refuse(408, "request timed out");
  if (ec == http::error::body_limit) return refuse(413, "request body too large");
  if (ec) {
    if (!peerGone(ec)) return refuse(400, "malformed request");
    return close();
  }
  if (srv_.stopping()) return close();
  auto ex = std::make_shared<Exchange>();
  ex->keepAlive = reader_->keep_alive();
  ex->version = reader_->version;
  ex->req.method = std::move(reader_->method);
  ex->req.target = std::move(reader_->target);
  ex->req.headers = std::move(reader_->headers);
  ex->req.body = std::move(reader_->body);
  const std::size_t fieldBytes = reader_->fieldBytes;
  reader_.reset();
  ex->started = std::chrono::steady_clock::now();
  srv_.handle(shared_from_this(), ex, fieldBytes);
}

void Connection::respond(std::shared_ptr<Exchange> ex) {
  // A large request (a big body or answer, or long work such as reading a
  // file) leaves freed memory the allocator would otherwise keep.
  const bool large = ex->req.body.size() + ex->res.body.size() >= (1u << 20) ||
                     std::chrono::steady_clock::now() - ex->started >= std::chrono::milliseconds(50);
  const bool keepAlive = ex->keepAlive;
  auto out = std::make_shared<Outgoing>(makeMessage(ex->res, ex->version, keepAlive, ex->req.method == "HEAD"));
  ex.reset();
  send(std::move(out), [keepAlive, large](Connection& c, beast::error_code e) {
    if (large) base::releaseFreeMemoryBeyond(kKeepFree);
    // The close sends what is left and then the end.
    if (e || !keepAlive || c.srv_.stopping()) return c.close();
    // A request the client sent behind this one is taken up from the loop,
    // so a long run of them never deepens the stack.
    if (c.buf_.size() > 0) return asio::post(c.executor(), [self = c.shared_from_this()] { self->waitRequest(); });
    c.waitRequest();
  });
}

void Connection::afterProduced(std::shared_ptr<Exchange> ex, bool broken, std::size_t sent) {
  const bool large = ex->req.body.size() + sent >= (1u << 20) ||
                     std::chrono::steady_clock::now() - ex->started >= std::chrono::milliseconds(50);
  const bool keepAlive = ex->keepAlive;
  ex.reset();
  if (large) base::releaseFreeMemoryBeyond(kKeepFree);
  if (broken || !keepAlive || srv_.stopping()) return close();
  waitRequest();
}

bool Connection::sendProduced(Exchange& ex, bool& broken, std::size_t& sent) {
  Response& res = ex.res;
  auto head = chunkedHead(res, ex.version, ex.keepAlive);
  if (!head) {
    base::logError("response header too large", {{"status", static_cast<long long>(res.status)}});
    res.produce = nullptr;
    return false;  // makeMessage answers 500 for it
  }
  const int fd = fd_;
  bool begun = false;
  auto send = [&](std::string_view piece, bool last) {
    char size[32];
    int n = piece.empty() ? 0 : std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    static constexpr char kCrlf[] = "\r\n";
    static constexpr char kEnd[] = "0\r\n\r\n";
    iovec v[5] = {{begun ? nullptr : head->data(), begun ? 0 : head->size()},
                  {size, static_cast<size_t>(n)},
                  {const_cast<char*>(piece.data()), piece.size()},
                  {const_cast<char*>(kCrlf), piece.empty() ? size_t{0} : size_t{2}},
                  {const_cast<char*>(kEnd), last ? sizeof kEnd - 1 : 0}};
    begun = true;
    if (!sendAll(fd, v, 5)) broken = true;
    sent += piece.size();
  };
  BodyProducer produce = std::move(res.produce);
  res.produce = nullptr;
  Status st = produce([&](std::string_view piece) {
    if (!broken && !piece.empty()) send(piece, false);
  });
  if (!st.ok()) {
    if (begun) {
      base::logError("streamed answer failed", {{"error", st.error()}});
      broken = true;
      return true;
    }
    res.error(res.failStatus, st.error());
    return false;
  }
  if (!broken) send({}, true);
  return true;
}

void Connection::refuse(int status, std::string_view message) {
  Response res;
  res.error(status, message);
  send(std::make_shared<Outgoing>(makeMessage(res, 11, false, false)), [](Connection& c, beast::error_code e) {
    if (e) return c.close();
    c.drain();
  });
}

void Connection::drain() {
  if (!scratch_) {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    arm(kDrainWait);
    scratch_ = std::make_unique<char[]>(16384);
  }
  if (drained_ >= kDrainBytes) return close();
  socket_.async_read_some(asio::buffer(scratch_.get(), 16384),
                          [self = shared_from_this()](beast::error_code e, size_t n) {
                            if (e || n == 0) return self->close();
                            self->drained_ += n;
                            self->drain();
                          });
}

void Connection::close() {
  if (closed_) return;
  closed_ = true;
  disarm();
  srv_.closeSocket(loop_, socket_);
}

}  // namespace

Result<std::unique_ptr<Server>> StartServer(const Handler& handler, ServerOptions options) {
  base::tuneAllocator();  // before the pool threads take arenas of their own
  auto srv = std::make_unique<BeastServer>(handler, std::move(options));
  Status st = srv->listen();
  if (!st.ok()) return makeError(st.error());
  base::logInfo("HTTP server started", {{"port", srv->port()}});
  return std::unique_ptr<Server>(std::move(srv));
}

}  // namespace quillmere::server::api
