// Opening a large .xls into model JSON with the Excel 97-2003 reader. The
// workbook is made by bench/xls_bench.sh (openpyxl, then LibreOffice), which
// also times python3-xlrd and LibreOffice on the same file; run that script
// rather than this binary alone.
//   QM_XLS_BENCH_FILE=/path/big.xls build/bench/xls_bench
//   build/bench/xls_bench --dump /path/big.xls        (JSON written as the rows are read, to stdout)
//   build/bench/xls_bench --dump-model /path/big.xls  (the model first, then its JSON, to stdout)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "open_bench.h"

#include "parser/xls/workbook.h"

namespace {

namespace xls = quillmere::parser::xls;

// The registry's read: the model, then core::EncodeDocument.
void BM_OpenXlsToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_XLS_BENCH_FILE", "/tmp/quillmere-bench/xls/big.xls",
                      "no workbook: run bench/xls_bench.sh",
                      [](std::string_view bytes) { return xls::readXls(bytes); });
}
BENCHMARK(BM_OpenXlsToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same JSON written as the rows are read, its pieces taken by a sink
// that only counts them (where a socket writer would send them on).
void BM_XlsJsonByRows(benchmark::State& state) {
  const char* path = std::getenv("QM_XLS_BENCH_FILE");
  auto bytes = quillmere::base::readFile(path ? path : "/tmp/quillmere-bench/xls/big.xls");
  if (!bytes.ok()) {
    state.SkipWithError("no workbook: run bench/xls_bench.sh");
    return;
  }
  size_t jsonSize = 0;
  for (auto _ : state) {
    jsonSize = 0;
    auto r = xls::writeXlsJson(*bytes, [&](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      jsonSize += piece.size();
    });
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
  state.counters["json_MB"] = static_cast<double>(jsonSize) / 1e6;
}
BENCHMARK(BM_XlsJsonByRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    std::string_view bytes = qmbench::mapFile(argv[2]);
    if (bytes.empty()) return 1;
    auto r = xls::writeXlsJson(bytes, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    return r.ok() ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--dump-model") == 0) argv[1] = const_cast<char*>("--dump");
  return qmbench::openBenchMain(argc, argv, [](std::string_view bytes) { return xls::readXls(bytes); });
}
