// The shared body of the readers' open benchmarks: the file named by an
// environment variable (or a default path) read into model JSON, again and
// again.
#pragma once
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/files.h"
#include "core/json.h"

namespace qmbench {

// The file mapped rather than copied (a one-shot converter's read), its pages
// mapped in one step; empty when it cannot be.
inline std::string_view mapFile(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) return {};
  void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return {};
  return std::string_view(static_cast<const char*>(map), static_cast<std::size_t>(st.st_size));
}

// `read` takes the file's bytes and returns the reader's Result<ParseResult>,
// or the JSON text itself (Result<std::string>).
template <class Read>
void openToJson(benchmark::State& state, const char* envVar, const char* defaultPath, const char* missing, Read read) {
  const char* path = std::getenv(envVar);
  auto bytes = quillmere::base::readFile(path ? path : defaultPath);
  if (!bytes.ok()) {
    state.SkipWithError(missing);
    return;
  }
  size_t jsonSize = 0;
  for (auto _ : state) {
    auto r = read(std::string_view(*bytes));
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, std::string>) {
      jsonSize = r->size();
      benchmark::DoNotOptimize(*r);
    } else {
      std::string json = quillmere::core::EncodeDocument(r->document);
      jsonSize = json.size();
      benchmark::DoNotOptimize(json);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
  state.counters["json_MB"] = static_cast<double>(jsonSize) / 1e6;
}

// The whole-process form, what a one-shot converter would do: one read of
// the file, its model JSON to standard output.
template <class Read>
int dumpJson(const char* path, Read read) {
  auto bytes = quillmere::base::readFile(path);
  if (!bytes.ok()) return std::fprintf(stderr, "%s\n", bytes.error().c_str()), 1;
  auto r = read(std::string_view(*bytes));
  if (!r.ok()) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  std::string json = quillmere::core::EncodeDocument(r->document);
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

// main() of an open benchmark: "--dump FILE" for the whole-process form,
// else the Google Benchmark figures.
template <class Read>
int openBenchMain(int argc, char** argv, Read read) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dumpJson(argv[2], read);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qmbench
