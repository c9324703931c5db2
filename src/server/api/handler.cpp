// The API's routes over the registry and the dictionary manager.
#include "server/api/routes.h"

namespace quillmere::server::api {

namespace {

void health(const Request&, Response& res) { res.json(200, R"({"status":"ok"})"); }

}  // namespace

void registerRoutes(Router& router, Handler& handler) {
  (void)handler;
  router.add("GET", "/api/health", health);
}

}  // namespace quillmere::server::api
