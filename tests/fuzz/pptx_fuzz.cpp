// libFuzzer target for the .pptx reader. The first byte picks what the rest
// is: a whole package, or one part handed straight to each of the part
// readers (slide, placeholder tables, relationships, presentation, document
// properties, notes), with the part's own placeholder tables and
// relationships as the slide's, so no zip work slows the run down. Built and
// run by tests/fuzz/run-fuzz.sh pptx.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/pptx/notes.h"
#include "parser/pptx/reader.h"
#include "parser/pptx/slide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace pptx = quillmere::parser::pptx;
  if (data[0] % 2 == 0) {
    (void)pptx::readPptx(rest);
    return 0;
  }
  pptx::PhTables tables = pptx::parsePlaceholderTables(rest);
  pptx::RelTable rels = pptx::parseRels(rest);
  pptx::SlideInputs in;
  in.partName = "ppt/slides/slide1.xml";
  in.rels = &rels;
  in.layout = &tables;
  in.master = &tables;
  pptx::SlideContent slide = pptx::parseSlide(rest, in);
  (void)pptx::notesText(slide);
  (void)pptx::parsePresentationSize(rest);
  quillmere::core::Meta meta;
  pptx::parseCoreProps(rest, meta);
  return 0;
}
