// Reading a large .xlsx into workbook JSON with the workbook reader. The
// workbook is made by bench/xlsx_read_bench.sh (openpyxl), which also times
// openpyxl and LibreOffice on the same file; run that script rather than this
// binary alone.
//   QM_XLSX_BENCH_FILE=/path/big.xlsx build/bench/xlsx_bench      Google Benchmark
//   build/bench/xlsx_bench --once /path/big.xlsx                   one read, for whole-process timing
//   build/bench/xlsx_bench --stream /path/big.xlsx                 one read, the JSON streamed to standard output
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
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

// The same read with the JSON handed on in pieces (counted, not kept), as a
// caller that writes it to a file or a socket takes it.
void BM_StreamXLSXJson(benchmark::State& state) {
  const char* path = std::getenv("QM_XLSX_BENCH_FILE");
  auto bytes = quillmere::base::readFile(path ? path : "/tmp/quillmere-bench/xlsx/big-100000.xlsx");
  if (!bytes.ok()) {
    state.SkipWithError("no workbook: run bench/xlsx_read_bench.sh");
    return;
  }
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    auto st = quillmere::parser::xlsx::StreamXLSXBytes(*bytes, [&](std::string_view piece) {
      n += piece.size();
      benchmark::DoNotOptimize(piece.data());
      return true;
    });
    if (!st.ok()) {
      state.SkipWithError(st.error().c_str());
      return;
    }
  }
  state.counters["json_MB"] = static_cast<double>(n) / 1e6;
}
BENCHMARK(BM_StreamXLSXJson)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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
  if (argc == 3 && std::strcmp(argv[1], "--stream") == 0) {
    auto st = quillmere::parser::xlsx::StreamXLSX(argv[2], [](std::string_view piece) {
      return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    });
    if (!st.ok()) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
