/*
 * Turns one document into the bytes of a PDF: the layout draws the pages into a Recording, which
 * is then serialised together with the document's title.
 */
#include "renderer/pdf/writer.h"

#include "renderer/pdf/canvas.h"
#include "renderer/pdf/direct.h"
#include "renderer/pdf/fonts.h"
#include "renderer/pdf/layout.h"

namespace quillmere::renderer::pdf {

Result<std::string> WritePDF(const core::Document& doc) {
  auto fonts = FontBook::shared();
  if (!fonts.ok()) return makeError("set font: " + fonts.error());
  Recording recording;
  layoutDocument(doc, recording, **fonts);
  PdfInfo info;
  info.title = doc.meta.title;
  return WritePdfDirect(recording, info);
}

}  // namespace quillmere::renderer::pdf
