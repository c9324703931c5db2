// Opening a large .docx into model JSON with the .docx reader. The package is
// made by bench/docx_bench.sh (pandoc), which also times pandoc itself on the
// same file; run that script rather than this binary alone.
//   QM_DOCX_BENCH_FILE=/path/big.docx build/bench/docx_bench
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/files.h"
#include "core/json.h"
#include "parser/docx/reader.h"

namespace {

void BM_OpenDocxToJson(benchmark::State& state) {
  const char* path = std::getenv("QM_DOCX_BENCH_FILE");
  auto bytes = quillmere::base::readFile(path ? path : "/tmp/quillmere-bench/big.docx");
  if (!bytes.ok()) {
    state.SkipWithError("no package: run bench/docx_bench.sh");
    return;
  }
  size_t jsonSize = 0;
  for (auto _ : state) {
    auto r = quillmere::parser::docx::readDocx(*bytes);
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
BENCHMARK(BM_OpenDocxToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
