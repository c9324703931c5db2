// Reading a large .xlsx into workbook JSON with the workbook reader. The
// workbook is made by bench/xlsx_read_bench.sh (openpyxl), which also times
// openpyxl and LibreOffice on the same file; run that script rather than this
// binary alone.
//   QM_XLSX_BENCH_FILE=/path/big.xlsx build/bench/xlsx_bench      Google Benchmark
//   build/bench/xlsx_bench --once /path/big.xlsx                   one read, for whole-process timing
//   build/bench/xlsx_bench --stream /path/big.xlsx                 one read, the JSON streamed to standard output
//   build/bench/xlsx_bench --model /path/book.xlsx                 the model tables' JSON as /api/doc/local
//                                                                  writes it, counted (its size, or the error)
// The allocator is set up as the host's main sets it up, and the calls are
// the ones the host makes: the bound ReadXLSX (the JSON returned whole) and
// the route's StreamXLSX (the JSON handed on in pieces).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/memory.h"
#include "parser/registry.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"

namespace {

namespace qx = quillmere::parser::xlsx;

// The workbook the script made, or "" (the benchmark skipped) when there is none.
std::string benchFile(benchmark::State& state) {
  const char* env = std::getenv("QM_XLSX_BENCH_FILE");
  std::string path = env ? env : "/tmp/quillmere-bench/xlsx/big-100000.xlsx";
  if (quillmere::base::fileExists(path)) return path;
  state.SkipWithError("no workbook: run bench/xlsx_read_bench.sh");
  return "";
}

// What the API server hands back to the system after each large answer
// (it keeps up to this much freed memory for the next request).
constexpr size_t kServerKeepsFree = size_t(128) << 20;

// The bound ReadXLSX: the file mapped, its JSON returned as one string.
void BM_ReadXLSX(benchmark::State& state) {
  const std::string path = benchFile(state);
  if (path.empty()) return;
  size_t n = 0;
  for (auto _ : state) {
    auto r = qx::ReadXLSX(path);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    n = r->size();
    benchmark::DoNotOptimize(r->data());
  }
  state.counters["json_MB"] = static_cast<double>(n) / 1e6;
}
BENCHMARK(BM_ReadXLSX)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The route's StreamXLSX: the file mapped, its JSON handed on in pieces to
// a sink that counts them (where the route's writes them to the socket);
// between reads the allocator is trimmed as the server trims it.
void BM_StreamXLSX(benchmark::State& state) {
  const std::string path = benchFile(state);
  if (path.empty()) return;
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    auto st = qx::StreamXLSX(path, [&](std::string_view piece) {
      n += piece.size();
      benchmark::DoNotOptimize(piece.data());
      return true;
    });
    if (!st.ok()) {
      state.SkipWithError(st.error().c_str());
      return;
    }
    state.PauseTiming();
    quillmere::base::releaseFreeMemoryBeyond(kServerKeepsFree);
    state.ResumeTiming();
  }
  state.counters["json_MB"] = static_cast<double>(n) / 1e6;
}
BENCHMARK(BM_StreamXLSX)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  quillmere::base::tuneAllocator();
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    auto r = qx::ReadXLSX(argv[2]);
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    std::printf("%zu\n", r->size());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--stream") == 0) {
    auto st = qx::StreamXLSX(argv[2], [](std::string_view piece) {
      return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    });
    if (!st.ok()) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--model") == 0) {
    auto file = quillmere::base::FileBytes::Open(argv[2]);
    if (!file.ok()) {
      std::fprintf(stderr, "%s\n", file.error().c_str());
      return 1;
    }
    size_t n = 0;
    auto w = quillmere::parser::NewRegistry()->WriteJson(argv[2], file->bytes(),
                                                         [&](std::string_view piece) { n += piece.size(); });
    if (!w.ok()) {
      std::fprintf(stderr, "%s\n", w.error().c_str());
      return 1;
    }
    std::printf("%zu\n", n);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
