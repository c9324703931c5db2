// Private cache files of the spell checker (suggestion indexes, the Chinese
// table). Each file is: magic (8 bytes), format version, hash of the data it
// was made from, payload length, payload checksum, payload. A file that does
// not match in every field is refused whole, so a damaged or stale cache is
// rebuilt and never half-loaded.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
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
// The header is 40 bytes, so the payload starts 8-byte aligned.
Status writeCache(const std::string& path, std::string_view magic, std::uint32_t version,
                  std::uint64_t dataHash, std::string_view payload);
// A cache file mapped read-only (copy-on-write), header checked. The payload
// starts 8-byte aligned and stays valid while the object lives.
class Mapped {
 public:
  Mapped(void* base, size_t size) : base_(base), size_(size) {}
  ~Mapped();
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  std::string_view payload() const;
  // Writable (copy-on-write) access to the payload, for in-place updates.
  char* mutablePayload() const;

 private:
  void* base_;
  size_t size_;
};

// Maps the file (not following a symbolic link) and checks every header
// field and the checksum.
Result<std::shared_ptr<Mapped>> mapCache(const std::string& path, std::string_view magic,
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
  void align8() { buf_.append((8 - buf_.size() % 8) % 8, '\0'); }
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
  template <class T>
  T num() {
    T v{};
    raw(&v, sizeof v);
    return v;
  }
  std::uint8_t u8() { return num<std::uint8_t>(); }
  std::uint32_t u32() { return num<std::uint32_t>(); }
  std::uint64_t u64() { return num<std::uint64_t>(); }
  std::int64_t i64() { return num<std::int64_t>(); }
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
  size_t pos() const { return pos_; }
  // Skips n bytes and returns where they start (nullptr when out of bounds).
  const char* take(size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return nullptr;
    }
    const char* p = d_.data() + pos_;
    pos_ += n;
    return p;
  }
  void align8() { take((8 - pos_ % 8) % 8); }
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
