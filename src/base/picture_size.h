// The pixel size a picture file records in its header (PNG, JPEG, GIF, BMP),
// read without decoding the picture.
#pragma once
#include <optional>
#include <string_view>

namespace quillmere::base {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// Nothing for other formats and for headers that cannot be read.
std::optional<PixelSize> pictureHeaderSize(std::string_view bytes);

}  // namespace quillmere::base
