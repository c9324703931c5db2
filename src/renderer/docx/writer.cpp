/*
 * Renders one document through a temporary Renderer with default Options.
 */
#include "renderer/docx/writer.h"

namespace quillmere::renderer::docx {

Result<std::string> WriteDOCX(const core::Document& doc) { return Renderer{}.Render(doc); }

}  // namespace quillmere::renderer::docx
