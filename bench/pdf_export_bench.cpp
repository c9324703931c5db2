// PDF export of a large generated document (the text, a 60-row table, a
// 200-line code block and a 100-item list, repeated). With an argument
// `--write DIR` it also writes DIR/large.docx, DIR/large.pdf and the model as
// DIR/large.json for the
// side-by-side script bench/pdf_vs_libreoffice.sh.
#include <benchmark/benchmark.h>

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

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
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
