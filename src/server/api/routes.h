// Registration of the API's routes on the router (internal to the server).
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "renderer/render.h"
#include "server/api/router.h"
#include "server/api/server.h"

namespace quillmere::server::api {

// The document, workbook and dictionary routes, then GET /api/doc/local.
void registerRoutes(Router& router, const Handler& handler);

// The writers and the workbook reader the routes call. Tests swap them to
// exercise the routes while those services are still placeholders.
struct Backends {
  std::function<Result<renderer::Rendered>(const core::Document&, std::string_view format)> render;
  std::function<Result<std::string>(const std::string& path)> readXLSX;
  // The real workbook reader's cap on its JSON, when not 0.
  size_t xlsxMaxJson = 0;
};
// Empty members restore the real service.
void setBackendsForTest(Backends b);

}  // namespace quillmere::server::api
