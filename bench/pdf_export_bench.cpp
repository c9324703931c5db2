// PDF export of a large generated document (the text, a 60-row table, a
// 200-line code block and a 100-item list, repeated). With an argument
// `--write DIR` it also writes DIR/large.docx, DIR/large.pdf and the model as
// DIR/large.json for the
// side-by-side script bench/pdf_vs_libreoffice.sh. With `--paragraph MB` it
// exports one paragraph of MB megabytes and prints the peak memory it took
// (for bench/pdf_paragraph_memory.sh, one process per size);
// `--paragraph-body MB` prints that paragraph's request body.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "core/json.h"
#include "renderer/render.h"

namespace {

std::string largeJson() {
  std::string b = R"({"meta":{"title":"Large"},"blocks":[)";
  bool first = true;
  auto add = [&](const std::string& s) {
    b += (first ? "" : ",") + s;
    first = false;
  };
  for (int part = 0; part < 10; ++part) {
    add(R"({"level":1,"inline":[{"content":"Section )" + std::to_string(part + 1) + R"( 第一章"}]})");
    for (int p = 0; p < 40; ++p)
      add(R"({"inline":[{"content":"The quick brown fox jumps over the lazy dog, again and again, paragraph )" +
          std::to_string(p) + R"(. 中文段落与 English 混排，测试换行与字宽。"}]})");
    std::string rows;
    for (int r = 0; r < 60; ++r)
      rows += std::string(r ? "," : "") + R"([{"inline":[{"content":"row )" + std::to_string(r) +
              R"("}]},{"inline":[{"content":"value"}]},{"inline":[{"content":"数据"}]}])";
    add(R"({"rows":[)" + rows + "]}");
    std::string code;
    for (int l = 0; l < 200; ++l) code += "let x" + std::to_string(l) + " = compute(" + std::to_string(l) + ");\\n";
    add(R"({"code":")" + code + R"("})");
    std::string items;
    for (int i = 0; i < 100; ++i)
      items += std::string(i ? "," : "") + R"([{"inline":[{"content":"list item )" + std::to_string(i) + R"("}]}])";
    add(R"({"items":[)" + items + R"(],"ordered":true})");
  }
  return b + R"(],"pageNumber":{"enabled":true,"format":"{n} / {total}"}})";
}

const quillmere::core::Document& largeDoc() {
  static quillmere::core::Document doc = quillmere::core::DecodeDocument(largeJson()).value();
  return doc;
}

void BM_ExportLargePdf(benchmark::State& state) {
  const auto& doc = largeDoc();
  std::size_t bytes = 0;
  // The process's font book is built by its first export: not timed here.
  (void)quillmere::renderer::RenderToBytes(doc, "pdf");
  for (auto _ : state) {
    auto r = quillmere::renderer::RenderToBytes(doc, "pdf");
    if (!r.ok()) state.SkipWithError(r.error().c_str());
    bytes = r.ok() ? r->bytes.size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportLargePdf)->Unit(benchmark::kMillisecond);

// One short paragraph of Chinese and Latin text: what every export pays
// whatever its length (font subsets, the PDF file's set-up).
void BM_ExportOnePagePdf(benchmark::State& state) {
  static const quillmere::core::Document doc =
      quillmere::core::DecodeDocument(
          R"({"meta":{"title":"One"},"blocks":[{"inline":[{"content":"One page 一页中文 and some text."}]}]})")
          .value();
  (void)quillmere::renderer::RenderToBytes(doc, "pdf");  // the font book, built once per process
  for (auto _ : state) {
    auto r = quillmere::renderer::RenderToBytes(doc, "pdf");
    if (!r.ok()) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ExportOnePagePdf)->Unit(benchmark::kMillisecond);

// VmRSS or VmHWM of this process, in bytes.
long long resident(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kb = std::atoll(line + n);
  std::fclose(f);
  return kb * 1024;
}

// One paragraph of `mb` megabytes of words (a Chinese phrase in every
// sentence) as a request body.
std::string paragraphJson(double mb) {
  const std::string sentence = "The quick brown fox jumps over the lazy dog, 中文混排, again and again. ";
  const std::size_t target = static_cast<std::size_t>(mb * 1e6);
  std::string json = R"({"meta":{"title":"Long"},"blocks":[{"inline":[{"content":")";
  json.reserve(target + 100);
  while (json.size() < target) json += sentence;
  json += R"("}]}]})";
  return json;
}

// The paragraph decoded and exported; prints the input size, the peak rise
// of resident memory over decoding and export, and the ratio.
int paragraphMemory(double mb) {
  const std::string json = paragraphJson(mb);
  // The font book is the process's, built once, and cairo's copy of a face
  // is made per file whatever its length: a first, small export pays them.
  (void)quillmere::renderer::RenderToBytes(
      quillmere::core::DecodeDocument(R"({"blocks":[{"inline":[{"content":"warm 中文"}]}]})").value(), "pdf");
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  const long long before = resident("VmRSS:");
  std::size_t pdfBytes = 0;
  {
    auto doc = quillmere::core::DecodeDocument(json);
    if (!doc.ok()) return 1;
    auto r = quillmere::renderer::RenderToBytes(doc.value(), "pdf");
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    pdfBytes = r->bytes.size();
  }
  const long long peak = resident("VmHWM:") - before;
  std::printf("input %.1f MB  pdf %.1f MB  peak rise %.0f MB  peak / input %.1f\n", json.size() / 1e6,
              pdfBytes / 1e6, peak / 1e6, static_cast<double>(peak) / static_cast<double>(json.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--paragraph") == 0) return paragraphMemory(std::atof(argv[i + 1]));
    if (std::strcmp(argv[i], "--paragraph-body") == 0) {
      const std::string json = paragraphJson(std::atof(argv[i + 1]));
      return std::fwrite(json.data(), 1, json.size(), stdout) == json.size() ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--write") == 0) {
      const std::string dir = argv[i + 1];
      for (const char* f : {"docx", "pdf"}) {
        auto r = quillmere::renderer::RenderToBytes(largeDoc(), f);
        if (!r.ok() || !quillmere::base::writeFile(dir + "/large." + f, r->bytes).ok()) return 1;
      }
      // The model as a request body, for the API call timed end to end.
      if (!quillmere::base::writeFile(dir + "/large.json", quillmere::core::EncodeDocument(largeDoc())).ok()) return 1;
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
