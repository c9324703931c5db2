/*
 * Fetches one URL through libcurl in a blocking call. httpGet checks the scheme and time limit,
 * sets up a fresh handle and runs it; as data arrives, libcurl calls onData, which appends it to
 * the response body through a Sink on httpGet's stack. Status and content type are copied out
 * before the handle is freed, since libcurl owns the content type string.
 */
#include "base/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <mutex>

#include "base/ascii.h"

namespace quillmere::base {
namespace {

struct Sink {
  std::string* body;
  std::uint64_t max;
  bool tooLarge = false;
};

// Returning less than was given makes libcurl stop with an error. With max 10 and 8 bytes held, a
// piece of 2 fits and a piece of 3 is refused whole.
size_t onData(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * nmemb;
  if (sink->body->size() + n > sink->max) {
    sink->tooLarge = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(ptr, n);
  return n;
}

// Sockets of picture fetches are close-on-exec like every other descriptor
// of the host, so no child process inherits one.
curl_socket_t openCloexecSocket(void*, curlsocktype, curl_sockaddr* addr) {
  return ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool isHttpUrl(const std::string& url) {
  std::string lower = toLowerAscii(url.substr(0, 8));
  return startsWith(lower, "http://") || startsWith(lower, "https://");
}

Result<HttpResponse> httpGet(const std::string& url, const HttpLimits& limits) {
  if (!isHttpUrl(url)) return makeError("http: unsupported scheme");
  // libcurl reads a timeout of 0 as no limit, so a used-up one must be refused here.
  if (limits.timeout.count() <= 0) return makeError("http: timed out");
  globalInit();
  CURL* h = curl_easy_init();
  if (!h) return makeError("http: cannot start a request");
  HttpResponse resp;
  Sink sink{&resp.body, limits.maxBytes};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, openCloexecSocket);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // Lets libcurl refuse a body by its announced length; onData still counts the bytes when no
  // length is sent.
  if (limits.maxBytes < (std::uint64_t{1} << 62))
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillmere");
  CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) {
    // An HTTP error such as 404 also arrives here as CURLE_OK, so callers must check status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resp.status);
    char* ct = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) resp.contentType = ct;
  }
  curl_easy_cleanup(h);
  // Tested first because a transfer stopped by onData also leaves rc as a general write error.
  if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) return makeError("http: body too large");
  if (rc == CURLE_OPERATION_TIMEDOUT) return makeError("http: timed out");
  if (rc != CURLE_OK) return makeError(std::string("http: ") + curl_easy_strerror(rc));
  return resp;
}

}  // namespace quillmere::base
