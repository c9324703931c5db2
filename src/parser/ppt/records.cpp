/*
 * Turns the raw bytes of the record stream into numbers, records and UTF-8 text. le16 and le32
 * check no bounds, so a caller proves the range first, as recordAt and decodeUTF16LE do. Record
 * bodies are views into the caller's stream, which must outlive them.
 */
#include "parser/ppt/records.h"

#include "base/utf8.h"

namespace quillmere::parser::ppt {

uint32_t le32(std::string_view b, size_t at) {
  auto u = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + k])); };
  return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

uint16_t le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The checks subtract from the stream size instead of adding to `at`, so a huge length cannot wrap
// around. With 20 bytes and `at` 4, a body of up to 8 bytes fits. On false, `out` is untouched.
bool recordAt(std::string_view stream, size_t at, Record& out) {
  if (at > stream.size() || stream.size() - at < 8) return false;
  uint32_t len = le32(stream, at + 4);
  if (len > stream.size() - at - 8) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + at);
  out.version = p[0] & 0x0F;
  out.instance = static_cast<uint16_t>((p[0] >> 4) | (p[1] << 4));
  out.type = static_cast<uint16_t>(p[2] | (p[3] << 8));
  out.offset = at;
  out.body = stream.substr(at + 8, len);
  return true;
}

bool findRecord(std::string_view stream, uint16_t type, std::string_view& body, size_t* offset) {
  bool found = false;
  walkRecords(stream, 0, [&](const Record& r) {
    // Returning false skips only a container's contents and does not end the walk, so this test
    // keeps later siblings from replacing the first match.
    if (found) return false;
    if (r.type == type) {
      found = true;
      body = r.body;
      if (offset) *offset = r.offset;
      return false;
    }
    return true;
  });
  return found;
}

std::string decodeUTF16LE(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  const size_t units = body.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    char32_t u = le16(body, 2 * i);
    if (u == 0) continue;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The pair may be split by a zero unit only in damaged files; join adjacent units only.
      if (i + 1 < units) {
        char32_t lo = le16(body, 2 * (i + 1));
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i passes the low
          // half.
          base::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          ++i;
          continue;
        }
      }
      base::appendUtf8(out, 0xFFFD);
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) u = 0xFFFD;
    base::appendUtf8(out, u);
  }
  return out;
}

std::string decodeANSI(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 4);
  for (unsigned char c : body) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      base::appendUtf8(out, c);
  }
  return out;
}

// Only byte atoms can still end in NULs here, as decodeUTF16LE drops zero units.
std::string textOf(uint16_t type, std::string_view body) {
  std::string t;
  if (type == kTextCharsAtom)
    t = decodeUTF16LE(body);
  else if (type == kTextBytesAtom)
    t = decodeANSI(body);
  while (!t.empty() && t.back() == '\0') t.pop_back();
  // A vertical tab is a line break inside the paragraph.
  for (char& c : t)
    if (c == '\v') c = '\n';
  return t;
}

}  // namespace quillmere::parser::ppt
