// Picture formats recognised by their first bytes, for pictures whose
// declared type says nothing ("application/octet-stream", a missing type).
#pragma once
#include <string_view>

namespace quillmere::base {

// "png", "jpeg", "gif", "bmp", "emf", "wmf", "tiff", or "" when the bytes
// start like none of them.
std::string_view imageTypeFromBytes(std::string_view bytes);

}  // namespace quillmere::base
