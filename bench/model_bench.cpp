// Decode and encode of the document model's JSON on a generated document of
// 20 000 paragraphs with a table every 50 paragraphs, beside a plain
// nlohmann::json parse / dump of the same text as the reference point.
#include <benchmark/benchmark.h>

#include <string>

#include "core/json.h"

namespace qc = quillmere::core;

namespace {

// Builds the same document on each call: nothing random goes in, so figures from separate runs are
// comparable.
qc::Document makeDocument() {
  qc::Document doc;
  doc.meta.title = "Benchmark";
  doc.blocks.markFilled();
  for (int i = 0; i < 20000; ++i) {
    qc::Paragraph p;
    p.inlines.push_back(qc::Text{.content = "Paragraph " + std::to_string(i) + " with some ordinary text, "});
    p.inlines.push_back(qc::Text{.content = "bold part", .bold = true, .fontSize = 10.5});
    p.inlines.push_back(qc::Text{.content = " and 中文 text with \"quotes\".", .color = "#336699"});
    // True for i = 0, 7, 14 up to 19999, so 2858 paragraphs carry properties, with integer, string
    // and fractional values mixed.
    if (i % 7 == 0) p.props = {{"spaceAfter", 6}, {"lineHeight", "1.5"}, {"indentLeft", 2.5}};
    doc.blocks.push_back(std::move(p));
    // First true at i = 49, after the fiftieth paragraph, and last at 19999: 400 tables, 20400
    // blocks in all.
    if (i % 50 == 49) {
      qc::Table t;
      // One entry for each of the four cells that a row gets below.
      t.width = {1, 2, 1, 1.5};
      for (int r = 0; r < 5; ++r) {
        qc::List<qc::TableCell> row;
        for (int c = 0; c < 4; ++c) {
          qc::TableCell cell;
          cell.inlines.push_back(qc::Text{.content = "R" + std::to_string(r) + "C" + std::to_string(c)});
          cell.isHeader = r == 0;
          row.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
      }
      doc.blocks.push_back(std::move(t));
    }
  }
  return doc;
}

const std::string& documentJson() {
  // Built on the first call and then shared; callers fetch it before their timed loop, so
  // generating the document is not measured.
  static const std::string text = qc::EncodeDocument(makeDocument());
  return text;
}

void BM_Decode(benchmark::State& state) {
  const std::string& text = documentJson();
  for (auto _ : state) {
    // The result dies at the end of each pass, so freeing it is part of the time.
    auto d = qc::DecodeDocument(text);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Encode(benchmark::State& state) {
  auto doc = qc::DecodeDocument(documentJson());
  for (auto _ : state) {
    std::string out = qc::EncodeDocument(*doc);
    benchmark::DoNotOptimize(out);
  }
  // Counts the source text rather than `out`, giving both encoders the same byte base.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentJson().size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = documentJson();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  auto j = nlohmann::json::parse(documentJson());
  for (auto _ : state) {
    // Compact output, with non-ASCII text left as UTF-8; invalid UTF-8 would be replaced instead
    // of throwing.
    std::string out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentJson().size()));
}

}  // namespace

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

namespace {
// Times ParseJson alone on the text BM_Decode reads, so the two can be compared.
void BM_ParseOnly(benchmark::State& state) {
  const std::string& text = documentJson();
  for (auto _ : state) {
    auto j = qc::ParseJson(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
}  // namespace
// Registration runs during static initialisation, before main, so it works even below
// BENCHMARK_MAIN.
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
