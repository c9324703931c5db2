// Plain text of a .doc file: the field filter, the main story's text for the
// text check and the raw pass, and the printable-text scan of any stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"
#include "parser/doc/pieces.h"

namespace quillmere::parser::doc {

inline constexpr char32_t kFieldBegin = 0x13;
inline constexpr char32_t kFieldSeparator = 0x14;
inline constexpr char32_t kFieldEnd = 0x15;

// Drops field instructions: the characters from a field begin (19) up to its
// separator (20) go, the displayed result (20 to the end, 21) stays; the three
// marks themselves go too. Fields nest: an instruction inside a result is
// dropped, a whole field inside an instruction with it. Feed the characters
// in order; keep() answers for each. Header and footer stories skip this (the
// page-number format reads their PAGE / NUMPAGES instructions).
class FieldFilter {
 public:
  bool keep(char32_t c) {
    if (c == kFieldBegin) {
      open_.push_back(true);
      ++inInstruction_;
      return false;
    }
    if (c == kFieldSeparator) {
      if (!open_.empty() && open_.back()) {
        open_.back() = false;
        --inInstruction_;
      }
      return false;
    }
    if (c == kFieldEnd) {
      if (!open_.empty()) {
        if (open_.back()) --inInstruction_;
        open_.pop_back();
      }
      return false;
    }
    return inInstruction_ == 0;
  }

 private:
  std::vector<bool> open_;  // per open field: still in its instruction
  std::size_t inInstruction_ = 0;
};

// The story without field instructions and field marks.
DecodedStory dropFieldCodes(const DecodedStory& story);
std::vector<char32_t> dropFieldCodes(std::vector<char32_t> chars);

// UTF-16LE code units (an odd last byte ignored) as UTF-8; pairs joined,
// lone halves U+FFFD.
std::string utf16leToString(std::string_view bytes);

// Printable text of any byte stream, as lines (UTF-16 when it looks so).
std::string scanText(std::string_view bytes);

// The main story's characters as the text check and the raw pass see them:
// the piece table, else the UTF-16 text from fcMin, with field codes
// dropped; empty when neither gives anything (the caller scans instead).
// Control characters are left as they are.
std::vector<char32_t> mainStoryChars(ByteView wd, ByteView table, const Fib& fib);

// The text check's text (`extractTextFIB`): CR as LF, VT and FF as a space,
// cell marks as tabs, 8 as LF; scanText when the story gives nothing.
std::string extractTextFIB(ByteView wd, ByteView table, const Fib& fib);

// Whether the text holds nothing but white space.
bool isBlank(std::string_view utf8);

}  // namespace quillmere::parser::doc
