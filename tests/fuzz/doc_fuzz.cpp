// libFuzzer target for the .doc reader. The first byte picks what the rest
// is: a whole file (compound file or RTF), a WordDocument and a table stream
// handed to the passes directly (a 32-bit length, then the two streams), or
// an RTF body. Built and run by tests/fuzz/run-fuzz.sh doc.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "parser/doc/doc_parser.h"
#include "parser/doc/fib.h"
#include "parser/doc/raw_pass.h"
#include "parser/doc/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace doc = quillmere::parser::doc;
  switch (data[0] % 3) {
    case 0: (void)doc::readDoc(rest); break;
    case 1: {
      if (rest.size() < 4) break;
      std::uint32_t n;
      std::memcpy(&n, rest.data(), 4);
      rest.remove_prefix(4);
      n = rest.empty() ? 0 : n % static_cast<std::uint32_t>(rest.size() + 1);
      doc::ByteView wd(rest.substr(0, n)), table(rest.substr(n));
      try {
        doc::Fib fib = doc::readFib(wd);
        (void)doc::extractTextFIB(wd, table, fib);
        (void)doc::extractBlocks(wd, table, fib);
      } catch (const doc::ByteFault&) {
        // A fault ends the pass; the reader falls back. Not a crash.
      }
      break;
    }
    default: (void)doc::readDoc("{\\rtf1 " + std::string(rest)); break;
  }
  return 0;
}
