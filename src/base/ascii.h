// ASCII-only case helpers: format names, extensions and XML names are ASCII,
// and locale-dependent tolower would be wrong for them.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::base {

// Takes an int so that callers can pass bytes as unsigned char: 'A' (65) becomes 97, while bytes
// from 0x80 up, such as parts of UTF-8 characters, pass unchanged.
constexpr int asciiLower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
constexpr int asciiUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

inline std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(asciiLower(static_cast<unsigned char>(ch)));
  return out;
}
inline std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(asciiUpper(static_cast<unsigned char>(ch)));
  return out;
}
inline bool equalsFoldAscii(std::string_view a, std::string_view b) {
  // Folding keeps the length, so differing sizes settle the answer, and the loop can index both
  // views with the same i.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
// substr stops at the end of s, so an s shorter than p compares unequal; an empty p matches any s.
inline bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
inline bool endsWith(std::string_view s, std::string_view p) {
  // The size test must come first: for an s shorter than p the unsigned subtraction would wrap and
  // substr would throw.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
inline bool endsWithFoldAscii(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && equalsFoldAscii(s.substr(s.size() - p.size()), p);
}
// Returns a view into the caller's storage, which must outlive it; input of white space alone
// gives an empty view.
inline std::string_view trimAscii(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}
constexpr bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Exactly six hexadecimal digits: an "RRGGBB" colour.
constexpr bool isHexColor6(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (!isHexDigit(c)) return false;
  return true;
}

}  // namespace quillmere::base
