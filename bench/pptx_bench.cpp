// Opening a large .pptx into model JSON with the presentation reader. The
// deck is made by bench/pptx_bench.sh (LibreOffice), which also times
// LibreOffice itself on the same file; run that script rather than this
// binary alone.
//   QM_PPTX_BENCH_FILE=/path/big.pptx build/bench/pptx_bench
//   build/bench/pptx_bench --dump /path/big.pptx   (one whole read, JSON to stdout)
#include "open_bench.h"

#include "parser/pptx/reader.h"

namespace {

void BM_OpenPptxToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_PPTX_BENCH_FILE", "/tmp/quillmere-bench/big.pptx", "no deck: run bench/pptx_bench.sh",
                      [](std::string_view bytes) { return quillmere::parser::pptx::readPptx(bytes); });
}
BENCHMARK(BM_OpenPptxToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return qmbench::openBenchMain(argc, argv,
                                [](std::string_view bytes) { return quillmere::parser::pptx::readPptx(bytes); });
}
