/*
 * Chooses the document writer from the lower-cased format name and pairs its bytes with a file
 * extension.
 */
#include "renderer/render.h"

#include "base/ascii.h"
#include "renderer/docx/writer.h"
#include "renderer/pdf/writer.h"

namespace quillmere::renderer {

Result<Rendered> RenderToBytes(const core::Document& doc, std::string_view format) {
  const std::string f = base::toLowerAscii(format);
  if (f == "docx" || f == "doc" || f == "wps") {
    auto bytes = docx::WriteDOCX(doc);
    if (!bytes.ok()) return bytes.takeError();
    // The extension comes from the lower-cased name, so "WPS" gives ".wps" around the same bytes
    // as "docx".
    return Rendered{std::move(bytes).value(), "." + f};
  }
  if (f == "pdf") {
    auto bytes = pdf::WritePDF(doc);
    if (!bytes.ok()) return bytes.takeError();
    return Rendered{std::move(bytes).value(), ".pdf"};
  }
  return makeError("unsupported format: " + std::string(format));
}

}  // namespace quillmere::renderer
