// libFuzzer target for the .pptx reader. The first byte picks what the rest
// is: a whole package (0), or one part handed straight to the part readers,
// so no zip work slows the run down: a slide and the other slide-level parts
// (1; slide, placeholder tables, relationships, presentation, document
// properties, notes, with the part's own placeholder tables and
// relationships as the slide's), a theme or master (2; colour schemes, text
// styles, background styles, colour elements, the brightness of a picture)
// or a diagram's part (3; drawing and data). Built and run by
// tests/fuzz/run-fuzz.sh pptx.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/pptx/notes.h"
#include "parser/pptx/reader.h"
#include "parser/pptx/slide.h"
#include "parser/pptx/smartart.h"
#include "parser/pptx/theme.h"
#include "xml/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace pptx = quillmere::parser::pptx;
  switch (data[0] % 4) {
    case 0:
      (void)pptx::readPptx(rest);
      return 0;
    case 2: {
      pptx::ThemeScheme scheme = pptx::parseThemeScheme(rest);
      pptx::MasterExtras extras = pptx::parseMasterExtras(rest);
      for (int64_t idx : {1001, 1002, 1003}) (void)pptx::themeBgFillAt(rest, idx);
      quillmere::xml::Tokenizer tz(rest);
      quillmere::xml::Token tok;
      while (tz.next(tok))
        if (tok.kind == quillmere::xml::TokenKind::StartElement && pptx::isColorElement(tok.local))
          (void)pptx::readColorElement(tz, tok, scheme, &extras.clrMap);
      (void)pptx::imageAvgLuma(rest);
      return 0;
    }
    case 3: {
      pptx::ThemeScheme scheme{{"accent1", "4472C4"}};
      (void)pptx::parseDiagramDrawing(rest, scheme, {100, 200, 6000, 1000});
      (void)pptx::parseDiagramData(rest);
      return 0;
    }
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
