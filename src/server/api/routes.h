// Registration of the API's routes on the router (internal to the server).
#pragma once

#include "server/api/router.h"
#include "server/api/server.h"

namespace quillmere::server::api {

// The document, workbook and dictionary routes, then GET /api/doc/local.
void registerRoutes(Router& router, Handler& handler);
// The generation and print routes (/api/lib/...), registered after the
// others on the same router.
void registerGenerationRoutes(Router& router);

}  // namespace quillmere::server::api
