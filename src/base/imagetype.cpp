#include "base/imagetype.h"

#include <cstdint>

namespace quillmere::base {

namespace {

uint32_t le32(std::string_view b, size_t at) {
  auto u = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + k])); };
  return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}
uint16_t le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

}  // namespace

std::string_view imageTypeFromBytes(std::string_view b) {
  auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
  if (starts(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (starts("\xFF\xD8\xFF")) return "jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tiff";
  // "BM" alone is too weak: the info header that follows names its own size.
  if (starts("BM") && b.size() >= 18) {
    uint32_t dib = le32(b, 14);
    if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) return "bmp";
  }
  // Enhanced metafile: a header record (type 1) carrying " EMF" at offset 40.
  if (b.size() >= 44 && le32(b, 0) == 1 && b.substr(40, 4) == " EMF") return "emf";
  // Windows metafile: the placeable key, or a header of nine words in memory or on disk.
  if (starts("\xD7\xCD\xC6\x9A")) return "wmf";
  if (b.size() >= 6) {
    uint16_t type = le16(b, 0), words = le16(b, 2), version = le16(b, 4);
    if ((type == 1 || type == 2) && words == 9 && (version == 0x0300 || version == 0x0100)) return "wmf";
  }
  return {};
}

}  // namespace quillmere::base
