// Record streams of PowerPoint 97-2003 documents built in the tests, wrapped
// in a compound file by libgsf's own writer.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "../ole/ole_builder.h"

namespace ppttest {

inline std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string header(uint16_t type, uint32_t len, bool container, uint16_t instance = 0) {
  uint16_t vi = static_cast<uint16_t>((container ? 0xF : 0) | (instance << 4));
  std::string s;
  s += static_cast<char>(vi & 0xFF);
  s += static_cast<char>(vi >> 8);
  s += static_cast<char>(type & 0xFF);
  s += static_cast<char>(type >> 8);
  return s + le32(len);
}

inline std::string atom(uint16_t type, const std::string& body, uint16_t instance = 0) {
  return header(type, static_cast<uint32_t>(body.size()), false, instance) + body;
}

inline std::string container(uint16_t type, std::initializer_list<std::string> kids, uint16_t instance = 0) {
  std::string body;
  for (const auto& k : kids) body += k;
  return header(type, static_cast<uint32_t>(body.size()), true, instance) + body;
}

// TextCharsAtom of UTF-16 units.
inline std::string chars(const std::u16string& text) {
  std::string body;
  for (char16_t u : text) body += static_cast<char>(u & 0xFF), body += static_cast<char>(u >> 8);
  return atom(4000, body);
}
inline std::string bytesAtom(const std::string& bytes) { return atom(4008, bytes); }
inline std::string textHeader(uint32_t type) { return atom(3999, le32(type)); }
inline std::string slidePersist(uint32_t persistId, uint32_t slideId) {
  return atom(1011, le32(persistId) + le32(0) + le32(0) + le32(slideId) + le32(0));
}
inline std::string notesAtom(uint32_t slideIdRef) { return atom(1009, le32(slideIdRef) + le32(0)); }

// `depth` containers of `type`, each holding the next, around `inner`
// (built in one pass: prepending one by one would copy the whole every time).
inline std::string nested(uint16_t type, int depth, const std::string& inner) {
  std::string out;
  out.reserve(static_cast<size_t>(depth) * 8 + inner.size());
  for (int i = 0; i < depth; ++i)
    out += header(type, static_cast<uint32_t>(inner.size() + 8 * static_cast<size_t>(depth - 1 - i)), true);
  return out + inner;
}

inline std::string pptFile(const std::string& stream, std::vector<oletest::Stream> more = {}) {
  more.insert(more.begin(), {"PowerPoint Document", stream});
  return oletest::buildCompoundFile(more);
}

}  // namespace ppttest
