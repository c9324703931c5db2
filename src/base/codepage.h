// Legacy code pages (Windows and Mac code page numbers, as .doc, .xls, .ppt
// and RTF files name them) decoded to UTF-8 over glibc iconv. Every byte that
// does not decode becomes U+FFFD; a sequence cut off at the end of the input
// gives one U+FFFD per byte. Stateful pages (CP1258 composes a base letter
// with the tone mark after it) are flushed at the end of each call.
//
// A decoder owns its iconv handle: use one per thread (a reader makes its own
// per file); every call starts from the initial state.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::base {

// The iconv name for a code page number, or none when the number is not one
// this module knows. 65001 is UTF-8 and 1200/1201 UTF-16 (LE/BE).
std::optional<std::string_view> codepageCharset(int codepage);

class CodepageDecoder {
 public:
  // Error "unknown code page N" or "code page N: <iconv failure>".
  static Result<CodepageDecoder> ForCodepage(int codepage);

  CodepageDecoder(CodepageDecoder&& o) noexcept;
  CodepageDecoder& operator=(CodepageDecoder&& o) noexcept;
  CodepageDecoder(const CodepageDecoder&) = delete;
  CodepageDecoder& operator=(const CodepageDecoder&) = delete;
  ~CodepageDecoder();

  int codepage() const { return codepage_; }

  // The whole input as UTF-8.
  std::string decode(std::string_view bytes);
  // Appends the decoded text to `out`.
  void decodeTo(std::string_view bytes, std::string& out);

  // One decoded character and the offset in the input of its first byte (a
  // double-byte character keeps the position of its lead byte; a character
  // composed from several input characters keeps the first one's).
  struct Char {
    char32_t cp;
    std::size_t offset;
  };
  std::vector<Char> decodeChars(std::string_view bytes);

  // Whether the input ends inside a multi-byte sequence that more bytes could
  // complete (a lone lead byte of a double-byte page).
  bool endsIncomplete(std::string_view bytes);

 private:
  CodepageDecoder(int codepage, void* cd, bool singleByte);
  void buildTable();

  int codepage_ = 0;
  void* cd_ = nullptr;  // iconv_t; null for UTF-8
  // Stateless single-byte pages decode through a table built once.
  bool singleByte_ = false;
  std::vector<char32_t> table_;
};

// Convenience: decodes with a fresh decoder; an unknown code page decodes
// the bytes as UTF-8 (bad bytes U+FFFD).
std::string decodeCodepage(std::string_view bytes, int codepage);

}  // namespace quillmere::base
