// Writing a large workbook's JSON to .xlsx with WriteXLSX. The JSON is made by
// bench/xlsx_write_bench.sh, which also times openpyxl writing the same cells;
// run that script rather than this binary alone.
//   QM_XLSX_WRITE_BENCH_FILE=/path/book.json build/bench/xlsx_write_bench     Google Benchmark
//   build/bench/xlsx_write_bench --once /path/book.json /path/out.xlsx         one save, for whole-process timing
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "parser/xlsx/workbook.h"

namespace {

void BM_WriteXLSXFromJson(benchmark::State& state) {
  const char* env = std::getenv("QM_XLSX_WRITE_BENCH_FILE");
  const std::string path = env ? env : "/tmp/quillmere-bench/xlsx-write/book-100000.json";
  auto json = quillmere::base::readFile(path);
  if (!json.ok()) {
    state.SkipWithError("no workbook JSON: run bench/xlsx_write_bench.sh");
    return;
  }
  const std::string out = path + ".bench.xlsx";
  for (auto _ : state) {
    auto st = quillmere::parser::xlsx::WriteXLSX(out, *json);
    if (!st.ok()) {
      state.SkipWithError(st.error().c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json->size()));
}
BENCHMARK(BM_WriteXLSXFromJson)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
    // Mapped, as the reader's benchmark reads its package: copying 71 MB
    // into fresh memory would cost more than the parse.
    auto json = quillmere::base::FileBytes::Open(argv[2]);
    if (!json.ok()) {
      std::fprintf(stderr, "%s\n", json.error().c_str());
      return 1;
    }
    auto st = quillmere::parser::xlsx::WriteXLSX(argv[3], json->bytes());
    if (!st.ok()) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
