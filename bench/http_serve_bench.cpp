// Serves the local HTTP API alone (no window, no dictionaries; no readers,
// or with --readers the format registry, as the host has it) for the
// side-by-side scripts bench/http_health.sh and bench/doc_bench.sh: prints
// the port, then serves until standard input closes or 600 s have passed.
// The allocator is set up as the host's main sets it up.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <cstring>

#include "base/memory.h"
#include "parser/registry.h"
#include "server/api/server.h"

int main(int argc, char** argv) {
  quillmere::base::tuneAllocator();
  quillmere::server::api::Handler handler{};
  std::shared_ptr<quillmere::parser::Registry> registry;
  if (argc == 2 && std::strcmp(argv[1], "--readers") == 0) {
    registry = quillmere::parser::NewRegistry();
    handler.Parsers = registry.get();
  }
  auto server = quillmere::server::api::StartServer(handler);
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  std::printf("%d\n", (*server)->port());
  std::fflush(stdout);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 500) > 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    }
  }
  return 0;
}
