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

// The target of a HYPERLINK field's instruction: its address, with "#" and
// the name of a place in the document (\l) after it; empty for any other
// field and for a link to nothing.
std::string hyperlinkTarget(const std::vector<char32_t>& instruction);

// Drops field instructions: the characters from a field begin (19) up to its
// separator (20) go, the displayed result (20 to the end, 21) stays; the three
// marks themselves go too. Fields nest: an instruction inside a result is
// dropped, a whole field inside an instruction with it. Feed the characters
// in order; keep() answers for each. Header and footer stories skip this (the
// page-number format reads their PAGE / NUMPAGES instructions).
//
// With links on, a HYPERLINK field's target is read from its instruction:
// link() names it while the characters of its result go by (the outermost
// such field's, as a link inside a link is its text).
class FieldFilter {
 public:
  explicit FieldFilter(bool links = false) : links_(links) {}

  bool keep(char32_t c) {
    if (c == kFieldBegin) {
      // Only a field that lies in no other's instruction has its own read.
      if (links_ && inInstruction_ == 0) {
        readingAt_ = open_.size();
        instruction_.clear();
      }
      open_.push_back(true);
      ++inInstruction_;
      return false;
    }
    if (c == kFieldSeparator) {
      if (!open_.empty() && open_.back()) {
        open_.back() = false;
        --inInstruction_;
        if (readingAt_ == open_.size() - 1) {
          if (linkAt_ == kNone) {
            target_ = hyperlinkTarget(instruction_);
            if (!target_.empty()) {
              linkAt_ = open_.size() - 1;
              ++linksOpened_;
            }
          }
          readingAt_ = kNone;
          instruction_.clear();
        }
      }
      return false;
    }
    if (c == kFieldEnd) {
      if (!open_.empty()) {
        if (open_.back()) --inInstruction_;
        if (readingAt_ == open_.size() - 1) readingAt_ = kNone;
        if (linkAt_ == open_.size() - 1) linkAt_ = kNone;
        open_.pop_back();
      }
      return false;
    }
    if (inInstruction_ == 0) return true;
    if (readingAt_ == open_.size() - 1 && instruction_.size() < kMaxInstruction) instruction_.push_back(c);
    return false;
  }

  // The target of the link whose result the last kept character belongs to,
  // or null.
  const std::string* link() const { return linkAt_ == kNone ? nullptr : &target_; }
  // A number of its own for each link, 0 outside links.
  std::size_t linkId() const { return linkAt_ == kNone ? 0 : linksOpened_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Longer instructions are cut there (no address runs so long).
  static constexpr std::size_t kMaxInstruction = 8192;
  bool links_ = false;
  std::vector<bool> open_;  // per open field: still in its instruction
  std::size_t inInstruction_ = 0;
  std::size_t readingAt_ = kNone;  // the field whose instruction is being read
  std::vector<char32_t> instruction_;
  std::size_t linkAt_ = kNone;  // the link field whose result is going by
  std::string target_;
  std::size_t linksOpened_ = 0;
};

// A stretch of a story's characters [from, to) inside a link.
struct LinkSpan {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string url;
};

// The story without field instructions and field marks (filtered in place:
// a story handed over by value costs no second copy). With `links`, the
// stretches of the filtered story that are HYPERLINK results, in order.
DecodedStory dropFieldCodes(DecodedStory story, std::vector<LinkSpan>* links = nullptr);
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

// The text check: whether extractTextFIB's text, or when that is blank the
// printable text of the stream, holds more than white space. Reads the story
// only as far as its first such character.
bool hasText(ByteView wd, ByteView table, const Fib& fib);

}  // namespace quillmere::parser::doc
