/*
 * Turns a request target into path and query, picks the handler for the exact method and path, and
 * holds the answer it builds. An answer is either a finished body or a producer run later; setting
 * one form drops the other, and the JSON and error answers go through the plain text form. Routes
 * are searched in the order they were added, so the first of two equal ones wins. The list has no
 * lock, so adding must be over before requests are dispatched.
 */
#include "server/api/router.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <nlohmann/json.hpp>

#include "base/ascii.h"

namespace quillmere::server::api {

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (base::equalsFoldAscii(k, name)) return v;
  return {};
}

std::optional<std::string> Request::queryValue(std::string_view key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return std::nullopt;
}

void Response::setHeader(std::string name, std::string value) {
  for (auto& [k, v] : headers)
    if (base::equalsFoldAscii(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (base::equalsFoldAscii(k, name)) return v;
  return {};
}

void Response::text(int code, std::string b, std::string contentType) {
  status = code;
  // Drops a producer set earlier, which would otherwise take the place of this body.
  produce = nullptr;
  body = std::move(b);
  setHeader("Content-Type", std::move(contentType));
}

void Response::stream(int code, std::string contentType, BodyProducer producer, int failCode) {
  status = code;
  body.clear();
  produce = std::move(producer);
  failStatus = failCode;
  setHeader("Content-Type", std::move(contentType));
}

void Response::collect() {
  if (!produce) return;
  // Moved out and then cleared, as a moved-from std::function has no specified state. A second
  // collect() thus does nothing.
  BodyProducer p = std::move(produce);
  produce = nullptr;
  std::string out;
  // Pieces gather in a local string, so a failing producer leaves no partial text in the error
  // answer.
  Status st = p([&out](std::string_view piece) { out.append(piece); });
  if (!st.ok()) return error(failStatus, st.error());
  body = std::move(out);
}

void Response::json(int code, std::string b) {
  text(code, std::move(b), "application/json; charset=utf-8");
}

void Response::error(int code, std::string_view message) {
  nlohmann::json j = {{"error", std::string(message)}};
  json(code, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters an origin-form target may carry as they are (RFC 3986 pchar,
// "/", "?" and "%" escapes); everything else is escaped before parsing.
bool isTargetChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':':
    case '@': case '/': case '?':
      return true;
    default:
      return false;
  }
}

std::string escapeLoose(std::string_view t) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    // Unsigned, so that a byte above 127 gives a valid index into kHex: 0xC3 splits into 12 and 3
    // and is written as "%C3".
    unsigned char c = static_cast<unsigned char>(t[i]);
    // A "%" stays only before two hex digits. "/100%" becomes "/100%25", which decodes back to
    // "/100%", whereas "%41" is kept and decodes to "A".
    bool keep = c == '%' ? (i + 2 < t.size() && isHex(t[i + 1]) && isHex(t[i + 2])) : isTargetChar(c);
    if (keep) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

}  // namespace

bool parseTarget(std::string_view target, std::string& path,
                 std::vector<std::pair<std::string, std::string>>& query) {
  if (target.empty() || target[0] != '/') return false;
  std::string fixed = escapeLoose(target);
  auto r = boost::urls::parse_origin_form(fixed);
  if (!r) return false;
  // A view into fixed, so the path and the pairs are copied out before returning. On failure the
  // caller's path and query are left untouched.
  boost::urls::url_view u = *r;
  path = std::string(u.path());
  query.clear();
  // The option reads "+" as a space in the query, so "a+b" gives "a b"; the path above keeps its
  // "+".
  for (auto p : u.params(boost::urls::encoding_opts{true})) query.emplace_back(p.key, p.value);
  return true;
}

void Router::add(std::string method, std::string path, HandlerFunc h) {
  routes_.push_back(Route{std::move(method), std::move(path), std::move(h), Kind::Plain});
}

void Router::addLight(std::string method, std::string path, HandlerFunc h) {
  routes_.push_back(Route{std::move(method), std::move(path), std::move(h), Kind::Light});
}

void Router::addWork(std::string method, std::string path, HandlerFunc h) {
  routes_.push_back(Route{std::move(method), std::move(path), std::move(h), Kind::Work});
}

const Router::Route* Router::find(std::string_view method, std::string_view path) const {
  for (const auto& r : routes_)
    if (r.method == method && r.path == path) return &r;
  return nullptr;
}

bool Router::has(std::string_view method, std::string_view path) const {
  return find(method, path) != nullptr;
}

bool Router::light(std::string_view method, std::string_view path) const {
  const Route* r = find(method, path);
  return !r || r->kind == Kind::Light;
}

bool Router::work(std::string_view method, std::string_view path) const {
  const Route* r = find(method, path);
  return r && r->kind == Kind::Work;
}

void Router::dispatch(const Request& req, Response& res) const {
  if (const Route* r = find(req.method, req.path)) {
    r->handler(req, res);
    return;
  }
  std::string other;
  if (req.path.size() > 1 && req.path.back() == '/')
    other = req.path.substr(0, req.path.size() - 1);
  else
    other = req.path + "/";
  // Redirects just when the other spelling is a route for the same method: "/api/health/" leads to
  // "/api/health". The query is copied from the raw target, so its escapes survive.
  if (find(req.method, other)) {
    std::string location = other;
    size_t q = req.target.find('?');
    if (q != std::string::npos) location += req.target.substr(q);
    // 307 makes the client repeat the method and body, whereas clients may turn a POST into a GET
    // after 301.
    res.status = req.method == "GET" ? 301 : 307;
    res.setHeader("Location", location);
    res.body.clear();
    return;
  }
  res.text(404, "404 page not found", "text/plain");
}

}  // namespace quillmere::server::api
