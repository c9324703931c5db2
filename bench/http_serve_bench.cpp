// Serves the local HTTP API alone (no window, no readers, no dictionaries)
// for the side-by-side load script bench/http_health.sh: prints the port,
// then serves until standard input closes or 120 s have passed.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "server/api/server.h"

int main() {
  quillmere::server::api::Handler handler{};
  auto server = quillmere::server::api::StartServer(handler);
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  std::printf("%d\n", (*server)->port());
  std::fflush(stdout);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 500) > 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    }
  }
  return 0;
}
