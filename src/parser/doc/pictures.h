// Pictures of a .doc file: the picture header (PICF) at a picture
// character's position in the Data stream and the image bytes after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ole/compound.h"
#include "parser/doc/bytes.h"

namespace quillmere::parser::doc {

struct ImageMagic {
  std::string_view mime;
  std::size_t offset = 0;
};
// The first PNG, JPEG or GIF signature in the bytes.
std::optional<ImageMagic> findImageMagic(std::string_view bytes);

struct Picture {
  std::string src;  // data URI
  double width = 0;   // points
  double height = 0;
};
// Where pictures are read from: the whole Data stream in memory, or ranges
// of it read from the container on demand.
class PictureSource {
 public:
  PictureSource() = default;
  explicit PictureSource(ByteView whole) : whole_(whole) {}
  explicit PictureSource(ole::StreamRanges* ranges) : ranges_(ranges) {}
  std::uint64_t size() const { return ranges_ ? ranges_->size() : whole_.size(); }
  bool empty() const { return size() == 0; }
  // Bytes [offset, offset + len), valid until the next call; none outside
  // the stream.
  std::optional<ByteView> view(std::uint64_t offset, std::size_t len);

 private:
  ByteView whole_;
  ole::StreamRanges* ranges_ = nullptr;
};

// The picture at `fcPic`, or none when its header does not check. Bytes
// without a known signature (metafiles, pictures kept in the WordDocument
// stream's picture store) give a 1 x 1 placeholder at the header's size.
// Deferred, a picture's src only names its image bytes (deferredSource) for
// writeDeferredSource to write when the JSON is written.
std::optional<Picture> extractPicture(PictureSource& data, std::int64_t fcPic, bool defer = false);
std::optional<Picture> extractPicture(ByteView data, std::int64_t fcPic);

// Writes the JSON string of a deferred src (its data URI, the image bytes
// read from `data` again) and returns true; false for any other src.
bool writeDeferredSource(std::string& out, std::string_view src, PictureSource& data);
// Whether a src is one extractPicture deferred.
bool isDeferredSource(std::string_view src);

inline constexpr std::string_view kPlaceholderPng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

}  // namespace quillmere::parser::doc
