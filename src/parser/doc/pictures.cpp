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

std::optional<ByteView> PictureSource::view(std::uint64_t offset, std::size_t len) {
  if (ranges_) {
    auto v = ranges_->view(offset, len);
    if (!v) return std::nullopt;
    return ByteView(*v);
  }
  if (offset > whole_.size() || !whole_.has(static_cast<std::size_t>(offset), len)) return std::nullopt;
  return whole_.sub(static_cast<std::size_t>(offset), len);
}

namespace {

// The src of a deferred picture: a form no data URI takes, then the mime
// type, the image bytes' offset and length in the Data stream.
constexpr std::string_view kDeferred = "\x01picture ";

}  // namespace

std::optional<Picture> extractPicture(PictureSource& data, std::int64_t fcPic, bool defer) {
  if (fcPic < 0) return std::nullopt;
  const std::uint64_t at = static_cast<std::uint64_t>(fcPic);
  auto header = data.view(at, 68);
  if (!header) return std::nullopt;
  ByteView picf = *header;
  std::int64_t lcb = picf.s32(0);
  std::int64_t cbHeader = picf.u16(4);
  int dxaGoal = picf.s16(28), dyaGoal = picf.s16(30);
  int mx = picf.u16(32), my = picf.u16(34);
  if (mx == 0) mx = 1000;
  if (my == 0) my = 1000;
  if (cbHeader <= 43 || lcb - cbHeader <= 0) return std::nullopt;
  // The header's view ends here: the next one may reuse its bytes.
  auto whole = data.view(at, static_cast<std::size_t>(lcb));
  if (!whole) return std::nullopt;
  ByteView bytes = whole->from(static_cast<std::size_t>(cbHeader));
  Picture pic;
  if (auto magic = findImageMagic(bytes.bytes())) {
    std::string_view payload = bytes.bytes().substr(magic->offset);
    if (defer) {
      pic.src = kDeferred;
      pic.src += magic->mime;
      pic.src += ' ';
      pic.src += std::to_string(at + static_cast<std::uint64_t>(cbHeader) + magic->offset);
      pic.src += ' ';
      pic.src += std::to_string(payload.size());
    } else {
      pic.src.reserve(32 + (payload.size() + 2) / 3 * 4);
      pic.src += "data:";
      pic.src += magic->mime;
      pic.src += ";base64,";
      base::base64Append(pic.src, payload);
    }
    pic.width = dxaGoal < 1 ? 0 : dxaGoal / 20.0 * mx / 1000.0;
    pic.height = dyaGoal < 1 ? 0 : dyaGoal / 20.0 * my / 1000.0;
  } else {
    pic.src = std::string(kPlaceholderPng);
    pic.width = dxaGoal < 1 ? 100 : dxaGoal / 20.0;
    pic.height = dyaGoal < 1 ? 40 : dyaGoal / 20.0;
  }
  return pic;
}

bool isDeferredSource(std::string_view src) { return src.substr(0, kDeferred.size()) == kDeferred; }

bool writeDeferredSource(std::string& out, std::string_view src, PictureSource& data) {
  if (!isDeferredSource(src)) return false;
  src.remove_prefix(kDeferred.size());
  const std::size_t a = src.find(' '), b = src.rfind(' ');
  if (a == std::string_view::npos || b == a) return false;
  std::uint64_t at = 0, len = 0;
  for (char c : src.substr(a + 1, b - a - 1)) at = at * 10 + static_cast<std::uint64_t>(c - '0');
  for (char c : src.substr(b + 1)) len = len * 10 + static_cast<std::uint64_t>(c - '0');
  // The bytes were read once while the model was made; the view can only
  // fail again if the container did.
  auto bytes = data.view(at, static_cast<std::size_t>(len));
  if (!bytes) return false;
  out += "\"data:";
  out += src.substr(0, a);
  out += ";base64,";
  base::base64Append(out, bytes->bytes());
  out += '"';
  return true;
}

std::optional<Picture> extractPicture(ByteView data, std::int64_t fcPic) {
  PictureSource source(data);
  return extractPicture(source, fcPic);
}

}  // namespace quillmere::parser::doc
