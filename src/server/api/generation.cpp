// The generation and print routes answer 501 until their builders exist;
// registering them now keeps the router's paths and redirects final.
#include "server/api/routes.h"

namespace quillmere::server::api {

void registerGenerationRoutes(Router& router) {
  auto notYet = [](const Request&, Response& res) { res.error(501, "not implemented"); };
  router.add("POST", "/api/lib/doc/create", notYet);
  router.add("POST", "/api/lib/xls/create", notYet);
  router.add("POST", "/api/lib/ppt/create", notYet);
  router.add("POST", "/api/lib/pdf/create", notYet);
  router.add("POST", "/api/lib/doc/print", notYet);
  router.add("POST", "/api/lib/ppt/print", notYet);
  router.add("POST", "/api/lib/xls/print", notYet);
  router.add("GET", "/api/lib/examples", notYet);
}

}  // namespace quillmere::server::api
