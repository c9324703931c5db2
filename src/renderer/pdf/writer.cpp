#include "renderer/pdf/writer.h"

namespace quillmere::renderer::pdf {

// Placeholder until the PDF writer lands.
Result<std::string> WritePDF(const core::Document&) { return makeError("pdf writer not available"); }

}  // namespace quillmere::renderer::pdf
