// The document JSON written out in pieces, for one-shot writers (a converter
// writing to standard output, a socket) that need not hold the whole text.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

#include "core/document.h"

namespace quillmere::core {

// EncodeDocument's text, byte for byte, handed to `write` in pieces: one
// after each top-level block once `piece` bytes have gathered, and the rest
// at the end. A block larger than `piece` comes out whole.
void EncodeDocumentTo(const Document& doc, const std::function<void(std::string_view)>& write,
                      std::size_t piece = std::size_t{1} << 20);

}  // namespace quillmere::core
