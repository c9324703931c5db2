// The piece table and the stories it maps: which bytes of the WordDocument
// stream hold which characters, as 8-bit (code page) or UTF-16 text.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/codepage.h"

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

// The CP of the character whose text starts at byte `pos` of the WordDocument
// stream, or none when no piece holds it.
std::optional<std::uint32_t> cpAtByte(const std::vector<Piece>& pieces, std::uint32_t pos);

// The code page of compressed pieces: the candidate at FIB 810/814 when it
// is present and one of the known pages, else 1252 (what the format defines
// for 8-bit text).
int detectDocCodepage(ByteView wd, ByteView table);
bool knownCodepage(int cp);

// A decoded story: one entry per character, with the byte position in the
// WordDocument stream and (unless left out) the CP of its first byte. A UTF-16 code unit is an
// entry of its own (each half of a surrogate pair too); with a double-byte
// code page a character keeps the position and CP of its lead byte.
struct DecodedStory {
  std::vector<char32_t> chars;
  std::vector<std::uint32_t> bytePos;
  std::vector<std::uint32_t> cps;  // empty when left out
  bool withCps = true;
  std::size_t size() const { return chars.size(); }
  bool empty() const { return chars.empty(); }
  void push(char32_t c, std::uint32_t pos, std::uint32_t cp) {
    chars.push_back(c);
    bytePos.push_back(pos);
    if (withCps) cps.push_back(cp);
  }
};

// Walks the pieces over [from, to) and hands each character, with its byte
// position and CP, to `emit`.
template <class Emit>
void walkStory(ByteView wd, const std::vector<Piece>& pieces, std::uint32_t from, std::uint32_t to, int codepage,
               Emit&& emit) {
  std::optional<base::CodepageDecoder> decoder;
  for (const Piece& p : pieces) {
    if (p.cpStart >= p.cpEnd) continue;
    std::uint32_t lo = std::max(p.cpStart, from), hi = std::min(p.cpEnd, to);
    if (lo >= hi) continue;
    std::uint64_t count = p.cpEnd - p.cpStart;
    if (p.start >= wd.size()) continue;
    if (p.compressed) {
      std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(count, wd.size() - p.start));
      ByteView bytes = wd.sub(p.start, len);
      if (!decoder) {
        auto d = base::CodepageDecoder::ForCodepage(codepage);
        if (!d.ok()) d = base::CodepageDecoder::ForCodepage(1252);
        decoder.emplace(std::move(*d));
      }
      for (const auto& ch : decoder->decodeChars(bytes.bytes())) {
        std::uint32_t cp = p.cpStart + static_cast<std::uint32_t>(ch.offset);
        if (cp < lo) continue;
        if (cp >= hi) break;
        emit(ch.cp, p.start + static_cast<std::uint32_t>(ch.offset), cp);
      }
    } else {
      // The units that lie inside the stream, read straight from its bytes.
      std::uint64_t first = p.start + 2ull * (lo - p.cpStart);
      if (first >= wd.size()) continue;
      std::uint64_t avail = (wd.size() - first) / 2;
      std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(hi, lo + avail));
      ByteView units = wd.sub(static_cast<std::size_t>(first), 2ull * (end - lo));
      const unsigned char* u = reinterpret_cast<const unsigned char*>(units.bytes().data());
      for (std::uint32_t cp = lo; cp < end; ++cp, u += 2)
        emit(static_cast<char32_t>(u[0] | (u[1] << 8)), static_cast<std::uint32_t>(first + 2ull * (cp - lo)), cp);
    }
  }
}

// The characters whose CP lies in [from, to), in piece order; without their
// CPs when `withCps` is false (the formatted pass needs only positions).
DecodedStory decodeStory(ByteView wd, const std::vector<Piece>& pieces, std::uint32_t from, std::uint32_t to,
                         int codepage, bool withCps = true);
// The characters alone, without positions.
std::vector<char32_t> decodeStoryChars(ByteView wd, const std::vector<Piece>& pieces, std::uint32_t from,
                                       std::uint32_t to, int codepage);
// The main story (CP 0 to ccpText) with the file's code page; empty when the
// piece table cannot be found.
DecodedStory decodeMainRunes(ByteView wd, ByteView table, const Fib& fib);
std::vector<char32_t> mainStoryText(ByteView wd, ByteView table, const Fib& fib);

// The characters of a story as UTF-8: surrogate halves joined, lone halves
// U+FFFD, every other entry as it is.
std::string storyText(const std::vector<char32_t>& chars);

}  // namespace quillmere::parser::doc
