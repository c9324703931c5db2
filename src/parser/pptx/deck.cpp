#include "parser/pptx/deck.h"

namespace quillmere::parser::pptx {

// Placeholder until the presentation writer lands.
Status WritePPTX(const std::string&, std::string_view) { return makeError("pptx writer not available"); }

}  // namespace quillmere::parser::pptx
