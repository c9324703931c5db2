// The PDF writers' own way to turn a recording into PDF bytes, written here
// instead of through cairo: text objects go straight into content streams
// (glyph codes in hex, positions with a short number formatter), each font is
// embedded once as a CID font subset with its widths and a ToUnicode map so
// text extracts, glyphs painted as outlines become shapes that carry no text,
// and pages are built and deflated side by side. For long documents the cairo
// surface spends most of its time formatting numbers per glyph and copying
// the CJK face's outline table, and it keeps a block of every CID-keyed font
// it cuts down.
#pragma once
#include <string>

#include "base/result.h"
#include "renderer/pdf/canvas.h"

namespace quillmere::renderer::pdf {

// The same pages as WritePdf: text, glyphs painted as outlines, lines,
// rectangles (rounded too) and pictures at the same places, fonts embedded
// as subsets. A recording with a face that cannot be cut down (or that needs
// codes beyond 16 bits), or a glyph whose outline cannot be read, is handed
// to WritePdf.
Result<std::string> WritePdfDirect(const Recording& recording, const PdfInfo& info = {});

}  // namespace quillmere::renderer::pdf
