// Decoding PNG, JPEG and GIF pictures (the first frame of a GIF) from memory:
// the one wrapper round the image decoder, used by the PDF writers and by the
// presentation reader's brightness estimate of theme pictures.
//
// The size is read from the header first and checked against the caller's
// caps before anything is decoded, so a small file that claims a huge canvas
// costs nothing.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace quillmere::base {

enum class PictureFormat { Png, Jpeg, Gif };

struct PictureInfo {
  PictureFormat format;
  int width = 0, height = 0;
};

// The format and size from the header; nullopt for anything else or a
// header that does not read.
std::optional<PictureInfo> pictureInfo(std::string_view bytes);

// Whether every Huffman table of a JPEG, read the way the decoder reads them,
// holds at most 256 codes (the decoder itself writes past its tables when one
// claims more). pictureInfo and decodePixels refuse a JPEG that fails it.
bool jpegHuffmanTablesSound(std::string_view bytes);

struct PixelCaps {
  long long maxPixels = 0;  // width x height
  int maxSide = 0;          // 0: only maxPixels counts
};

// Decoded 8-bit pixels, `channels` bytes each, row by row from the top.
class Pixels {
 public:
  Pixels(Pixels&& o) noexcept;
  Pixels& operator=(Pixels&& o) noexcept;
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  ~Pixels();

  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  const unsigned char* data() const { return data_; }

 private:
  friend Result<Pixels> decodePixels(std::string_view, int, PixelCaps);
  Pixels(unsigned char* data, int w, int h, int channels) : data_(data), width_(w), height_(h), channels_(channels) {}
  unsigned char* data_ = nullptr;
  int width_ = 0, height_ = 0, channels_ = 0;
};

// Decodes to `channels` (3: RGB, 4: RGBA) per pixel. Errors: "empty picture",
// "unknown picture format", "picture too large" (past the caps, checked
// before decoding), "bad picture data".
Result<Pixels> decodePixels(std::string_view bytes, int channels, PixelCaps caps);

}  // namespace quillmere::base
