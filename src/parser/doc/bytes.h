// The one checked view through which every read of a .doc stream goes. A
// read outside the bytes throws ByteFault, which ends the pass that made it
// (the reader then falls back), never undefined behaviour.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace quillmere::parser::doc {

struct ByteFault : std::exception {
  const char* what() const noexcept override { return "read outside a stream"; }
};

// More paragraphs and runs than a document model may hold: the read ends
// with an error instead of a model that would not fit in memory. Not a fault
// of the bytes, so no pass falls back to another.
struct TooManyElements : std::exception {
  const char* what() const noexcept override { return "too many elements"; }
};

class ByteView {
 public:
  ByteView() = default;
  ByteView(std::string_view d) : d_(d) {}

  std::size_t size() const { return d_.size(); }
  bool empty() const { return d_.empty(); }
  std::string_view bytes() const { return d_; }
  // Whether [off, off + len) lies inside the view (no overflow).
  bool has(std::size_t off, std::size_t len) const { return off <= d_.size() && len <= d_.size() - off; }

  std::uint8_t u8(std::size_t off) const {
    need(off, 1);
    return static_cast<std::uint8_t>(d_[off]);
  }
  std::uint16_t u16(std::size_t off) const {
    need(off, 2);
    return static_cast<std::uint16_t>(b(off) | (b(off + 1) << 8));
  }
  std::uint32_t u32(std::size_t off) const {
    need(off, 4);
    return static_cast<std::uint32_t>(b(off)) | (static_cast<std::uint32_t>(b(off + 1)) << 8) |
           (static_cast<std::uint32_t>(b(off + 2)) << 16) | (static_cast<std::uint32_t>(b(off + 3)) << 24);
  }
  std::int16_t s16(std::size_t off) const { return static_cast<std::int16_t>(u16(off)); }
  std::int32_t s32(std::size_t off) const { return static_cast<std::int32_t>(u32(off)); }
  ByteView sub(std::size_t off, std::size_t len) const {
    need(off, len);
    return ByteView(d_.substr(off, len));
  }
  // From `off` to the end (empty when `off` is at the end; a fault beyond it).
  ByteView from(std::size_t off) const {
    need(off, 0);
    return ByteView(d_.substr(off));
  }

 private:
  void need(std::size_t off, std::size_t len) const {
    if (!has(off, len)) throw ByteFault();
  }
  unsigned b(std::size_t off) const { return static_cast<unsigned char>(d_[off]); }

  std::string_view d_;
};

}  // namespace quillmere::parser::doc
