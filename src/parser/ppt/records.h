// The record stream of a PowerPoint 97-2003 document: 8-byte headers, bodies,
// containers holding records; walked without recursion, stopping a range at
// a record that claims more bytes than the range holds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::parser::ppt {

inline constexpr uint16_t kDocument = 1000;
inline constexpr uint16_t kSlide = 1006;
inline constexpr uint16_t kNotes = 1008;
inline constexpr uint16_t kNotesAtom = 1009;
inline constexpr uint16_t kEnvironment = 1010;  // bounds the background search
inline constexpr uint16_t kSlidePersistAtom = 1011;
inline constexpr uint16_t kBackgroundColour = 2043;
inline constexpr uint16_t kOutlineTextRefAtom = 3998;
inline constexpr uint16_t kTextHeaderAtom = 3999;
inline constexpr uint16_t kTextCharsAtom = 4000;
inline constexpr uint16_t kTextBytesAtom = 4008;
inline constexpr uint16_t kSlideListWithText = 4080;
inline constexpr uint16_t kUserEditAtom = 4085;
inline constexpr uint16_t kCurrentUserAtom = 4086;
inline constexpr uint16_t kPersistDirectoryAtom = 6002;

struct Record {
  uint8_t version = 0;    // low 4 bits of byte 0; 0xF marks a container
  uint16_t instance = 0;  // high 4 bits of byte 0 and byte 1
  uint16_t type = 0;
  size_t offset = 0;      // of the header, from the start of the walked stream
  std::string_view body;
  bool container() const { return version == 0xF; }
  size_t end() const { return offset + 8 + body.size(); }
};

uint32_t le32(std::string_view b, size_t at);
uint16_t le16(std::string_view b, size_t at);

// The record whose header starts at `at`, when the header and body fit.
bool recordAt(std::string_view stream, size_t at, Record& out);

// Every record of `range` (which starts at `base` in its stream), depth
// first in stream order, a container before its contents. `visit` returns
// false to skip a container's contents.
template <class Visit>
void walkRecords(std::string_view range, size_t base, Visit&& visit) {
  struct Frame {
    size_t pos, end;
  };
  std::vector<Frame> stack{{0, range.size()}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.end - f.pos < 8) {
      stack.pop_back();
      continue;
    }
    Record r;
    const auto* p = reinterpret_cast<const unsigned char*>(range.data() + f.pos);
    r.version = p[0] & 0x0F;
    r.instance = static_cast<uint16_t>((p[0] >> 4) | (p[1] << 4));
    r.type = static_cast<uint16_t>(p[2] | (p[3] << 8));
    uint32_t len = le32(range, f.pos + 4);
    if (len > f.end - f.pos - 8) {  // runs past its range: the rest of the range is skipped
      stack.pop_back();
      continue;
    }
    r.offset = base + f.pos;
    r.body = range.substr(f.pos + 8, len);
    size_t bodyStart = f.pos + 8;
    f.pos = bodyStart + len;
    if (visit(r) && r.container() && len >= 8) stack.push_back({bodyStart, bodyStart + len});
  }
}

// The body of the first record (depth first) of that type; a container of
// that type is returned without looking inside it.
bool findRecord(std::string_view stream, uint16_t type, std::string_view& body, size_t* offset = nullptr);

// Text atoms. UTF-16LE: zero units dropped, surrogate pairs joined, lone
// surrogates U+FFFD, an odd last byte ignored. Bytes: one character per byte
// (Latin-1); NUL bytes stay as NUL characters.
std::string decodeUTF16LE(std::string_view body);
std::string decodeANSI(std::string_view body);
// The text of a 4000 or 4008 record without trailing NULs, line breaks
// inside a paragraph (vertical tabs) as line feeds; "" for other types.
std::string textOf(uint16_t type, std::string_view body);

}  // namespace quillmere::parser::ppt
