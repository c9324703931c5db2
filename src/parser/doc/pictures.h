// Pictures of a .doc file: the picture header (PICF) at a picture
// character's position in the Data stream, the image bytes after it, and the
// document's picture store (the drawings' blip store in the table stream,
// whose entries may keep their image in the WordDocument stream).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ole/compound.h"
#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

struct ImageMagic {
  std::string_view mime;
  std::size_t offset = 0;
};
// The first PNG, JPEG or GIF signature in the bytes.
std::optional<ImageMagic> findImageMagic(std::string_view bytes);

struct Picture {
  std::string src;  // data URI
  double width = 0;   // pixels
  double height = 0;
};

// The streams a picture's image may lie in.
enum class PictureStream : char { Data = 'd', WordDocument = 'w', Table = 't' };

// Where pictures are read from: the whole Data stream in memory, or ranges
// of it read from the container on demand; and the WordDocument and table
// streams, which hold the picture store's images.
class PictureSource {
 public:
  PictureSource() = default;
  explicit PictureSource(ByteView whole) : whole_(whole) {}
  explicit PictureSource(ole::StreamRanges* ranges) : ranges_(ranges) {}
  void setStreams(ByteView wordDocument, ByteView table) {
    wordDocument_ = wordDocument;
    table_ = table;
  }
  // The Data stream's.
  std::uint64_t size() const { return ranges_ ? ranges_->size() : whole_.size(); }
  bool empty() const { return size() == 0; }
  // Bytes [offset, offset + len) of a stream (the Data stream's by default),
  // valid until the next call; none outside the stream.
  std::optional<ByteView> view(std::uint64_t offset, std::size_t len);
  std::optional<ByteView> view(PictureStream stream, std::uint64_t offset, std::size_t len);
  std::uint64_t size(PictureStream stream) const;

 private:
  ByteView whole_;
  ole::StreamRanges* ranges_ = nullptr;
  ByteView wordDocument_, table_;
};

// The document's picture store: the blip store entries (FBSE records of the
// table stream, by picture index pib - 1), the picture each shape of the
// main story's drawing shows, and where the drawn objects are anchored.
struct PictureStore {
  std::vector<std::uint64_t> entries;  // each entry's record in the table stream
  std::unordered_map<std::uint32_t, std::uint32_t> pibBySpid;
  std::vector<std::uint32_t> anchorCps;  // ascending, with the shape at each
  std::vector<std::uint32_t> anchorSpids;
  // The picture index of the shape anchored at `cp`, or 0.
  std::uint32_t pibAt(std::uint32_t cp) const;
};
PictureStore readPictureStore(ByteView table, const Fib& fib);

// The picture at `fcPic`, or none when its header does not check. Its image
// is the one in its own bytes; else the one of its picture store entry (its
// own, else `anchorPib`: the entry of the drawn object anchored just before
// it, as LibreOffice writes a picture); bytes without a known picture give a
// 1 x 1 placeholder at the header's size.
// Deferred, a picture's src only names its image bytes (deferredSource) for
// writeDeferredSource to write when the JSON is written.
std::optional<Picture> extractPicture(PictureSource& data, std::int64_t fcPic, bool defer = false,
                                      const PictureStore* store = nullptr, std::uint32_t anchorPib = 0);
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
