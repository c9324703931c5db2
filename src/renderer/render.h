// Document model to file bytes, by format name (compared lower-cased):
// "docx", "doc" and "wps" give the same .docx package, "pdf" a PDF file.
#pragma once
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/document.h"

namespace quillmere::renderer {

struct Rendered {
  std::string bytes;
  std::string ext;  // ".docx", ".doc", ".wps" or ".pdf"
};

// Unknown formats: "unsupported format: " + the format as given. A writer's
// error is passed through unchanged.
Result<Rendered> RenderToBytes(const core::Document& doc, std::string_view format);
inline Result<Rendered> RenderToBytes(std::string_view format, const core::Document& doc) {
  return RenderToBytes(doc, format);
}

}  // namespace quillmere::renderer
