// Opening a large .xls into model JSON with the Excel 97-2003 reader. The
// workbook is made by bench/xls_bench.sh (openpyxl, then LibreOffice), which
// also times python3-xlrd and LibreOffice on the same file; run that script
// rather than this binary alone.
//   QM_XLS_BENCH_FILE=/path/big.xls build/bench/xls_bench
//   build/bench/xls_bench --dump /path/big.xls   (one whole read, JSON to stdout)
#include "open_bench.h"

#include "parser/xls/workbook.h"

namespace {

void BM_OpenXlsToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_XLS_BENCH_FILE", "/tmp/quillmere-bench/xls/big.xls",
                      "no workbook: run bench/xls_bench.sh",
                      [](std::string_view bytes) { return quillmere::parser::xls::readXls(bytes); });
}
BENCHMARK(BM_OpenXlsToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return qmbench::openBenchMain(argc, argv,
                                [](std::string_view bytes) { return quillmere::parser::xls::readXls(bytes); });
}
