// Writing a slide deck (slide-deck JSON {pageW, pageH, slides, masterShapes})
// to a .pptx package.
#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillmere::parser::pptx {

// Decodes the deck ("parse pptx json: " + cause), refuses one without slides
// ("no slides to write"), uses 12192000 x 6858000 EMU when pageW or pageH is
// not positive, builds the package and writes it to the path as given (no
// extension is added).
Status WritePPTX(const std::string& path, std::string_view deckJson);

}  // namespace quillmere::parser::pptx
