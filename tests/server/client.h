// A tiny HTTP/1.1 client over raw sockets for talking to the real server on
// loopback: every request is sent exactly as written, so tests can send
// what a well-behaved client library would refuse to.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"

namespace qmtest {

struct Reply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (quillmere::base::equalsFoldAscii(k, name)) return v;
    return {};
  }
  bool hasHeader(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (quillmere::base::equalsFoldAscii(k, name)) return true;
    return false;
  }
};

inline int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("connect failed");
  return fd;
}

inline void sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Parses one response from the front of `buf`; returns false when more bytes
// are needed. Bodies are framed by Content-Length (or absent) or chunked.
inline bool parseReply(std::string& buf, Reply& out, bool headRequest = false) {
  size_t end = buf.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  Reply r;
  std::string head = buf.substr(0, end);
  size_t eol = head.find("\r\n");
  std::string statusLine = head.substr(0, eol);
  r.status = std::atoi(statusLine.substr(statusLine.find(' ') + 1).c_str());
  size_t pos = eol == std::string::npos ? head.size() : eol + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t c = line.find(':');
    std::string v = line.substr(c + 1);
    while (!v.empty() && v[0] == ' ') v.erase(0, 1);
    r.headers.emplace_back(line.substr(0, c), v);
    pos = e + 2;
  }
  if (!headRequest && quillmere::base::equalsFoldAscii(r.header("Transfer-Encoding"), "chunked")) {
    // Chunks: hexadecimal size, CRLF, data, CRLF; a zero size ends the body.
    // The body is copied out only once it is all there.
    std::vector<std::pair<size_t, size_t>> chunks;
    size_t pos = end + 4;
    for (;;) {
      size_t eol = buf.find("\r\n", pos);
      if (eol == std::string::npos) return false;
      size_t n = std::strtoull(buf.substr(pos, eol - pos).c_str(), nullptr, 16);
      if (n == 0) {
        if (buf.size() < eol + 4) return false;
        pos = eol + 4;
        break;
      }
      if (buf.size() < eol + 2 + n + 2) return false;
      chunks.emplace_back(eol + 2, n);
      pos = eol + 2 + n + 2;
    }
    for (auto [at, n] : chunks) r.body.append(buf, at, n);
    buf.erase(0, pos);
    out = std::move(r);
    return true;
  }
  size_t len = headRequest ? 0 : static_cast<size_t>(std::atoll(r.header("Content-Length").c_str()));
  if (buf.size() < end + 4 + len) return false;
  r.body = buf.substr(end + 4, len);
  buf.erase(0, end + 4 + len);
  out = std::move(r);
  return true;
}

inline Reply readReply(int fd, std::string& buf, bool headRequest = false) {
  Reply r;
  char tmp[65536];
  while (!parseReply(buf, r, headRequest)) {
    ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) throw std::runtime_error("connection closed before a full reply");
    buf.append(tmp, static_cast<size_t>(n));
  }
  return r;
}

// Sends the raw bytes on a fresh connection and reads one reply.
inline Reply rawRequest(int port, std::string_view raw) {
  int fd = connectLoopback(port);
  std::string buf;
  Reply r;
  try {
    sendAll(fd, raw);
    r = readReply(fd, buf, quillmere::base::startsWith(raw, "HEAD "));
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return r;
}

struct Req {
  std::string method = "GET";
  std::string target = "/";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // added as given
  std::string host;  // default 127.0.0.1:<port>
};

inline std::string formatRequest(int port, const Req& q) {
  std::string s = q.method + " " + q.target + " HTTP/1.1\r\n";
  s += "Host: " + (q.host.empty() ? "127.0.0.1:" + std::to_string(port) : q.host) + "\r\n";
  for (const auto& [k, v] : q.headers) s += k + ": " + v + "\r\n";
  if (!q.body.empty() || q.method == "POST") s += "Content-Length: " + std::to_string(q.body.size()) + "\r\n";
  s += "\r\n";
  s += q.body;
  return s;
}

inline Reply request(int port, const Req& q) { return rawRequest(port, formatRequest(port, q)); }

inline std::string percentEncode(std::string_view s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace qmtest
