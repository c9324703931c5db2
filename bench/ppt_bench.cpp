// Opening a large .ppt into model JSON with the PowerPoint 97-2003 reader. The
// deck is made by bench/ppt_bench.sh (LibreOffice), which also times
// LibreOffice itself on the same file; run that script rather than this
// binary alone.
//   QM_PPT_BENCH_FILE=/path/big.ppt build/bench/ppt_bench
//   build/bench/ppt_bench --dump /path/big.ppt   (one whole read, JSON to stdout)
#include "open_bench.h"

#include "parser/ppt/reader.h"

namespace {

void BM_OpenPptToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_PPT_BENCH_FILE", "/tmp/quillmere-bench/big.ppt", "no deck: run bench/ppt_bench.sh",
                      [](std::string_view bytes) { return quillmere::parser::ppt::readPpt(bytes); });
}
BENCHMARK(BM_OpenPptToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return qmbench::openBenchMain(argc, argv,
                                [](std::string_view bytes) { return quillmere::parser::ppt::readPpt(bytes); });
}
