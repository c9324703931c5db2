// A second way to turn a recording into PDF bytes, written here instead of
// through cairo: text objects go straight into content streams (glyph codes
// in hex, positions with a short number formatter), each font is embedded
// once as a CID font subset with its widths and a ToUnicode map so text
// extracts, and pages are built and deflated side by side. For long
// documents the cairo surface spends most of its time formatting numbers per
// glyph and copying the CJK face's outline table.
#pragma once
#include <string>

#include "base/result.h"
#include "renderer/pdf/canvas.h"

namespace quillmere::renderer::pdf {

// The same pages as WritePdf: text, lines, rectangles (rounded too) and
// pictures at the same places, fonts embedded as subsets. A recording that
// holds glyphs drawn as outlines, or a face that cannot be cut down, is
// handed to WritePdf.
Result<std::string> WritePdfDirect(const Recording& recording, const PdfInfo& info = {});

}  // namespace quillmere::renderer::pdf
