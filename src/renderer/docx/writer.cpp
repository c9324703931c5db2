#include "renderer/docx/writer.h"

namespace quillmere::renderer::docx {

// Placeholder until the .docx writer lands.
Result<std::string> WriteDOCX(const core::Document&) { return makeError("docx writer not available"); }

}  // namespace quillmere::renderer::docx
