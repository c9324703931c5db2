// The piece table and the stories it maps: which bytes of the WordDocument
// stream hold which characters, as 8-bit (code page) or UTF-16 text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

struct Piece {
  std::uint32_t cpStart = 0;
  std::uint32_t cpEnd = 0;
  std::uint32_t start = 0;   // first byte in the WordDocument stream
  bool compressed = false;   // 8-bit text (fc bit 30)
};

// The PlcPcd inside a Clx, or none (type 1 entries skipped, type 2 taken).
std::optional<ByteView> findPlcPcd(ByteView clx);
// The pieces of a PlcPcd (empty when it is shorter than 12 bytes).
std::vector<Piece> readPieces(ByteView plcPcd);
// The pieces of the file's own Clx (empty when it lies outside the table stream).
std::vector<Piece> piecesOf(ByteView wd, ByteView table, const Fib& fib);

// The code page of compressed pieces: the candidate at FIB 810/814 when it
// is present and one of the known pages, else 1252 (what the format defines
// for 8-bit text).
int detectDocCodepage(ByteView wd, ByteView table);
bool knownCodepage(int cp);

// A decoded story: one entry per character, with the byte position in the
// WordDocument stream and the CP of its first byte. A UTF-16 code unit is an
// entry of its own (each half of a surrogate pair too); with a double-byte
// code page a character keeps the position and CP of its lead byte.
struct DecodedStory {
  std::vector<char32_t> chars;
  std::vector<std::uint32_t> bytePos;
  std::vector<std::uint32_t> cps;
  std::size_t size() const { return chars.size(); }
  bool empty() const { return chars.empty(); }
  void push(char32_t c, std::uint32_t pos, std::uint32_t cp) {
    chars.push_back(c);
    bytePos.push_back(pos);
    cps.push_back(cp);
  }
};

// The characters whose CP lies in [from, to), in piece order.
DecodedStory decodeStory(ByteView wd, const std::vector<Piece>& pieces, std::uint32_t from, std::uint32_t to,
                         int codepage);
// The main story (CP 0 to ccpText) with the file's code page; empty when the
// piece table cannot be found.
DecodedStory decodeMainRunes(ByteView wd, ByteView table, const Fib& fib);

// The characters of a story as UTF-8: surrogate halves joined, lone halves
// U+FFFD, every other entry as it is.
std::string storyText(const std::vector<char32_t>& chars);

}  // namespace quillmere::parser::doc
