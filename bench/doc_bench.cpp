// Main-story text extraction from a large .doc with the .doc reader, and the
// whole open into model JSON. The file is made by bench/doc_bench.sh
// (LibreOffice from the large .docx of bench/docx_bench.sh), which also times
// catdoc on it; run that script rather than this binary alone.
//   QM_DOC_BENCH_FILE=/path/big.doc build/bench/doc_bench
//   build/bench/doc_bench --extract /path/big.doc     (the text on stdout, as a process)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "core/json.h"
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
  auto bytes = quillmere::base::readFile(benchFile());
  if (!bytes.ok()) {
    state.SkipWithError("no file: run bench/doc_bench.sh");
    return;
  }
  for (auto _ : state) {
    auto r = doc::readDoc(*bytes);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(quillmere::core::EncodeDocument(r->document));
  }
}
BENCHMARK(BM_DocOpenToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--extract") == 0) {
    // As a process, the file is mapped rather than copied.
    int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) return 1;
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return 1;
    std::string text;
    if (!extract(std::string_view(static_cast<const char*>(map), static_cast<std::size_t>(st.st_size)), text)) return 1;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
