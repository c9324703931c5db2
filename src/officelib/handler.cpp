/*
 * Connects the generation handlers to the router and sends finished files as downloads. The POST
 * routes, which decode a request and build a document, are registered with addWork; the examples
 * route, which only returns a prepared text, uses addLight.
 */
#include "officelib/handler.h"

#include "officelib/examples.h"
#include "officelib/routes.h"
#include "server/api/upload.h"

namespace quillmere::officelib {

void sendFile(Response& res, std::string bytes, std::string_view title, std::string_view ext,
              const char* contentType) {
  // The bytes are moved into the answer; title and extension serve only for the download name.
  res.text(200, std::move(bytes), contentType);
  res.setHeader("Content-Disposition", server::api::contentDisposition(title, ext));
}

void handleExamples(const Request&, Response& res) { res.json(200, ExamplesJSON()); }

void Register(server::api::Router& router) {
  router.addWork("POST", "/api/lib/doc/create", handleDocCreate);
  router.addWork("POST", "/api/lib/xls/create", handleXlsCreate);
  router.addWork("POST", "/api/lib/ppt/create", handlePptCreate);
  router.addWork("POST", "/api/lib/pdf/create", handlePdfCreate);
  router.addWork("POST", "/api/lib/doc/print", handleDocPrint);
  router.addWork("POST", "/api/lib/ppt/print", handlePptPrint);
  router.addWork("POST", "/api/lib/xls/print", handleXlsPrint);
  router.addLight("GET", "/api/lib/examples", handleExamples);
}

}  // namespace quillmere::officelib
