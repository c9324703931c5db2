// libFuzzer target for the Markdown reader: the bytes as a Markdown file.
// What it reads must write as model JSON that reads back. Built and run by
// tests/fuzz/run-fuzz.sh markdown.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "parser/markdown/markdown_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = quillmere::parser::markdown::MarkdownParser().Parse(text);
  if (read.ok() && !quillmere::core::DecodeDocument(quillmere::core::EncodeDocument(read->document)).ok())
    __builtin_trap();
  return 0;
}
