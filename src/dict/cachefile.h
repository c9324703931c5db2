// Private cache files of the spell checker (suggestion indexes, the Chinese
// table). Each file is: magic (8 bytes), format version, hash of the data it
// was made from, payload length, payload checksum, payload. A file that does
// not match in every field is refused whole, so a damaged or stale cache is
// rebuilt and never half-loaded.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::dict::cache {

// 64-bit checksum / hash of bytes (fast, not cryptographic).
std::uint64_t hashBytes(std::string_view data, std::uint64_t seed = 0);

// Writes the file atomically: a temporary created with O_EXCL | O_NOFOLLOW
// in the same folder, flushed, then renamed over `path`. Refused unless the
// folder lies inside the user's own cache folder or data folder
// (<home>/.quillmere) and belongs to the user; the folder is created (0755).
Status writeCache(const std::string& path, std::string_view magic, std::uint32_t version,
                  std::uint64_t dataHash, std::string_view payload);
// Reads the file (not following a symbolic link) and checks every header
// field; returns the payload.
Result<std::string> readCache(const std::string& path, std::string_view magic,
                              std::uint32_t version, std::uint64_t dataHash);

// Test seam: extra folders accepted as "the user's own" (empty: none).
void setExtraAllowedRootForTest(const std::string& dir);

// Little-endian payload encoding.
class Writer {
 public:
  void u8(std::uint8_t v) { buf_.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v) { raw(&v, 4); }
  void u64(std::uint64_t v) { raw(&v, 8); }
  void i64(std::int64_t v) { raw(&v, 8); }
  void str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    buf_.append(s);
  }
  void raw(const void* p, size_t n) { buf_.append(static_cast<const char*>(p), n); }
  std::string& data() { return buf_; }

 private:
  std::string buf_;
};

// Reader over a payload; every read checks bounds and sets a sticky failure.
class Reader {
 public:
  explicit Reader(std::string_view d) : d_(d) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == d_.size(); }
  size_t remaining() const { return d_.size() - pos_; }
  std::uint8_t u8() {
    std::uint8_t v = 0;
    raw(&v, 1);
    return v;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    raw(&v, 4);
    return v;
  }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    raw(&v, 8);
    return v;
  }
  std::int64_t i64() {
    std::int64_t v = 0;
    raw(&v, 8);
    return v;
  }
  std::string_view str() {
    std::uint32_t n = u32();
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return {};
    }
    auto s = d_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  bool raw(void* p, size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return false;
    }
    std::memcpy(p, d_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace quillmere::dict::cache
