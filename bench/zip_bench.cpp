// Zip reading and writing on a package of 1 000 entries (about 2 KB of XML
// each, deflated), made by our writer.
#include <benchmark/benchmark.h>

#include <string>

#include "zip/zip.h"

namespace {

using quillmere::zip::Reader;
using quillmere::zip::Writer;

constexpr int kEntries = 1000;

// Entry names count from 1 while i counts from 0: i = 0 gives slide1.xml. BM_ZipReadAll builds the
// same names, so the two must change together.
Writer makeWriter() {
  Writer w;
  for (int i = 0; i < kEntries; ++i) {
    std::string xml = "<?xml version=\"1.0\"?><sld n=\"" + std::to_string(i) + "\">";
    while (xml.size() < 2000) xml += "<p><r><t>slide " + std::to_string(i) + " text run</t></r></p>";
    xml += "</sld>";
    (void)w.add("ppt/slides/slide" + std::to_string(i + 1) + ".xml", xml);
  }
  return w;
}

const std::string& package() {
  // The package is built once and shared by the reading benchmarks, which call this before their
  // timed loops.
  static const std::string bytes = makeWriter().finish().value();
  return bytes;
}

// Open and list: what every reader does first.
void BM_ZipOpenList(benchmark::State& state) {
  const std::string& bytes = package();
  for (auto _ : state) {
    auto r = Reader::open(bytes);
    if (!r.ok() || r->entries().size() != kEntries) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(r->entries().data());
  }
  state.counters["entries"] = kEntries;
}

// Open, then read every entry by name.
void BM_ZipReadAll(benchmark::State& state) {
  const std::string& bytes = package();
  // Grows over all iterations, so it is passed on as it is, without multiplying by the iteration
  // count.
  size_t total = 0;
  for (auto _ : state) {
    auto r = Reader::open(bytes);
    if (!r.ok()) state.SkipWithError("open failed");
    for (int i = 0; i < kEntries; ++i) {
      auto d = r->read("ppt/slides/slide" + std::to_string(i + 1) + ".xml");
      if (!d.ok()) state.SkipWithError("read failed");
      total += d->size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  state.counters["entries"] = kEntries;
}

void BM_ZipWrite(benchmark::State& state) {
  // The writer is filled outside the loop, so only finish() is timed and not the work of add().
  // finish() is called again and again on this one writer, so it must stay repeatable.
  Writer w = makeWriter();
  for (auto _ : state) {
    auto bytes = w.finish();
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["entries"] = kEntries;
}

BENCHMARK(BM_ZipOpenList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
