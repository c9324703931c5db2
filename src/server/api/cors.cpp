/*
 * Decides whether a request may reach the local API, judging its Host header first and its Origin
 * second. Both go through the same splitter and digit check, and applyCors stops at the first
 * refusal. CORS headers are set once an origin has passed; a request without an Origin needs just
 * an accepted Host.
 */
#include "server/api/cors.h"

#include <string>

#include "base/ascii.h"

namespace quillmere::server::api {

namespace {

bool allDigits(std::string_view s) {
  // The five-digit limit keeps the later std::stoi calls within int: 99999 is the largest value
  // they can meet.
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Dotted-quad 127.a.b.c with each part 0..255 and no leading zeros.
bool isLoopbackV4(std::string_view s) {
  int parts = 0;
  bool first = true;
  while (true) {
    size_t dot = s.find('.');
    std::string_view p = s.substr(0, dot);
    if (p.empty() || p.size() > 3 || !allDigits(p) || (p.size() > 1 && p[0] == '0')) return false;
    int v = std::stoi(std::string(p));
    if (v > 255 || (first && v != 127)) return false;
    first = false;
    ++parts;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  // Short forms such as "127.1" end with two parts and are refused.
  return parts == 4;
}

bool isLoopbackName(std::string_view host) {
  return host == "localhost" || host == "[::1]" || isLoopbackV4(host);
}

// Splits "name[:port]"; a bracketed IPv6 name keeps its brackets.
bool splitHostPort(std::string_view s, std::string_view& name, std::string_view& port) {
  size_t colon;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string_view::npos) return false;
    name = s.substr(0, close + 1);
    std::string_view rest = s.substr(close + 1);
    if (rest.empty()) {
      port = {};
      return true;
    }
    if (rest[0] != ':') return false;
    port = rest.substr(1);
    return true;
  }
  colon = s.find(':');
  if (colon == std::string_view::npos) {
    name = s;
    port = {};
    return true;
  }
  name = s.substr(0, colon);
  port = s.substr(colon + 1);
  // A second colon refuses an unbracketed IPv6 name: "::1" splits into "" and ":1".
  return port.find(':') == std::string_view::npos;
}

}  // namespace

bool isAllowedOrigin(std::string_view origin) {
  if (origin == "quillmere://app") return true;
  constexpr std::string_view kHttp = "http://";
  if (!base::startsWith(origin, kHttp)) return false;
  std::string_view name, port;
  if (!splitHostPort(origin.substr(kHttp.size()), name, port)) return false;
  if (!port.empty() && !allDigits(port)) return false;
  if (port.empty() && origin.back() == ':') return false;
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool isAllowedHost(std::string_view host, int port) {
  std::string_view name, p;
  if (!splitHostPort(host, name, p)) return false;
  if (!isLoopbackName(name)) return false;
  // No port means the HTTP default, so a bare "localhost" passes when port is 80. An empty host
  // has already failed the name check, which keeps back() valid.
  if (p.empty()) return port == 80 && host.back() != ':';
  return allDigits(p) && std::stoi(std::string(p)) == port;
}

bool applyCors(const Request& req, Response& res, int port) {
  // Two Host headers would let a proxy and this server judge different ones.
  int hosts = 0;
  for (const auto& h : req.headers) hosts += base::equalsFoldAscii(h.first, "host") ? 1 : 0;
  if (hosts > 1) {
    res.error(400, "more than one Host header");
    return true;
  }
  if (!isAllowedHost(req.header("host"), port)) {
    res.error(403, "forbidden host");
    return true;
  }
  std::string origin = req.header("origin");
  if (!origin.empty()) {
    if (!isAllowedOrigin(origin)) {
      res.error(403, "forbidden origin");
      return true;
    }
    res.setHeader("Access-Control-Allow-Origin", origin);
    res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    res.setHeader("Access-Control-Allow-Headers", "Content-Type, Authorization, X-QmCommand-Token");
    res.setHeader("Access-Control-Allow-Credentials", "true");
    res.setHeader("Access-Control-Max-Age", "86400");
    res.setHeader("Vary", "Origin");  // the answer depends on the echoed origin
  }
  // A preflight ends after the headers above are set, so its 204 carries them.
  if (req.method == "OPTIONS") {
    res.status = 204;
    res.body.clear();
    return true;
  }
  return false;
}

}  // namespace quillmere::server::api
