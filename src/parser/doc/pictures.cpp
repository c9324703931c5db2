#include "parser/doc/pictures.h"

#include <cstring>

#include "base/base64.h"

namespace quillmere::parser::doc {

std::optional<ImageMagic> findImageMagic(std::string_view b) {
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  for (std::size_t i = 0; i + 8 <= b.size(); ++i) {
    if (u[i] == 0x89 && std::memcmp(u + i + 1, "PNG", 3) == 0) return ImageMagic{"image/png", i};
    if (u[i] == 0xFF && u[i + 1] == 0xD8 && u[i + 2] == 0xFF) return ImageMagic{"image/jpeg", i};
    if (std::memcmp(u + i, "GIF8", 4) == 0) return ImageMagic{"image/gif", i};
  }
  return std::nullopt;
}

std::optional<Picture> extractPicture(ByteView data, std::int64_t fcPic) {
  if (fcPic < 0 || !data.has(static_cast<std::size_t>(fcPic), 68)) return std::nullopt;
  std::size_t at = static_cast<std::size_t>(fcPic);
  ByteView picf = data.sub(at, 68);
  std::int64_t lcb = picf.s32(0);
  std::int64_t cbHeader = picf.u16(4);
  if (cbHeader <= 43 || lcb - cbHeader <= 0 || !data.has(at, static_cast<std::size_t>(lcb))) return std::nullopt;
  int dxaGoal = picf.s16(28), dyaGoal = picf.s16(30);
  int mx = picf.u16(32), my = picf.u16(34);
  if (mx == 0) mx = 1000;
  if (my == 0) my = 1000;
  ByteView bytes = data.sub(at + static_cast<std::size_t>(cbHeader), static_cast<std::size_t>(lcb - cbHeader));
  Picture pic;
  if (auto magic = findImageMagic(bytes.bytes())) {
    pic.src = "data:" + std::string(magic->mime) + ";base64," + base::base64Encode(bytes.bytes().substr(magic->offset));
    pic.width = dxaGoal < 1 ? 0 : dxaGoal / 20.0 * mx / 1000.0;
    pic.height = dyaGoal < 1 ? 0 : dyaGoal / 20.0 * my / 1000.0;
  } else {
    pic.src = std::string(kPlaceholderPng);
    pic.width = dxaGoal < 1 ? 100 : dxaGoal / 20.0;
    pic.height = dyaGoal < 1 ? 40 : dyaGoal / 20.0;
  }
  return pic;
}

}  // namespace quillmere::parser::doc
