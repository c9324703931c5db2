// Reading a large .xlsx into workbook JSON with the workbook reader. The
// workbook is made by bench/xlsx_read_bench.sh (openpyxl), which also times
// openpyxl and LibreOffice on the same file; run that script rather than this
// binary alone.
//   QM_XLSX_BENCH_FILE=/path/big.xlsx build/bench/xlsx_bench      Google Benchmark
//   build/bench/xlsx_bench --once /path/big.xlsx                   one read, for whole-process timing
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"

namespace {

const char* benchFile() {
  const char* p = std::getenv("QM_XLSX_BENCH_FILE");
  return p ? p : "/tmp/quillmere-bench/xlsx/big.xlsx";
}

void BM_ReadXLSXToJson(benchmark::State& state) {
  auto bytes = quillmere::base::readFile(benchFile());
  if (!bytes.ok()) {
    state.SkipWithError("no workbook: run bench/xlsx_read_bench.sh");
    return;
  }
  size_t jsonSize = 0;
  for (auto _ : state) {
    auto r = quillmere::parser::xlsx::ReadXLSXBytes(*bytes);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    jsonSize = r->size();
    benchmark::DoNotOptimize(*r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
  state.counters["json_MB"] = static_cast<double>(jsonSize) / 1e6;
}
BENCHMARK(BM_ReadXLSXToJson)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    auto r = quillmere::parser::xlsx::ReadXLSX(argv[2]);
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    std::printf("%zu\n", r->size());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
