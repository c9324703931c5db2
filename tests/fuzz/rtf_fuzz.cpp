// libFuzzer target for the RTF reader: the bytes as a whole file (first byte
// even) or as a body after "{\rtf1 " (odd). What it reads must write as model
// JSON that reads back. Built and run by tests/fuzz/run-fuzz.sh rtf.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "parser/doc/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text = data[0] % 2 ? "{\\rtf1 " + std::string(rest) : std::string(rest);
  (void)quillmere::parser::doc::isRTFContent(text);
  auto read = quillmere::parser::doc::rtfToUDM(text);
  if (!quillmere::core::DecodeDocument(quillmere::core::EncodeDocument(read.document)).ok()) __builtin_trap();
  return 0;
}
