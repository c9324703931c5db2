// Pictures named by http addresses, against a real HTTP server on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "base/http_client.h"
#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

// Serves HTTP on a loopback port from background threads, renders documents whose pictures point
// at it, and checks the unzipped package against the requests that arrived. The path asked for
// selects the reply in serve(), so a test chooses a size, type, status, redirect chain or stall by
// its address. pictures() builds the document, render() writes and unzips it, and part() and
// mediaCount() look inside. The tests read hits() to tell a picture that was fetched from one that
// was never requested.
class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the initialiser, so the kernel picks a free one; getsockname
    // reads it back for url().
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 64);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, once the socket listens and the members declared after acceptor_ exist,
    // because the thread uses them at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~LoopbackServer() {
    // Set before the socket is shut down, so that stalled workers leave their sleep loop and the
    // acceptor does not go round again.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    acceptor_.join();
    std::lock_guard<std::mutex> g(mu_);
    for (auto& t : workers_) t.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits(const std::string& path) {
    std::lock_guard<std::mutex> g(mu_);
    // Indexing inserts a zero for a path nobody requested, so the method cannot be const.
    return hits_[path];
  }

 private:
  void acceptLoop() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::lock_guard<std::mutex> g(mu_);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }
  // send may take only part of the data, hence the loop. MSG_NOSIGNAL keeps a client that hangs up
  // early from killing the test process with SIGPIPE; the rest is then dropped.
  static void sendAll(int c, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  // Lines passed in extra must end in CRLF, because they are spliced in between the other headers.
  static std::string response(int status, const std::string& type, const std::string& body,
                              const std::string& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
  }
  void serve(int c) {
    std::string req;
    char buf[2048];
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    // The path lies between the first two spaces: "GET /a.png HTTP/1.1" has them at 3 and 10, so
    // six characters are taken from index 4.
    size_t sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
    std::string path = sp1 == std::string::npos ? "" : req.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      std::lock_guard<std::mutex> g(mu_);
      // Counted before any reply, so a request that stalls or is abandoned still shows in hits().
      ++hits_[path];
    }
    // Only the eight-byte PNG signature; no test here needs a picture that decodes.
    const std::string png = "\x89PNG\r\n\x1a\n";
    if (path == "/exact.png") {
      // Signature and filler add up to 5 * 1024 * 1024 = 5242880 bytes; /over.png is one byte
      // longer.
      sendAll(c, response(200, "image/png", png + std::string(5242880 - png.size(), 'x')));
    } else if (path == "/over.png") {
      sendAll(c, response(200, "image/png", png + std::string(5242881 - png.size(), 'x')));
    } else if (path.rfind("/stall", 0) == 0) {
      // Up to 200 * 50 ms = 10 s, well past the client's 5-second time-out; the short naps let
      // stop_ end it early.
      for (int i = 0; i < 200 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (path == "/photo") {
      sendAll(c, response(200, "image/jpeg", "\xff\xd8jpeg"));
    } else if (path == "/param") {
      sendAll(c, response(200, "image/PNG; charset=binary", png));
    } else if (path == "/tiff") {
      sendAll(c, response(200, "image/x-icon", png));
    } else if (path == "/text") {
      sendAll(c, response(200, "text/plain", "hello"));
    } else if (path == "/missing.png") {
      sendAll(c, response(404, "image/png", png));
    } else if (path.rfind("/redirect/", 0) == 0) {
      // "/redirect/" is ten characters long. Counting down to 0 and then to /small.png makes n + 1
      // redirects, so /redirect/4 gives five.
      int n = std::stoi(path.substr(10));
      std::string to = n > 0 ? "/redirect/" + std::to_string(n - 1) : "/small.png";
      sendAll(c, response(302, "text/plain", "", "Location: " + to + "\r\n"));
    } else {
      // The path is part of the body, so a test can tell which address a picture finally came
      // from.
      sendAll(c, response(200, "image/png", png + path));
    }
    close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  // Atomic because the acceptor and the workers read it without holding mu_.
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  // Guards workers_ and hits_.
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::map<std::string, int> hits_;
};

core::Document pictures(const std::vector<std::string>& srcs) {
  core::Document doc;
  for (const auto& s : srcs) {
    core::Image img;
    img.src = s;
    doc.blocks.push_back(core::Block{img});
  }
  return doc;
}

Parts render(const core::Document& doc, const Options& opts = fixedOptions()) {
  auto bytes = Renderer{}.Render(doc, opts);
  EXPECT_TRUE(bytes.ok());
  return unzipAll(bytes.ok() ? bytes.value() : std::string());
}

// The pointer refers into parts and is valid only as long as that object; null when no part has
// the name.
const std::string* part(const Parts& parts, const std::string& name) {
  for (const auto& [n, d] : parts)
    if (n == name) return &d;
  return nullptr;
}

int mediaCount(const Parts& parts) {
  int n = 0;
  for (const auto& [name, d] : parts) n += name.rfind("word/media/", 0) == 0;
  return n;
}

TEST(DocxRemote, SizeLimitIsFiveMebibytes) {
  LoopbackServer srv;
  Parts parts = render(pictures({srv.url("/exact.png"), srv.url("/over.png")}));
  const std::string* media = part(parts, "word/media/image1.png");
  ASSERT_NE(media, nullptr);
  // The limit is inclusive: exactly 5242880 bytes are embedded, while one more leaves the address
  // as text in the body.
  EXPECT_EQ(media->size(), 5242880u);
  EXPECT_EQ(mediaCount(parts), 1);
  EXPECT_NE(part(parts, "word/document.xml")->find("[Image: " + srv.url("/over.png") + "]"), std::string::npos);
}

TEST(DocxRemote, StalledServerCostsOneTimeOutAndSameAddressIsFetchedOnce) {
  LoopbackServer srv;
  auto start = std::chrono::steady_clock::now();
  Parts parts = render(pictures({srv.url("/stall.png"), srv.url("/a.png"), srv.url("/stall.png"), srv.url("/a.png")}));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(secs, 8.0);  // one 5-second time-out, not two
  // The lower bound shows that the stall was really waited for.
  EXPECT_GE(secs, 4.0);
  EXPECT_EQ(srv.hits("/stall.png"), 1);
  EXPECT_EQ(srv.hits("/a.png"), 1);
  EXPECT_EQ(mediaCount(parts), 1);
  const std::string& body = *part(parts, "word/document.xml");
  EXPECT_NE(body.find("[Image: " + srv.url("/stall.png") + "]"), std::string::npos);
  EXPECT_NE(body.find("<wp:docPr id=\"1\""), std::string::npos);
  EXPECT_NE(body.find("<wp:docPr id=\"2\""), std::string::npos);  // the second use of one picture
}

TEST(DocxRemote, DocumentBudgetBoundsCountAndTime) {
  LoopbackServer srv;
  std::vector<std::string> srcs;
  for (int i = 0; i < 22; ++i) srcs.push_back(srv.url("/p" + std::to_string(i) + ".png"));
  Parts parts = render(pictures(srcs));
  // Twenty of the 22 pictures are embedded, and the last two are never requested.
  EXPECT_EQ(mediaCount(parts), 20);
  EXPECT_EQ(srv.hits("/p20.png") + srv.hits("/p21.png"), 0);

  Options opts = fixedOptions();
  // Shorter than the time-out of a single request, so the first stall uses up the whole budget and
  // the later addresses are not tried.
  opts.remoteBudget = std::chrono::milliseconds(1000);
  auto start = std::chrono::steady_clock::now();
  parts = render(pictures({srv.url("/stall1"), srv.url("/stall2"), srv.url("/late.png")}), opts);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(secs, 3.0);
  EXPECT_EQ(srv.hits("/stall2") + srv.hits("/late.png"), 0);
  EXPECT_EQ(mediaCount(parts), 0);
}

TEST(DocxRemote, TypesStatusAndRedirects) {
  LoopbackServer srv;
  Parts parts = render(pictures({srv.url("/photo"), srv.url("/param"), srv.url("/tiff"), srv.url("/text"),
                                 srv.url("/missing.png"), srv.url("/redirect/4"), srv.url("/redirect/5")}));  // 5 and 6 redirects
  std::vector<std::string> media;
  for (const auto& [n, d] : parts)
    if (n.rfind("word/media/", 0) == 0) media.push_back(n);
  // Rejected pictures take no number: after /photo and /param, the next one embedded is
  // /redirect/4, as image3. The icon type is refused although its bytes begin like a PNG.
  EXPECT_EQ(media, (std::vector<std::string>{"word/media/image1.jpg", "word/media/image2.png", "word/media/image3.png"}));
  EXPECT_EQ(*part(parts, "word/media/image3.png"), "\x89PNG\r\n\x1a\n/small.png");
  const std::string& types = *part(parts, "[Content_Types].xml");
  EXPECT_NE(types.find("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"), std::string::npos);
  // Only the five-redirect chain arrives; the one with six is given up before /small.png.
  EXPECT_EQ(srv.hits("/small.png"), 1);
}

TEST(HttpClient, OnlyHttpAndHttps) {
  for (const char* u : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", "/local", "HTTPX://x"}) {
    auto r = base::httpGet(u);
    ASSERT_FALSE(r.ok()) << u;
    EXPECT_EQ(r.error(), "http: unsupported scheme") << u;
  }
  EXPECT_TRUE(base::isHttpUrl("HTTPS://example.com/a.png"));
  LoopbackServer srv;
  auto r = base::httpGet(srv.url("/redirect/1"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->contentType, "image/png");
  base::HttpLimits tight;
  // The body is 8 signature bytes plus the 10 of "/small.png"; going over the limit is an error,
  // not a shortened result.
  tight.maxBytes = 4;
  auto big = base::httpGet(srv.url("/small.png"), tight);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "http: body too large");
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
