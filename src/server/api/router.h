// The HTTP API's request/response values and its router. Kept free of the
// network library so handlers and tests include only this.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace quillmere::server::api {

struct Request {
  std::string method;
  std::string target;  // as sent: path and query, still encoded
  std::string path;    // decoded path
  // Decoded query pairs in order; a key without "=" has an empty value.
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First value of the header (case-insensitive name), empty when absent.
  std::string header(std::string_view name) const;
  // First value of the query key; nullopt when the key is absent.
  std::optional<std::string> queryValue(std::string_view key) const;
};

// Takes one piece of a body that is written as it is made.
using BodyWriter = std::function<void(std::string_view)>;
// Writes a body through the writer; an error may only come before its first
// piece.
using BodyProducer = std::function<Status(const BodyWriter&)>;

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is this producer's pieces instead of `body`: the server
  // sends each as it comes, so a large answer is never held whole. An error
  // before the first piece answers `failStatus` with its message instead. It
  // runs before the request is released, so it may keep views into it.
  BodyProducer produce;
  int failStatus = 500;

  void setHeader(std::string name, std::string value);
  std::string header(std::string_view name) const;
  // Body as given, with "application/json; charset=utf-8".
  void json(int code, std::string body);
  // {"error": message}
  void error(int code, std::string_view message);
  void text(int code, std::string body, std::string contentType);
  void stream(int code, std::string contentType, BodyProducer producer, int failCode);
  // Runs a producer into `body` (a HEAD answer, an HTTP/1.0 client, a test),
  // or turns its early error into the error answer.
  void collect();
};

using HandlerFunc = std::function<void(const Request&, Response&)>;

// Splits a request target into decoded path and query pairs. Lenient like
// the clients we serve: raw non-ASCII bytes and stray "%" are accepted.
bool parseTarget(std::string_view target, std::string& path,
                 std::vector<std::pair<std::string, std::string>>& query);

// Exact method + path routes, with the defaults clients see: an unknown path
// or method is 404 "404 page not found"; a path that differs from a route only
// by a trailing slash is redirected (301 for GET, 307 otherwise). Routes are
// added before serving starts and only read afterwards.
class Router {
 public:
  // A route whose handler may read files, render or wait: the server runs it
  // off its network threads.
  void add(std::string method, std::string path, HandlerFunc h);
  // A route whose handler answers at once from memory (a fixed or cached
  // body): the server may run it on the thread that read the request.
  void addLight(std::string method, std::string path, HandlerFunc h);
  // A route whose handler builds or renders a whole file from its request
  // (generation, export): with a large body such requests take turns on a
  // share of the server's workers, so they never hold every one of them.
  void addWork(std::string method, std::string path, HandlerFunc h);
  // Middleware-free dispatch of one request.
  void dispatch(const Request& req, Response& res) const;
  bool has(std::string_view method, std::string_view path) const;
  // Whether answering this request is light work: a route added with
  // addLight, or no route at all (the 404 and redirect defaults).
  bool light(std::string_view method, std::string_view path) const;
  // Whether the route was added with addWork.
  bool work(std::string_view method, std::string_view path) const;

 private:
  enum class Kind { Plain, Light, Work };
  struct Route {
    std::string method, path;
    HandlerFunc handler;
    Kind kind = Kind::Plain;
  };
  const Route* find(std::string_view method, std::string_view path) const;
  std::vector<Route> routes_;
};

}  // namespace quillmere::server::api
