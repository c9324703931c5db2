/*
 * Converts text between UTF-8, code points and UTF-16, replacing what is malformed instead of
 * failing. UTF-8 is read through decodeUtf8At, whose cursor moves by at least one byte per call,
 * so the loops built on it end for any input and agree on where a code point stops. Writing goes
 * through appendUtf8, which applies the same limits on code points.
 */
#include "base/utf8.h"

namespace quillmere::base {

// Needs pos < s.size(). The lead byte gives the length and the top bits, and each further byte
// adds six bits: E4 B8 AD starts as 4 and ends as 0x4E2D.
char32_t decodeUtf8At(std::string_view s, size_t& pos) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int len;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + len > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = at(pos + k);
    if ((cc & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms: E0 80 80 yields 0, which is below min
  // 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // Skips only the lead byte, so the bytes after it are examined afresh and a valid character
    // among them is not lost.
    ++pos;
    return kReplacement;
  }
  pos += len;
  return cp;
}

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) out.push_back(decodeUtf8At(s, pos));
  return out;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) appendUtf8(out, c);
  return out;
}

bool isValidUtf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t before = pos;
    char32_t cp = decodeUtf8At(s, pos);
    // A genuine U+FFFD is three bytes; a replacement for a bad byte is one.
    if (cp == kReplacement && pos - before == 1) return false;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t pos = 0;
  while (pos < s.size()) appendUtf8(out, decodeUtf8At(s, pos));
  return out;
}

size_t codePointCount(std::string_view s) {
  size_t n = 0, pos = 0;
  while (pos < s.size()) {
    decodeUtf8At(s, pos);
    ++n;
  }
  return n;
}

std::vector<size_t> codePointOffsets(std::string_view s) {
  std::vector<size_t> out;
  size_t pos = 0;
  while (pos < s.size()) {
    out.push_back(pos);
    decodeUtf8At(s, pos);
  }
  // With this end entry, code point k spans out[k] to out[k + 1], the last one included; empty
  // text gives just {0}.
  out.push_back(s.size());
  return out;
}

std::string utf16ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
      } else {
        // The following unit is not consumed, so an ordinary character after a lone high half is
        // kept.
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = decodeUtf8At(s, pos);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      // decodeUtf8At does not return surrogates, so this unit cannot be taken for half of a pair.
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace quillmere::base
