// The shared string table (xl/sharedStrings.xml) and the text of string
// items: plain and rich runs joined, phonetic runs left out, the escapes
// "_xHHHH_" decoded.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/xlsx/windows.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {

struct Span {
  uint32_t off;
  uint32_t len;
};

class SharedStrings {
 public:
  size_t size() const { return items_.size(); }
  std::string_view at(size_t i) const { return std::string_view(arena_).substr(items_[i].off, items_[i].len); }
  void add(std::string_view s);
  // Room for the items of a table part of that size.
  void reserve(size_t xmlBytes);

 private:
  std::string arena_;
  std::vector<Span> items_;
};

// Reads the table; a part that breaks off keeps the items read so far.
SharedStrings parseSharedStrings(std::string_view xml);
// The same over a part read a piece at a time, in windows cut after an
// item's end tag, so the part is never held whole (`sizeHint`: its declared
// size). Errors are the source's.
Result<SharedStrings> readSharedStrings(const PieceSource& source, uint64_t sizeHint);

// Right after the start tag of a string item (si, is): its text, through the
// item's end tag.
void readStringItem(xml::Tokenizer& tz, xml::Token& tok, std::string& out);

// Decodes "_xHHHH_" escapes ("_x000D_" is a carriage return, "_x005F_" an
// underscore) in place.
void decodeXString(std::string& s);

}  // namespace quillmere::parser::xlsx
