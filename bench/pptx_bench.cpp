// Opening a large .pptx into model JSON with the presentation reader. The
// deck is made by bench/pptx_bench.sh (LibreOffice), which also times
// LibreOffice itself on the same file; run that script rather than this
// binary alone.
//   QM_PPTX_BENCH_FILE=/path/big.pptx build/bench/pptx_bench
//   build/bench/pptx_bench --dump /path/big.pptx   (one whole read, JSON to stdout)
#include <cstdio>
#include <cstring>

#include "open_bench.h"

#include "base/files.h"
#include "core/json.h"
#include "parser/pptx/reader.h"

namespace {

void BM_OpenPptxToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_PPTX_BENCH_FILE", "/tmp/quillmere-bench/big.pptx", "no deck: run bench/pptx_bench.sh",
                      [](std::string_view bytes) { return quillmere::parser::pptx::readPptx(bytes); });
}
BENCHMARK(BM_OpenPptxToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole-process form: what a one-shot converter would do.
int dump(const char* path) {
  auto bytes = quillmere::base::readFile(path);
  if (!bytes.ok()) return std::fprintf(stderr, "%s\n", bytes.error().c_str()), 1;
  auto r = quillmere::parser::pptx::readPptx(*bytes);
  if (!r.ok()) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  std::string json = quillmere::core::EncodeDocument(r->document);
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
