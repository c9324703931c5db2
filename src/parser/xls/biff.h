// BIFF8 basics for the .xls reader: little-endian fields, the record walk,
// strings, RK numbers and the way numbers are written as cell text.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ole/compound.h"

namespace quillmere::parser::xls {

// Fields at an offset the caller has checked.
inline uint16_t le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
inline uint32_t le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(le16(b, at)) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}
inline uint64_t le64(std::string_view b, size_t at) {
  return static_cast<uint64_t>(le32(b, at)) | (static_cast<uint64_t>(le32(b, at + 4)) << 32);
}

// Characters of a BIFF8 string as UTF-8: one byte each (U+0000 to U+00FF)
// or UTF-16LE (surrogate pairs joined, unpaired halves U+FFFD); NUL
// characters are dropped. An odd last byte of UTF-16 is ignored.
std::string biffChars(std::string_view bytes, bool wide);
// One-byte characters that are their own UTF-8: ASCII without NUL.
bool plainAscii(std::string_view bytes);
void appendBiffChars(std::string& out, std::string_view bytes, bool wide);

// The string at `at`: u16 character count, flags byte (bit 0 UTF-16), the
// characters; a string the record cuts short keeps what is there.
std::string biffString(std::string_view body, size_t at);

// The number of an RK value.
inline double rkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

// A number as cell text: whole numbers below 1e15 as integers, others in the
// shortest digits that read back the same, in exponent form ("1.2345675e+06",
// "1e-05") when the decimal exponent is below -4 or above 5; "NaN", "+Inf",
// "-Inf".
std::string formatNumber(double v);
// The same text written into `out` (kNumberTextChars bytes at least); its
// length.
inline constexpr size_t kNumberTextChars = 32;
size_t formatNumberTo(char* out, double v);

struct Record {
  uint16_t type = 0;
  std::string_view body;
  size_t offset = 0;  // of the header in the stream
};

// Walks the records from the start of the stream. `next` returns false at the
// end; `truncated()` then tells whether a body ran past the end (or could not
// be read).
class RecordWalk {
 public:
  explicit RecordWalk(std::string_view stream) : s_(stream), lasting_(stream), size_(stream.size()) {}
  // Over a stream read from its container a window at a time, so the stream
  // is never copied whole: a record's body is valid only until the walk
  // moves on (next or peek), unless it lies in `file`, the bytes the
  // container was opened over (where the stream's blocks are consecutive).
  RecordWalk(ole::StreamRanges& ranges, std::string_view file)
      : lasting_(file), ranges_(&ranges), size_(ranges.size()) {}
  bool next(Record& r) {
    // Inside the window read last, nearly always: inline.
    const size_t off = pos_ - winStart_;
    if (pos_ >= winStart_ && off <= s_.size() && s_.size() - off >= 4) {
      const size_t len = le16(s_, off + 2);
      if (s_.size() - off - 4 >= len) {
        r.type = le16(s_, off);
        r.body = s_.substr(off + 4, len);
        r.offset = pos_;
        pos_ += 4 + len;
        return true;
      }
    }
    return nextAcross(r);
  }
  // The record after the current one, without moving (for CONTINUE).
  bool peek(Record& r);
  bool truncated() const { return truncated_; }
  // Whether the body stays valid as long as the bytes the walk was made
  // over, and its offset from their start.
  bool lasting(std::string_view body) const {
    auto at = reinterpret_cast<uintptr_t>(body.data()), from = reinterpret_cast<uintptr_t>(lasting_.data());
    return at >= from && at - from <= lasting_.size() && lasting_.size() - (at - from) >= body.size();
  }
  const char* lastingBase() const { return lasting_.data(); }

 private:
  bool nextAcross(Record& r);
  bool at(size_t pos, Record& r, bool& cut);
  // Bytes [pos, pos + len) of the stream, inside it; none when unreadable.
  std::optional<std::string_view> bytes(size_t pos, size_t len);
  std::string_view s_;  // the stream, or the window read last
  std::string_view lasting_;
  size_t winStart_ = 0;
  ole::StreamRanges* ranges_ = nullptr;
  uint64_t size_ = 0;
  size_t pos_ = 0;
  bool truncated_ = false;
};

}  // namespace quillmere::parser::xls
