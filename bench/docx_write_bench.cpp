// .docx writer throughput on a large generated document.
//   build/bench/docx_write_bench                 Google Benchmark run
//   build/bench/docx_write_bench --write PATH    writes the document's .docx
//                                                (bench/docx_write_vs_soffice.sh)
//   build/bench/docx_write_bench --model PATH    writes the document's model JSON
//                                                (the body of /api/doc/save)
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>

#include "base/files.h"
#include "core/json.h"
#include "renderer/docx/writer.h"

namespace {

using namespace quillmere;

core::Inline text(std::string s, bool bold = false) {
  core::Text t;
  t.content = std::move(s);
  t.bold = bold;
  return core::Inline{t};
}

// About 1,000 pages: sections of headings, formatted paragraphs, lists,
// tables, code, formulas and footnotes.
core::Document makeLargeDocument(int sections) {
  core::Document doc;
  doc.meta.title = "Large generated document";
  // The setting has to be given a value before its fields can be set through the arrow; the header
  // below works the same way.
  doc.pageNumber = core::PageNumberConfig{};
  doc.pageNumber->enabled = true;
  doc.header = core::HeaderFooter{};
  doc.header->text = "Header";
  // Footnote numbers run on through the whole document, one per section, so 300 sections use 1 to
  // 300.
  std::int64_t note = 1;
  for (int s = 0; s < sections; ++s) {
    core::Heading h;
    // Levels go 1, 2, 3 and round again, so section 3 is back at level 1.
    h.level = 1 + s % 3;
    h.inlines.push_back(text("Section " + std::to_string(s)));
    doc.blocks.push_back(core::Block{h});
    for (int p = 0; p < 8; ++p) {
      core::Paragraph para;
      para.props = core::Json{{"spaceAfter", 6}, {"firstLine", 2}, {"lineHeight", "1.5"}};
      for (int r = 0; r < 6; ++r) {
        // The ampersand and angle brackets make the writer escape XML in each of these runs, 48
        // per section. Only the third run of a paragraph is bold.
        para.inlines.push_back(text("The quick brown fox jumps over the lazy dog & friends <" + std::to_string(r) + ">. ", r == 2));
      }
      if (p == 3) {
        core::FootnoteRef f;
        f.num = note++;
        f.content = "A note on section " + std::to_string(s);
        para.inlines.push_back(core::Inline{f});
      }
      doc.blocks.push_back(core::Block{para});
    }
    core::BulletList list;
    // Even sections get an ordered list and odd ones a bulleted list, so both kinds occur
    // throughout.
    list.ordered = s % 2 == 0;
    for (int i = 0; i < 4; ++i) {
      core::Paragraph item;
      item.inlines.push_back(text("List item " + std::to_string(i)));
      // An item is itself a list of blocks, here holding a single paragraph.
      list.items.push_back(core::List<core::Block>{core::Block{item}});
    }
    doc.blocks.push_back(core::Block{list});
    core::Table t;
    for (int r = 0; r < 5; ++r) {
      core::List<core::TableCell> row;
      for (int c = 0; c < 4; ++c) {
        core::TableCell cell;
        cell.inlines.push_back(text("r" + std::to_string(r) + "c" + std::to_string(c)));
        cell.isHeader = r == 0;
        row.push_back(cell);
      }
      t.rows.push_back(row);
    }
    doc.blocks.push_back(core::Block{t});
    core::CodeBlock code;
    code.code = "int main() {\n  return 0;\n}\n";
    doc.blocks.push_back(core::Block{code});
    core::Math m;
    // Each doubled backslash is one in the formula, which reads \sum and \frac.
    m.formula = "\\sum_{i=1}^{n} x_i^2 = \\frac{a}{b}";
    doc.blocks.push_back(core::Block{m});
  }
  return doc;
}

const core::Document& largeDocument() {
  // Each section adds 13 blocks (a heading, eight paragraphs, a list, a table, a code block and a
  // formula), so 300 sections make 3900. The document is built once and shared by the benchmark
  // and both command-line modes.
  static const core::Document doc = makeLargeDocument(300);
  return doc;
}

void BM_RenderDocx(benchmark::State& state) {
  // Fetched before the loop, so that building the model is not timed as rendering.
  const auto& doc = largeDocument();
  size_t bytes = 0;
  for (auto _ : state) {
    auto out = renderer::docx::Renderer{}.Render(doc);
    // A failed render shows up as a package_bytes of 0.
    bytes = out.ok() ? out.value().size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["package_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderDocx)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    auto out = renderer::docx::Renderer{}.Render(largeDocument());
    // The result's value is read only after ok() has passed, because the test on the left stops
    // the evaluation.
    if (!out.ok() || !base::writeFile(argv[2], out.value()).ok()) {
      std::cerr << "write failed\n";
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--model") == 0) {
    // Encodes the same document that --write renders, so the two outputs have the same content.
    if (!base::writeFile(argv[2], core::EncodeDocument(largeDocument())).ok()) {
      std::cerr << "write failed\n";
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
