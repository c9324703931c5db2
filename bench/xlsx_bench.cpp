// Reading a large .xlsx into workbook JSON with the workbook reader. The
// workbook is made by bench/xlsx_read_bench.sh (openpyxl), which also times
// openpyxl and LibreOffice on the same file; run that script rather than this
// binary alone.
//   QM_XLSX_BENCH_FILE=/path/big.xlsx build/bench/xlsx_bench      Google Benchmark
//   build/bench/xlsx_bench --once /path/big.xlsx                   one read, for whole-process timing
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "open_bench.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"

namespace {

void BM_ReadXLSXToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_XLSX_BENCH_FILE", "/tmp/quillmere-bench/xlsx/big-100000.xlsx",
                      "no workbook: run bench/xlsx_read_bench.sh",
                      [](std::string_view bytes) { return quillmere::parser::xlsx::ReadXLSXBytes(bytes); });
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
