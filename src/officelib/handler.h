// The generation API: POST routes that turn a JSON description into a
// finished .docx, .xlsx, .pptx or PDF (or a print-ready PDF), and the example
// requests. No state survives a request; nothing is written to disk.
#pragma once

namespace quillmere::server::api {
class Router;
}

namespace quillmere::officelib {

// Adds, in this order: POST /api/lib/doc/create, /api/lib/xls/create,
// /api/lib/ppt/create, /api/lib/pdf/create, /api/lib/doc/print,
// /api/lib/ppt/print, /api/lib/xls/print and GET /api/lib/examples. Called
// once, after the server's own routes, so their middleware applies too.
void Register(server::api::Router& router);

}  // namespace quillmere::officelib
