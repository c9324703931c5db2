// The XML tokenizer against libxml2's xmlTextReader on the same generated
// word-processing part (about 64 MB). Both walk every node and touch every
// name, attribute value and text. Prints the speed ratio at the end.
// For the whole-process comparison (bench/xml_vs_libxml2.sh):
//   xml_bench --emit FILE    writes the part to FILE
//   xml_bench --walk FILE    one process: read FILE, walk it with the tokenizer
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/files.h"
#include "xml/tokenizer.h"

namespace {

using quillmere::xml::Token;
using quillmere::xml::TokenKind;
using quillmere::xml::Tokenizer;

// A document.xml shaped like a real one: namespaces on the root, paragraphs
// with properties, runs with formatting, text with entities and spaces.
const std::string& documentXml() {
  // Built once, on the first call, and kept for the life of the process, so both benchmarks walk
  // the very same bytes and later calls cost nothing.
  static const std::string doc = [] {
    std::string s;
    // The reserve of 70 MiB lies above the loop's limit of 64 MiB plus one last paragraph and the
    // closing tags, so the string never has to move while it grows.
    s.reserve(70u << 20);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"w14\"><w:body>";
    const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                           "sed",   "do",    "eiusmod", "tempor", "incididunt", "ut", "labore", "et"};
    unsigned n = 0;
    // The size is tested before each paragraph, so the text passes 64 MiB (67,108,864 bytes) by
    // less than one paragraph, then gets the closing tags. main divides by 1e6 and so prints about
    // 67.1 MB.
    while (s.size() < (64u << 20)) {
      ++n;
      s += "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\" w14:paraId=\"1A2B3C4D\"><w:pPr>"
           "<w:pStyle w:val=\"Heading";
      s += std::to_string(n % 3 + 1);
      s += "\"/><w:spacing w:before=\"120\" w:after=\"240\" w:line=\"276\" w:lineRule=\"auto\"/>"
           "<w:jc w:val=\"both\"/></w:pPr>";
      for (int r = 0; r < 4; ++r) {
        s += "<w:r w:rsidRPr=\"00F1E2D3\"><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>";
        // Bold falls on every second run, so two of a paragraph's four: for n = 1 those are r = 0
        // and r = 2.
        if ((n + r) % 2) s += "<w:b/><w:bCs/>";
        s += "<w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">";
        for (int w = 0; w < 8; ++w) {
          // The remainder keeps the index within the 16 words. For n = 1 and r = 0 it runs from 7
          // to 14, "elit" to "labore"; other paragraphs and runs start elsewhere in the list.
          s += words[(n * 7 + r * 3 + w) % 16];
          s += ' ';
        }
        // Four consecutive sums hold a multiple of 5 unless n % 5 is 1, so four paragraphs in five
        // have one run with references to decode. For n = 2 it is r = 3.
        if ((n + r) % 5 == 0) s += "&amp; &lt;tag&gt; caf&#233; ";
        s += "</w:t></w:r>";
      }
      if (n % 10 == 0) s += "<w:bookmarkStart w:id=\"1\" w:name=\"_Toc\"/><w:bookmarkEnd w:id=\"1\"/>";
      s += "</w:p>";
    }
    s += "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr></w:body></w:document>";
    return s;
  }();
  return doc;
}

// Every name, attribute and text the tokenizer gives; false when it fails.
bool walkOurs(std::string_view doc, size_t& sink) {
  Tokenizer tz(doc);
  Token t;
  // next() returning false ends the loop both at the end of the document and on an error; only the
  // kind left in the token tells them apart, which is why it is tested after the loop.
  while (tz.next(t)) {
    sink += t.local.size() + t.text.size();
    for (const auto& a : t.attrs) sink += a.local.size() + a.value.size();
  }
  return t.kind == TokenKind::End;
}

// A stopwatch beside the library's own. It adds up every pass, including those the library makes
// while it searches for an iteration count, and main takes the speed ratio from the averages.
struct Timing {
  double seconds = 0;
  long runs = 0;
  double perRun() const { return runs ? seconds / runs : 0; }
};
Timing gOurs, gLibxml;

void BM_Tokenizer(benchmark::State& state) {
  // Fetched before the timed loop, so that generating the document can never count as tokenizing.
  const std::string& doc = documentXml();
  size_t sink = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!walkOurs(doc, sink)) state.SkipWithError("tokenizer failed");
    gOurs.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++gOurs.runs;
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_LibxmlTextReader(benchmark::State& state) {
  const std::string& doc = documentXml();
  size_t sink = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // Creating and freeing the reader are part of the measured time, as the tokenizer's
    // construction is on the other side. XML_PARSE_HUGE lifts the parser's built-in size limits,
    // and the cast to int holds because the document is far below 2 GiB.
    xmlTextReaderPtr r = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                                            XML_PARSE_NONET | XML_PARSE_HUGE);
    int rc;
    // 1 means a node was read, 0 the end of the document and a negative value an error, so rc is
    // kept for the check after the loop.
    while ((rc = xmlTextReaderRead(r)) == 1) {
      int type = xmlTextReaderNodeType(r);
      if (type == XML_READER_TYPE_ELEMENT) {
        const xmlChar* local = xmlTextReaderConstLocalName(r);
        sink += xmlStrlen(local);
        // The reader's main loop doesn't stop at attributes; they have to be stepped through from
        // their element.
        while (xmlTextReaderMoveToNextAttribute(r) == 1) {
          sink += xmlStrlen(xmlTextReaderConstLocalName(r)) + xmlStrlen(xmlTextReaderConstValue(r));
        }
      } else if (type == XML_READER_TYPE_END_ELEMENT) {
        sink += xmlStrlen(xmlTextReaderConstLocalName(r));
      } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                 type == XML_READER_TYPE_CDATA) {
        sink += xmlStrlen(xmlTextReaderConstValue(r));
      }
    }
    xmlFreeTextReader(r);
    if (rc != 0) state.SkipWithError("libxml2 failed");
    gLibxml.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++gLibxml.runs;
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibxmlTextReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--emit") {
    auto st = quillmere::base::writeFile(argv[2], documentXml());
    if (!st.ok()) std::fprintf(stderr, "%s\n", st.error().c_str());
    return st.ok() ? 0 : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "--walk") {
    auto file = quillmere::base::FileBytes::Open(argv[2]);
    if (!file.ok()) {
      std::fprintf(stderr, "%s\n", file.error().c_str());
      return 1;
    }
    // The sum is printed at the end, which gives the walk a visible result that depends on every
    // length it read.
    size_t sink = 0;
    if (!walkOurs(file.value().bytes(), sink)) {
      std::fprintf(stderr, "%s: not well-formed\n", argv[2]);
      return 1;
    }
    std::printf("%zu\n", sink);
    return 0;
  }
  // This call also generates the document, before any benchmark starts.
  std::printf("document.xml: %.1f MB\n", documentXml().size() / 1e6);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With a filter that selects one benchmark the other has no runs, and no ratio is printed. The
  // ratio is libxml2's time over ours: 600 ms against 200 ms would print 3.00.
  if (gOurs.runs && gLibxml.runs)
    std::printf("tokenizer speed / libxml2 xmlTextReader speed: %.2f\n", gLibxml.perRun() / gOurs.perRun());
  // Frees libxml2's global state, so it must come after the last reader is gone.
  xmlCleanupParser();
  return 0;
}
