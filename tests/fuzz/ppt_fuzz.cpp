// libFuzzer target for the .ppt reader. The first byte picks what the rest
// is: a whole file (mode 0), or a main stream handed to the passes directly
// (mode 1). Built and run by tests/fuzz/run-fuzz.sh ppt.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/ppt/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace ppt = quillmere::parser::ppt;
  if (data[0] % 2 == 0) {
    (void)ppt::readPpt(rest);
  } else {
    auto persist = ppt::persistDirectory(rest, std::nullopt);
    auto slides = ppt::collectSlides(rest, persist);
    (void)ppt::collectNotes(rest, slides);
    (void)ppt::extractBg(rest);
    (void)ppt::persistDirectory(rest, rest.size() > 16 ? std::optional<uint32_t>(static_cast<uint8_t>(rest[0])) : std::nullopt);
  }
  return 0;
}
