// Opening a large .docx into model JSON with the .docx reader. The package is
// made by bench/docx_bench.sh (pandoc), which also times pandoc itself on the
// same file; run that script rather than this binary alone.
//   QM_DOCX_BENCH_FILE=/path/big.docx build/bench/docx_bench
#include <benchmark/benchmark.h>

#include "open_bench.h"
#include "parser/docx/reader.h"

namespace {

void BM_OpenDocxToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_DOCX_BENCH_FILE", "/tmp/quillmere-bench/big.docx", "no package: run bench/docx_bench.sh",
                      [](std::string_view bytes) { return quillmere::parser::docx::readDocx(bytes); });
}
BENCHMARK(BM_OpenDocxToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
