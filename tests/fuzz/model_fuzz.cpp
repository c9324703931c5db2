// libFuzzer target for the model-JSON reader. The first byte picks what the
// rest is: a document, a block, an inline or a table cell. What reads must
// write as JSON that reads back to the same JSON. Built and run by
// tests/fuzz/run-fuzz.sh model.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"

namespace core = quillmere::core;

namespace {

// decode(encode(decode(text))) encodes as encode(decode(text)).
template <class Decode, class Encode>
void roundTrip(std::string_view text, Decode decode, Encode encode) {
  auto first = decode(text);
  if (!first.ok()) return;
  std::string once = encode(*first);
  auto second = decode(once);
  if (!second.ok() || encode(*second) != once) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      roundTrip(rest, [](std::string_view t) { return core::DecodeDocument(t); },
                [](const core::Document& d) { return core::EncodeDocument(d); });
      break;
    case 1:
      roundTrip(rest, [](std::string_view t) { return core::DecodeBlock(t); },
                [](const core::Block& b) { return core::EncodeBlock(b); });
      break;
    case 2:
      roundTrip(rest, [](std::string_view t) { return core::DecodeInline(t); },
                [](const core::Inline& i) { return core::EncodeInline(i); });
      break;
    default:
      roundTrip(rest, [](std::string_view t) { return core::DecodeCell(t); },
                [](const core::TableCell& c) { return core::EncodeCell(c); });
      break;
  }
  return 0;
}
