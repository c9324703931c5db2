// Saving a large deck with the presentation writer. bench/pptx_write_bench.sh
// makes the deck (LibreOffice), turns it into the save request the page would
// send and times LibreOffice writing the same deck; run that script.
//   build/bench/pptx_write_bench --request big.pptx > request.json   (the save form)
//   build/bench/pptx_write_bench --save request.json out.pptx         (one whole save)
//   QM_PPTX_WRITE_REQUEST=request.json build/bench/pptx_write_bench   (in-process figure)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "core/json.h"
#include "parser/pptx/reader.h"
#include "renderer/pptx/writer.h"

namespace {

// The slides as the page sends them after opening the deck.
int request(const char* path) {
  auto bytes = quillmere::base::readFile(path);
  if (!bytes.ok()) return std::fprintf(stderr, "%s\n", bytes.error().c_str()), 1;
  auto r = quillmere::parser::pptx::readPptx(*bytes);
  if (!r.ok()) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  auto doc = nlohmann::json::parse(quillmere::core::EncodeDocument(r->document));
  nlohmann::json slides = nlohmann::json::array();
  for (auto& b : doc["blocks"]) {
    if (b.value("kind", "") != "slide") continue;
    auto& s = b["data"];
    if (s["shapes"].is_array())
      for (auto& shape : s["shapes"])
        if (shape.contains("geom")) shape["type"] = shape["geom"];
    nlohmann::json master = nlohmann::json::array();
    if (slides.empty() && s["masterShapes"].is_array())
      for (const auto& m : s["masterShapes"])
        if (!m.contains("ph")) master.push_back(m);
    s["masterShapes"] = master;
    slides.push_back(s);
  }
  if (slides.empty()) return std::fprintf(stderr, "no slides\n"), 1;
  nlohmann::json req = {{"pageW", slides[0]["pageW"]}, {"pageH", slides[0]["pageH"]}, {"slides", slides}};
  std::string text = req.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int save(const char* requestPath, const char* out) {
  auto text = quillmere::base::readFile(requestPath);
  if (!text.ok()) return std::fprintf(stderr, "%s\n", text.error().c_str()), 1;
  auto st = quillmere::renderer::pptx::WritePPTX(out, *text);
  if (!st.ok()) return std::fprintf(stderr, "%s\n", st.error().c_str()), 1;
  return 0;
}

void BM_WritePptx(benchmark::State& state) {
  const char* path = std::getenv("QM_PPTX_WRITE_REQUEST");
  auto text = quillmere::base::readFile(path ? path : "/tmp/quillmere-bench/big-request.json");
  if (!text.ok()) {
    state.SkipWithError("no request: run bench/pptx_write_bench.sh");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    auto pkg = quillmere::renderer::pptx::RenderPPTX(*text);
    if (!pkg.ok()) {
      state.SkipWithError(pkg.error().c_str());
      return;
    }
    bytes = pkg->size();
    benchmark::DoNotOptimize(pkg);
  }
  state.counters["package_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WritePptx)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--request") == 0) return request(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--save") == 0) return save(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
