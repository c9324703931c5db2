// The deck route's own work on a large request: JSON text in, .pptx bytes out
// (decode, build, zip), as /api/lib/ppt/create does it.
//   build/bench/deck_bench                      Google Benchmark run
//   build/bench/deck_bench --emit-ppt PATH      the 200-slide PptSpec
// bench/deck_vs_pptxgenjs.sh runs it beside pptxgenjs building the same deck.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "officelib/records.h"
#include "officelib/routes.h"

namespace {

using nlohmann::ordered_json;
using namespace quillmere;

const char* kThemes[] = {"aurora", "midnight", "ocean", "sunset", "minimal"};

// 200 slides, five kinds in turn: a title slide, bullets with notes, two
// cards, three KPI cards with a pill, a code block with a free text and a
// shape. Every slide names a theme and carries notes.
std::string pptSpecJSON(int slides = 200) {
  ordered_json list = ordered_json::array();
  for (int i = 0; i < slides; ++i) {
    std::string n = std::to_string(i + 1);
    ordered_json s = {{"layout", i % 5 == 0 ? "title" : "content"}, {"theme", kThemes[i % 5]},
                      {"title", "Section " + n}, {"notes", "Speaker notes for slide " + n + "\nSecond line"},
                      {"transition", i % 2 ? "fade" : "push"}};
    switch (i % 5) {
      case 0:
        s["subtitle"] = "Quarterly review, part " + n;
        break;
      case 1:
        s["bullets"] = {"Revenue grew across all regions", "Costs stayed flat", "Three releases shipped",
                        "Hiring on plan", "Next steps agreed"};
        break;
      case 2:
        s["cards"] = ordered_json::array();
        for (int c = 0; c < 2; ++c)
          s["cards"].push_back({{"x", 914400 + c * 5300000}, {"y", 1800000}, {"w", 5000000}, {"h", 2600000},
                                {"fill", "1A2540"}, {"stroke", "334155"}, {"shadow", true}, {"glass", c == 1},
                                {"glassAlpha", 40}, {"title", "Card " + std::to_string(c + 1)},
                                {"body", "Details of the work stream and its owner"}, {"accent", "22D3EE"}});
        break;
      case 3:
        s["kpiCards"] = ordered_json::array();
        for (int c = 0; c < 3; ++c)
          s["kpiCards"].push_back({{"x", 914400 + c * 3500000}, {"y", 1800000}, {"w", 3200000}, {"h", 1800000},
                                   {"value", std::to_string(90 + c) + "%"}, {"label", "Metric " + std::to_string(c + 1)},
                                   {"valueColor", "22D3EE"}, {"accentColor", "6366F1"}});
        s["pills"] = {{{"x", 914400}, {"y", 4000000}, {"w", 1500000}, {"h", 380000}, {"text", "ON TRACK"},
                       {"color", "10B981"}}};
        break;
      default:
        s["codeBlocks"] = {{{"x", 914400}, {"y", 1600000}, {"w", 7000000}, {"h", 2600000},
                            {"lines", {"def depth(site):", "    d = survey(site)", "    return d.mean()", "",
                                       "print(depth(\"north\"))"}},
                            {"fontSize", 14}, {"bgColor", "0B1120"}}};
        s["texts"] = {{{"x", 8200000}, {"y", 1600000}, {"w", 3000000}, {"h", 600000}, {"text", "Runs nightly"},
                       {"fontSize", 18}, {"fontColor", "F8FAFC"}, {"align", "l"}}};
        s["shapes"] = {{{"type", "roundRect"}, {"x", 8200000}, {"y", 2400000}, {"w", 3000000}, {"h", 1200000},
                        {"fill", "6366F1"}, {"text", "Owner: Ops"}, {"cornerRadius", 80000}, {"shadow", true}}};
    }
    list.push_back(std::move(s));
  }
  return ordered_json{{"title", "Large deck"}, {"author", "Bench"}, {"theme", "aurora"}, {"slides", list}}.dump();
}

void BM_PptCreate(benchmark::State& state) {
  const std::string body = pptSpecJSON();
  size_t size = 0;
  for (auto _ : state) {
    auto spec = officelib::Decode<officelib::PptSpec>(body);
    auto bytes = officelib::buildDeck(std::move(*spec)).Bytes();
    size = bytes->size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["package_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PptCreate)->Unit(benchmark::kMillisecond);

// Decks of 1 000, 10 000 and 100 000 plain slides (a title, two bullets):
// the time per slide should stay flat as the count grows.
std::string plainDeckJSON(int slides) {
  ordered_json list = ordered_json::array();
  for (int i = 0; i < slides; ++i)
    list.push_back({{"title", "Slide " + std::to_string(i + 1)}, {"bullets", {"First point", "Second point"}}});
  return ordered_json{{"title", "Long deck"}, {"slides", list}}.dump();
}

void BM_PptCreateSlides(benchmark::State& state) {
  const std::string body = plainDeckJSON(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto spec = officelib::Decode<officelib::PptSpec>(body);
    auto bytes = officelib::buildDeck(std::move(*spec)).Bytes();
    benchmark::DoNotOptimize(bytes->size());
  }
  // Seconds per slide (printed with an SI prefix: 40u is 40 µs).
  state.counters["per_slide"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_PptCreateSlides)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--emit-ppt") == 0) {
    auto st = base::writeFile(argv[2], pptSpecJSON());
    if (!st.ok()) {
      std::cerr << st.error() << "\n";
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
