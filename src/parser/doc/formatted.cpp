#include "parser/doc/formatted.h"

namespace quillmere::parser::doc {

std::optional<FormattedResult> extractFormattedBlocks(const Streams&, const Fib&) { return std::nullopt; }

}  // namespace quillmere::parser::doc
