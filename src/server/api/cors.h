// Who may use the local API: only this machine's own page and programs.
#pragma once
#include <string_view>

#include "server/api/router.h"

namespace quillmere::server::api {

// The app's own origin and loopback http origins (any port).
bool isAllowedOrigin(std::string_view origin);
// A loopback name (localhost, 127.x.x.x, [::1]) with exactly this port.
bool isAllowedHost(std::string_view host, int port);

// Runs before routing for every request. Returns true when the request was
// answered here: 400 for a request with more than one Host, 403 for a
// foreign Host or Origin (no CORS headers), 204 for OPTIONS. Otherwise adds the CORS headers an allowed Origin gets and
// returns false.
bool applyCors(const Request& req, Response& res, int port);

}  // namespace quillmere::server::api
