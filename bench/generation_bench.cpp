// The generation routes' own work on large requests: JSON text in, package
// bytes out (decode, build, zip), as /api/lib/doc/create does it.
//   build/bench/generation_bench                     Google Benchmark run
//   build/bench/generation_bench --emit-doc PATH [SECTIONS]  the ≈300-page DocSpec
//                                                    (200 sections; 2 pages each)
//   build/bench/generation_bench --emit-xls PATH     the 50 000 x 10 XlsSpec
//   build/bench/generation_bench --emit-pdf PATH     the ≈300-page PdfSpec
// bench/generation_vs_python.sh runs them beside python-docx, openpyxl and
// reportlab.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "builders/xlsbuilder/workbook.h"
#include "officelib/records.h"
#include "officelib/routes.h"

namespace {

using nlohmann::ordered_json;
using namespace quillmere;

// sentence() takes its index modulo 16, so the array must keep at least that many entries; words
// past the sixteenth would not be picked.
const char* kWords[] = {"quarterly", "revenue", "grew", "across", "all", "regions", "while", "costs",
                        "stayed", "flat", "and", "the", "team", "shipped", "three", "releases"};

std::string sentence(int seed, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += ' ';
    // A step of 3 shares no factor with 16, so sixteen words in a row are all different. Seed 1
    // starts at 7, 10, 13: "costs and shipped". Seeds 16 apart give the same text. The seed must
    // not be negative, or the index would be too.
    s += kWords[(seed * 7 + i * 3) % 16];
  }
  // The trailing space separates this sentence from the next when runs or sentences are joined.
  return s + ". ";
}

// About 300 pages when laid out (A4, default margins): per section a
// level-1 heading, two level-2 headings, twelve paragraphs of four runs, a
// bulleted and a numbered list and a 6 x 4 table.
std::string docSpecJSON(int sections = 200) {
  ordered_json elements = ordered_json::array();
  for (int s = 0; s < sections; ++s) {
    elements.push_back({{"type", "heading"}, {"level", 1}, {"text", "Chapter " + std::to_string(s + 1)}});
    for (int h = 0; h < 2; ++h) {
      elements.push_back({{"type", "heading"}, {"level", 2}, {"text", "Part " + std::to_string(h + 1)}});
      for (int p = 0; p < 6; ++p) {
        ordered_json runs = ordered_json::array();
        for (int r = 0; r < 4; ++r) {
          // The seed is the sum of the three counters, so a run repeats the text of the following
          // run in the paragraph before. The output stays the same from one call to the next
          // without a random generator.
          ordered_json run = {{"text", sentence(s + p + r, 14)}};
          // The keys are set only where they are true, so the first and last run carry neither and
          // use the decoder's defaults.
          if (r == 1) run["bold"] = true;
          if (r == 2) run["italic"] = true;
          runs.push_back(run);
        }
        elements.push_back({{"type", "paragraph"}, {"runs", runs}, {"spaceAfter", 6}, {"firstLineIndent", 2}});
      }
    }
    // No "ordered" key here: the bulleted list relies on the default, while the next one sets it.
    elements.push_back({{"type", "list"}, {"items", {"first point", "second point", "third point"}}});
    elements.push_back({{"type", "list"}, {"ordered", true}, {"items", {"step one", "step two", "step three"}}});
    ordered_json rows = ordered_json::array();
    // A braced list of plain strings becomes one JSON array, so this adds a single row of four
    // cells.
    rows.push_back({"Region", "Q1", "Q2", "Q3"});
    for (int r = 0; r < 5; ++r)
      rows.push_back({"R" + std::to_string(r), std::to_string(r * 10), std::to_string(r * 11), std::to_string(r * 12)});
    elements.push_back({{"type", "table"}, {"rows", rows}});
  }
  // ordered_json writes keys in the order they were inserted, so the text comes out in the order
  // given here.
  ordered_json spec = {{"title", "Large report"}, {"author", "Bench"}, {"pageNum", true}, {"elements", elements}};
  return spec.dump();
}

std::string xlsSpecJSON(int rows = 50000, int cols = 10) {
  ordered_json headers = ordered_json::array();
  for (int c = 0; c < cols; ++c) headers.push_back("Column " + std::to_string(c + 1));
  ordered_json data = ordered_json::array();
  for (int r = 0; r < rows; ++r) {
    ordered_json row = ordered_json::array();
    // Even columns hold text and odd ones hold digits, but both are JSON strings. In row 3 column
    // 0 is "text 3" and column 1 is "31" (3 x 10 + 1).
    for (int c = 0; c < cols; ++c) row.push_back(c % 2 ? std::to_string(r * cols + c) : "text " + std::to_string(r));
    // Moved, so the ten cells of each of the 50000 rows are not copied again.
    data.push_back(std::move(row));
  }
  ordered_json sheet = {{"name", "Data"}, {"headers", headers}, {"rows", data}, {"colWidths", {{"A", 15}}},
                        {"freeze", "A2"}};
  return ordered_json{{"sheets", {sheet}}}.dump();
}

// About 300 A4 pages: per section a level-1 heading, a level-2 heading, six
// paragraphs, a bulleted and a numbered list, a 6 x 4 table and a 12-line
// code block.
std::string pdfSpecJSON(int sections = 170) {
  ordered_json elements = ordered_json::array();
  for (int s = 0; s < sections; ++s) {
    elements.push_back({{"type", "heading"}, {"level", 1}, {"text", "Chapter " + std::to_string(s + 1)}});
    elements.push_back({{"type", "heading"}, {"level", 2}, {"text", "Findings"}});
    for (int p = 0; p < 6; ++p) {
      std::string text;
      // Five sentences of 14 words make a paragraph of 70 words in one string, unlike the separate
      // runs of the document spec.
      for (int k = 0; k < 5; ++k) text += sentence(s + p + k, 14);
      elements.push_back({{"type", "paragraph"}, {"text", text}});
    }
    elements.push_back({{"type", "list"}, {"items", {"first point", "second point", "third point"}}});
    elements.push_back({{"type", "list"}, {"ordered", true}, {"items", {"step one", "step two", "step three"}}});
    ordered_json rows = ordered_json::array();
    rows.push_back({"Region", "Q1", "Q2", "Q3"});
    for (int r = 0; r < 5; ++r)
      rows.push_back({"R" + std::to_string(r), std::to_string(r * 10), std::to_string(r * 11), std::to_string(r * 12)});
    elements.push_back({{"type", "table"}, {"rows", rows}});
    std::string code;
    // Lines run from "total_0 = sum(values[0])" to "total_11 = sum(values[11])", each ending in a
    // newline.
    for (int l = 0; l < 12; ++l) code += "total_" + std::to_string(l) + " = sum(values[" + std::to_string(l) + "])\n";
    elements.push_back({{"type", "code"}, {"language", "python"}, {"code", code}});
  }
  ordered_json spec = {{"title", "Large report"}, {"author", "Bench"}, {"pageNum", true}, {"elements", elements}};
  return spec.dump();
}

void BM_DocCreate(benchmark::State& state) {
  // The request text is made once, before the loop, so only decoding and building are timed.
  const std::string body = docSpecJSON();
  size_t size = 0;
  for (auto _ : state) {
    auto spec = officelib::Decode<officelib::DocSpec>(body);
    auto bytes = officelib::buildDocument(*spec).Bytes();
    size = bytes->size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["package_bytes"] = static_cast<double>(size);
  // Counts the JSON read and not the package written, so the rate is request bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DocCreate)->Unit(benchmark::kMillisecond);

void BM_PdfCreate(benchmark::State& state) {
  const std::string body = pdfSpecJSON();
  size_t size = 0;
  for (auto _ : state) {
    auto spec = officelib::Decode<officelib::PdfSpec>(body);
    auto bytes = officelib::buildPdf(*spec).Bytes();
    size = bytes->size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["pdf_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PdfCreate)->Unit(benchmark::kMillisecond);

// The layout alone, without writing the PDF.
void BM_PdfLayout(benchmark::State& state) {
  // Uses the same request as BM_PdfCreate and decodes it inside the loop as well, so the gap
  // between the two results is roughly the cost of what Bytes() does beyond the layout.
  const std::string body = pdfSpecJSON();
  for (auto _ : state) {
    auto spec = officelib::Decode<officelib::PdfSpec>(body);
    auto layout = officelib::buildPdf(*spec).Lay();
    benchmark::DoNotOptimize(layout->pages.pageCount());
  }
}
BENCHMARK(BM_PdfLayout)->Unit(benchmark::kMillisecond);

// The part of the workbook route that exists so far: decoding and checking.
void BM_XlsDecodeAndCheck(benchmark::State& state) {
  const std::string body = xlsSpecJSON();
  for (auto _ : state) {
    auto spec = officelib::Decode<officelib::XlsSpec>(body);
    // The result is passed on only so that the compiler cannot drop the check.
    benchmark::DoNotOptimize(officelib::xlsSpecProblem(*spec));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_XlsDecodeAndCheck)->Unit(benchmark::kMillisecond);

// The workbook route's work in process: decode, check, fill the workbook and
// build the package.
void BM_XlsCreate(benchmark::State& state) {
  const std::string body = xlsSpecJSON();
  size_t size = 0;
  for (auto _ : state) {
    auto spec = officelib::Decode<officelib::XlsSpec>(body);
    // A result that tests true means the request has a problem. The check comes before the
    // workbook is made, so a refused request is not filled in.
    if (officelib::xlsSpecProblem(*spec)) {
      state.SkipWithError("the workbook refuses the request");
      return;
    }
    // Each iteration fills a workbook of its own, so no cells are left over from the one before.
    auto wb = builders::xlsbuilder::Workbook::New();
    officelib::fillWorkbook(*wb, *spec);
    auto bytes = wb->Bytes();
    // A failed build is reported as 0 bytes, so xlsx_bytes shows it.
    size = bytes.ok() ? bytes->size() : 0;
    benchmark::DoNotOptimize(size);
  }
  state.counters["xlsx_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_XlsCreate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The argument count is tested first, so argv[1] is read only when it exists.
  const bool emitDoc = argc >= 3 && std::strcmp(argv[1], "--emit-doc") == 0;
  // Only --emit-doc takes a fourth argument. Any other combination falls through to the benchmark
  // run below.
  if ((argc == 3 || (argc == 4 && emitDoc)) &&
      (emitDoc || std::strcmp(argv[1], "--emit-xls") == 0 || std::strcmp(argv[1], "--emit-pdf") == 0)) {
    // The count affects only the document spec; the workbook and PDF specs use their own default
    // sizes.
    int sections = argc == 4 ? std::atoi(argv[3]) : 200;
    // atoi returns 0 for text that is not a number, so "abc", 0 and negative counts all become one
    // section.
    if (sections < 1) sections = 1;
    std::string text = emitDoc                                   ? docSpecJSON(sections)
                       : std::strcmp(argv[1], "--emit-xls") == 0 ? xlsSpecJSON()
                                                                 : pdfSpecJSON();
    // The spec goes to the named file and only errors go to stderr. The exit code tells a calling
    // script whether the file was written.
    auto st = base::writeFile(argv[2], text);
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
