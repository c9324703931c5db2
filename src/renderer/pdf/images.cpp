/*
 * Turns an image source into bytes and those bytes into pixels the PDF code can draw. loadPicture
 * runs the two steps in order and returns the first error it meets. The decoder is asked for four
 * channels, and its rows are repacked into one 32-bit word per pixel.
 */
#include "renderer/pdf/images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/percent.h"
#include "base/pictures.h"

namespace quillmere::renderer::pdf {

namespace {

// Decoded pictures larger than this are refused (a small file can claim a huge
// canvas).
constexpr base::PixelCaps kCaps{40LL * 1000 * 1000, 30000};

}  // namespace

Result<std::string> loadImageBytes(std::string_view srcIn) {
  std::string_view src = base::trimAscii(srcIn);
  if (src.empty()) return makeError("empty image src");
  if (base::startsWith(src, "data:")) {
    auto comma = src.find(',');
    if (comma == std::string_view::npos) return makeError("bad data url");
    // 5 is the length of "data:". The slice runs to the comma, so parameters such as ";base64"
    // stay in it and only its start is tested.
    std::string_view mime = src.substr(5, comma - 5);
    if (!base::startsWith(mime, "image/")) return makeError("not an image mime: " + std::string(mime));
    std::string payload;
    for (char c : base::trimAscii(src.substr(comma + 1)))
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') payload.push_back(c);
    // Unpadded payloads are common in hand-made URIs.
    while (payload.size() % 4 != 0) payload.push_back('=');
    auto bytes = base::base64Decode(payload);
    if (!bytes.ok()) return makeError("bad base64");
    return std::move(bytes).value();
  }
  std::string path(src);
  if (base::startsWith(path, "file://")) path = base::percentDecodeLenient(path.substr(7));
  // If getcwd fails the path stays relative and is passed to readFile as it is.
  if (!path.empty() && path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) path = base::joinPath(cwd, path);
  }
  return base::readFile(path, kMaxPictureFile);
}

Result<std::shared_ptr<const Picture>> decodePicture(std::string_view bytes) {
  auto decoded = base::decodePixels(bytes, 4, kCaps);
  if (!decoded.ok()) return decoded.takeError();
  const base::Pixels& px = *decoded;
  const unsigned char* rgba = px.data();
  auto pic = std::make_shared<Picture>();
  pic->width = px.width();
  pic->height = px.height();
  pic->pixels.resize(static_cast<std::size_t>(px.width()) * px.height());
  bool opaque = true;
  for (std::size_t i = 0; i < pic->pixels.size(); ++i) {
    std::uint32_t r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
    // Colours are premultiplied by alpha, rounding down: red 200 at alpha 128 becomes 200 * 128 /
    // 255 = 100. Full alpha would leave the values unchanged, so it skips the work, and a single
    // other alpha clears the opaque flag.
    if (a != 255) {
      opaque = false;
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
    }
    pic->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  pic->opaque = opaque;
  auto info = base::pictureInfo(bytes);
  if (info && info->format == base::PictureFormat::Jpeg) pic->jpeg.assign(bytes);
  return std::shared_ptr<const Picture>(std::move(pic));
}

Result<std::shared_ptr<const Picture>> loadPicture(std::string_view src) {
  auto bytes = loadImageBytes(src);
  if (!bytes.ok()) return bytes.takeError();
  return decodePicture(*bytes);
}

}  // namespace quillmere::renderer::pdf
