// Main-story text extraction from a large .doc with the .doc reader, and the
// whole open into model JSON. The file is made by bench/doc_bench.sh
// (LibreOffice from the large .docx of bench/docx_bench.sh), which also times
// antiword, catdoc and LibreOffice on it; run that script rather than this
// binary alone.
//   QM_DOC_BENCH_FILE=/path/big.doc build/bench/doc_bench
//   build/bench/doc_bench --extract /path/big.doc     (the text on stdout, as a process)
//   build/bench/doc_bench --open /path/big.doc        (the model JSON on stdout, as a process)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "open_bench.h"
#include "core/json.h"
#include "core/json_stream.h"
#include "parser/doc/container.h"
#include "parser/doc/doc_parser.h"
#include "parser/doc/fib.h"
#include "parser/doc/text.h"

namespace {

namespace doc = quillmere::parser::doc;

// Container, FIB, piece table, field filter: the main story as plain text.
bool extract(std::string_view bytes, std::string& text) {
  auto streams = doc::readStreams(bytes, /*withData=*/false);
  if (!streams.ok()) return false;
  doc::ByteView wd(streams->wordDocument), table(streams->table);
  text = doc::extractTextFIB(wd, table, doc::readFib(wd));
  return true;
}

std::string benchFile() {
  const char* path = std::getenv("QM_DOC_BENCH_FILE");
  return path ? path : "/tmp/quillmere-bench/big.doc";
}

void BM_DocMainStoryText(benchmark::State& state) {
  auto bytes = quillmere::base::readFile(benchFile());
  if (!bytes.ok()) {
    state.SkipWithError("no file: run bench/doc_bench.sh");
    return;
  }
  std::size_t chars = 0;
  for (auto _ : state) {
    std::string text;
    if (!extract(*bytes, text)) {
      state.SkipWithError("not a .doc");
      return;
    }
    chars = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
  state.counters["text_MB"] = static_cast<double>(chars) / 1e6;
}
BENCHMARK(BM_DocMainStoryText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DocOpenToJson(benchmark::State& state) {
  qmbench::openToJson(state, "QM_DOC_BENCH_FILE", "/tmp/quillmere-bench/big.doc", "no file: run bench/doc_bench.sh",
                      [](std::string_view bytes) { return doc::readDoc(bytes); });
}
BENCHMARK(BM_DocOpenToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--extract") == 0) {
    std::string_view bytes = qmbench::mapFile(argv[2]);
    std::string text;
    if (bytes.empty() || !extract(bytes, text)) return 1;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
    std::string_view bytes = qmbench::mapFile(argv[2]);
    if (bytes.empty()) return 1;
    // Written as it is made, as a one-shot converter (and the API) would: the
    // text is never held whole, nor the pictures' Base64.
    auto r = doc::writeDocJson(bytes, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    return r.ok() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
