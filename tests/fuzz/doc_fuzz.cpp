// libFuzzer target for the .doc reader. The first byte picks what the rest
// is: a whole file (compound file or RTF); a WordDocument and a table stream
// handed to the passes directly (a 32-bit length, then the two streams); the
// same with a Data stream after them (two 32-bit lengths, then the three
// streams), for the formatted pass's pictures; or an RTF body. Built and run
// by tests/fuzz/run-fuzz.sh doc.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/json.h"
#include "parser/doc/container.h"
#include "parser/doc/doc_parser.h"
#include "parser/doc/fib.h"
#include "parser/doc/formatted.h"
#include "parser/doc/raw_pass.h"
#include "parser/doc/text.h"

namespace doc = quillmere::parser::doc;

namespace {

std::string_view take(std::string_view& rest) {
  std::uint32_t n = 0;
  if (rest.size() >= 4) {
    std::memcpy(&n, rest.data(), 4);
    rest.remove_prefix(4);
  }
  n = rest.empty() ? 0 : n % static_cast<std::uint32_t>(rest.size() + 1);
  std::string_view head = rest.substr(0, n);
  rest.remove_prefix(n);
  return head;
}

void passes(std::string_view wdBytes, std::string_view tableBytes, std::string_view data) {
  doc::ByteView wd(wdBytes), table(tableBytes);
  try {
    doc::Fib fib = doc::readFib(wd);
    (void)doc::extractTextFIB(wd, table, fib);
    (void)doc::extractBlocks(wd, table, fib);
    doc::Streams s;
    s.wordDocument = wdBytes;
    s.table = tableBytes;
    s.data = data;
    (void)doc::extractFormattedBlocks(s, fib);
  } catch (const doc::ByteFault&) {
    // A fault ends the pass; the reader falls back. Not a crash.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      // The JSON written as it is read (pictures encoded while writing) is the
      // model's JSON.
      auto model = doc::readDoc(rest);
      std::string written;
      auto warnings = doc::writeDocJson(rest, [&](std::string_view p) { written += p; });
      if (model.ok() != warnings.ok() || (model.ok() && written != quillmere::core::EncodeDocument(model->document)))
        __builtin_trap();
      break;
    }
    case 1: {
      if (rest.size() < 4) break;
      std::string_view wd = take(rest);
      passes(wd, rest, {});
      break;
    }
    case 2: (void)doc::readDoc("{\\rtf1 " + std::string(rest)); break;
    default: {
      if (rest.size() < 8) break;
      std::string_view wd = take(rest);
      std::string_view table = take(rest);
      passes(wd, table, rest);
      break;
    }
  }
  return 0;
}
