// The local HTTP API on the loopback interface: scripts, agents and the page
// without bindings reach the host through it.
#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "base/result.h"

namespace quillmere::parser {
class Registry;
}
namespace quillmere::dict {
class DictService;  // implemented by dict::Manager
}

namespace quillmere::server::api {

class Router;

// What the routes call. The server keeps a copy of this record; the registry
// and the manager it points to are borrowed and must outlive the server.
struct Handler {
  parser::Registry* Parsers = nullptr;
  // The dictionary manager (a dict::Manager* converts). When absent the
  // spelling routes answer with empty lists.
  dict::DictService* Dict = nullptr;
};

struct ServerOptions {
  // Called once after the built-in routes are registered (tests add routes
  // of their own here).
  std::function<void(Router&)> extraRoutes;
  // How long a client may take: the whole header of a request once its
  // first byte came, each piece of a body, and the wait for a request on an
  // open connection (a new one included). A request cut short by one of them
  // is answered 408; an idle connection is closed. Writing an answer and the
  // work behind it are never timed.
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds bodyTimeout{60000};
  std::chrono::milliseconds idleTimeout{60000};
};

class Server {
 public:
  virtual ~Server() = default;  // stops serving and joins every task
  virtual int port() const = 0;
};

// Binds 127.0.0.1:0, serves on a fixed pool of background threads (every
// connection read and written asynchronously) and logs "HTTP server
// started" with `port`. An error ("listen: " + cause) means nothing is
// served.
Result<std::unique_ptr<Server>> StartServer(const Handler& handler, ServerOptions options = {});

}  // namespace quillmere::server::api
