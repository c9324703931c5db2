// The document JSON written out in pieces, for one-shot writers (a converter
// writing to standard output, a socket) that need not hold the whole text.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/document.h"

namespace quillmere::core {

// Writes a picture's "src" value (the JSON string, quotes included) in its
// place and returns true, or returns false to have the text written as it
// is: a reader may leave a large picture's data out of the model and have it
// written only here.
using SourceWriter = std::function<bool(std::string& out, const std::string& src)>;

// EncodeDocument's text, byte for byte, handed to `write` in pieces: one
// after each top-level block once `piece` bytes have gathered, and the rest
// at the end. A block larger than `piece` comes out whole. Picture sources
// go through `sources` when given.
void EncodeDocumentTo(const Document& doc, const std::function<void(std::string_view)>& write,
                      std::size_t piece = std::size_t{1} << 20, const SourceWriter* sources = nullptr);

// One block's JSON appended to `out`, as the document's encoders write it,
// picture sources through `sources` when given: for a reader that writes
// its blocks as it finishes them.
void AppendBlock(std::string& out, const Block& block, const SourceWriter* sources = nullptr);

}  // namespace quillmere::core
