// libFuzzer target for the .docx reader. The first byte picks what the rest
// is: a whole package, the main part of a package built around it, or a
// captured formula. Built and run by tests/fuzz/run-fuzz.sh docx.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parser/docx/omml.h"
#include "parser/docx/reader.h"
#include "zip/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace docx = quillmere::parser::docx;
  switch (data[0] % 3) {
    case 0: (void)docx::readDocx(rest); break;
    case 1: {
      // The same bytes serve as the body and as every optional part, so the
      // footnote, comment, numbering, header and footer readers see them too.
      quillmere::zip::Writer w;
      for (const char* name : {"word/document.xml", "word/footnotes.xml", "word/comments.xml", "word/numbering.xml",
                               "word/styles.xml", "word/footer1.xml", "word/header1.xml", "docProps/core.xml",
                               "docProps/quillmere_protect.xml"})
        (void)w.add(name, rest);
      auto bytes = w.finish();
      if (bytes.ok()) (void)docx::readDocx(*bytes);
      break;
    }
    default: (void)docx::ommlToLatex(rest); break;
  }
  return 0;
}
