// The shared body of the readers' open benchmarks: the file named by an
// environment variable (or a default path) read into model JSON, again and
// again.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/files.h"
#include "core/json.h"

namespace qmbench {

// `read` takes the file's bytes and returns the reader's Result<ParseResult>.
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
    std::string json = quillmere::core::EncodeDocument(r->document);
    jsonSize = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
  state.counters["json_MB"] = static_cast<double>(jsonSize) / 1e6;
}

}  // namespace qmbench
