// The one HTTP client of the host (libcurl): GET only, http and https only,
// bounded in time, size and redirects, no cookies. Used for pictures that a
// document names by address.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace quillmere::base {

struct HttpLimits {
  std::chrono::milliseconds timeout{5000};  // whole request, redirects included
  std::uint64_t maxBytes = 5u * 1024 * 1024;  // largest body accepted
  long maxRedirects = 5;
};

struct HttpResponse {
  long status = 0;
  std::string contentType;  // the final response's Content-Type, as sent
  std::string body;
};

// Errors: "http: unsupported scheme", "http: body too large",
// "http: timed out", "http: " + the transport's message.
Result<HttpResponse> httpGet(const std::string& url, const HttpLimits& limits = {});

// True for an absolute http:// or https:// address (scheme in any case).
bool isHttpUrl(const std::string& url);

}  // namespace quillmere::base
