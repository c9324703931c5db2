/*
 * Passes the path and deck JSON to the renderer's writer, returning its Status.
 */
#include "parser/pptx/deck.h"

#include "renderer/pptx/writer.h"

namespace quillmere::parser::pptx {

Status WritePPTX(const std::string& path, std::string_view deckJson) {
  return renderer::pptx::WritePPTX(path, deckJson);
}

}  // namespace quillmere::parser::pptx
