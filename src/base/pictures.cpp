#include "base/pictures.h"

#include <algorithm>
#include <climits>
#include <utility>

// The decoder is compiled here, private to this file, for the three formats
// documents carry; no file access of its own.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace quillmere::base {

Pixels::Pixels(Pixels&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), width_(o.width_), height_(o.height_), channels_(o.channels_) {}

Pixels& Pixels::operator=(Pixels&& o) noexcept {
  if (this != &o) {
    if (data_) stbi_image_free(data_);
    data_ = std::exchange(o.data_, nullptr);
    width_ = o.width_, height_ = o.height_, channels_ = o.channels_;
  }
  return *this;
}

Pixels::~Pixels() {
  if (data_) stbi_image_free(data_);
}

namespace {

bool readable(std::string_view bytes) { return !bytes.empty() && bytes.size() <= INT_MAX; }

const stbi_uc* bytesOf(std::string_view bytes) { return reinterpret_cast<const stbi_uc*>(bytes.data()); }

}  // namespace

// Huffman tables of a JPEG hold at most 256 codes each. The decoder builds
// its tables without checking that, writing past them for a crafted file, so
// every table (before, between and after the scans) is checked first.
bool jpegHuffmanTablesSound(std::string_view b) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
  size_t pos = 2;  // after SOI
  while (pos + 1 < b.size()) {
    if (at(pos) != 0xFF) {
      ++pos;  // entropy-coded data of a scan
      continue;
    }
    unsigned marker = at(pos + 1);
    if (marker == 0xFF) {
      ++pos;  // fill byte
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      pos += 2;  // stuffed byte, restart markers: no length
      continue;
    }
    if (marker == 0xD9) return true;
    if (pos + 4 > b.size()) return true;  // cut short: the decoder stops there too
    size_t len = (static_cast<size_t>(at(pos + 2)) << 8) | at(pos + 3);
    if (len < 2) return false;
    size_t end = std::min(b.size(), pos + 2 + len);
    if (marker == 0xC4) {
      // Read as the decoder reads it: tables go on while the segment's count
      // is left, so a table that starts inside the segment takes its counts
      // from the bytes after it; bytes past the file read as 0.
      auto byteAt = [&](size_t k) -> size_t { return k < b.size() ? at(k) : 0; };
      long long left = static_cast<long long>(len) - 2;
      size_t t = pos + 4;
      while (left > 0) {
        size_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) codes += byteAt(t + k);
        if (codes > 256) return false;
        t += 17 + codes;
        left -= static_cast<long long>(17 + codes);
      }
      if (left != 0) return false;  // the decoder refuses such a segment too
    }
    pos = end;
  }
  return true;
}

std::optional<PictureInfo> pictureInfo(std::string_view bytes) {
  if (!readable(bytes)) return std::nullopt;
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  PictureInfo info{PictureFormat::Png};
  if (starts("\x89PNG\r\n\x1a\n")) info.format = PictureFormat::Png;
  else if (starts("\xFF\xD8\xFF")) info.format = PictureFormat::Jpeg;
  else if (starts("GIF87a") || starts("GIF89a")) info.format = PictureFormat::Gif;
  else return std::nullopt;
  if (info.format == PictureFormat::Jpeg && !jpegHuffmanTablesSound(bytes)) return std::nullopt;
  int comp = 0;
  if (!stbi_info_from_memory(bytesOf(bytes), static_cast<int>(bytes.size()), &info.width, &info.height, &comp))
    return std::nullopt;
  return info;
}

Result<Pixels> decodePixels(std::string_view bytes, int channels, PixelCaps caps) {
  if (!readable(bytes)) return makeError("empty picture");
  auto info = pictureInfo(bytes);
  if (!info) return makeError("unknown picture format");
  const int w = info->width, h = info->height;
  if (w <= 0 || h <= 0 || (caps.maxSide > 0 && (w > caps.maxSide || h > caps.maxSide)) ||
      static_cast<long long>(w) * h > caps.maxPixels)
    return makeError("picture too large");
  int gotW = 0, gotH = 0, comp = 0;
  stbi_uc* px = stbi_load_from_memory(bytesOf(bytes), static_cast<int>(bytes.size()), &gotW, &gotH, &comp, channels);
  if (!px) return makeError("bad picture data");
  return Pixels(px, gotW, gotH, channels);
}

}  // namespace quillmere::base
