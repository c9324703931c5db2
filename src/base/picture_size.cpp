/*
 * Finds a picture's width and height by matching its signature and then reading fixed offsets; a
 * JPEG has none, so its segments are walked until a frame header turns up. The byte readers do no
 * bounds checks, so the length is compared before they are called. Sizes of all formats pass
 * through one range check.
 */
#include "base/picture_size.h"

#include <cstdint>
#include <cstdlib>

namespace quillmere::base {

namespace {

uint32_t be16(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]);
}
uint32_t be32(std::string_view b, size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
uint32_t le16(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8);
}
int32_t le32(std::string_view b, size_t at) {
  return static_cast<int32_t>(le16(b, at) | (le16(b, at + 2) << 16));
}

// Takes 64-bit values so that a PNG's unsigned 32-bit field that is too large is refused here
// instead of turning negative as an int.
std::optional<PixelSize> sized(long long w, long long h) {
  if (w <= 0 || h <= 0 || w > 1'000'000 || h > 1'000'000) return std::nullopt;
  return PixelSize{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<PixelSize> jpegSize(std::string_view b) {
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (uint8_t(b[i]) != 0xFF) return std::nullopt;
    uint8_t marker = uint8_t(b[i + 1]);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data before any frame
    uint32_t len = be16(b, i + 2);
    if (len < 2) return std::nullopt;
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 9 > b.size()) return std::nullopt;
      return sized(be16(b, i + 7), be16(b, i + 5));
    }
    // The length counts its own two bytes but not the marker's: with len 16 the next marker is at
    // i + 18.
    i += 2 + len;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PixelSize> pictureHeaderSize(std::string_view b) {
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) && b.substr(12, 4) == "IHDR")
    return sized(be32(b, 16), be32(b, 20));
  if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
    return sized(le16(b, 6), le16(b, 8));
  if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) return jpegSize(b);
  if (b.size() >= 26 && b.substr(0, 2) == "BM") {
    int32_t header = le32(b, 14);
    if (header == 12) return sized(le16(b, 18), le16(b, 20));
    // A negative height marks rows stored from the top down. Widening comes first because the
    // smallest 32-bit number has no positive counterpart in 32 bits.
    return sized(le32(b, 18), std::llabs(static_cast<long long>(le32(b, 22))));
  }
  return std::nullopt;
}

}  // namespace quillmere::base
