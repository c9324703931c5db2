// The formatted pass: paragraphs, headings, runs, lists and tables rebuilt
// from the file's formatting records. Until it is built it declines every
// file, and the raw pass supplies the blocks.
#pragma once
#include <optional>

#include "core/document.h"
#include "parser/doc/container.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

struct FormattedResult {
  core::List<core::Block> blocks;
  std::optional<core::PageNumberConfig> pageNumber;
};

// None when the pass cannot run or finds nothing; a ByteFault thrown inside
// ends it the same way (the caller falls back to the raw pass).
std::optional<FormattedResult> extractFormattedBlocks(const Streams& streams, const Fib& fib);

}  // namespace quillmere::parser::doc
