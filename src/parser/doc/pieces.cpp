/*
 * Turns a file's piece table into a list of pieces and decodes ranges of characters through it.
 * The table stream gives the Clx, the Clx its PlcPcd and the PlcPcd the pieces; walkStory then
 * reads the text bytes from the other stream, `wd`. The main-story functions run that whole path
 * and add the code page, while the other decoders take pieces that are already read. A missing or
 * malformed table shows up as an empty result, not as an exception raised here.
 */
#include "parser/doc/pieces.h"

#include <algorithm>
#include <optional>

#include "base/codepage.h"
#include "base/utf8.h"

namespace quillmere::parser::doc {

// The walk goes on after a type 2 entry, so the last one wins. An unknown type byte ends the walk
// and keeps what was found; a truncated entry discards even an earlier find.
std::optional<ByteView> findPlcPcd(ByteView clx) {
  std::optional<ByteView> found;
  std::size_t pos = 0;
  while (pos < clx.size()) {
    std::uint8_t type = clx.u8(pos);
    if (type == 1) {
      if (!clx.has(pos, 3)) return std::nullopt;
      // One type byte, a 16-bit length, then the data. A length that runs past the end just ends
      // the loop.
      pos += 3 + clx.u16(pos + 1);
    } else if (type == 2) {
      if (!clx.has(pos, 5)) return std::nullopt;
      std::uint32_t size = clx.u32(pos + 1);
      if (size == 0 || !clx.has(pos + 5, size)) return std::nullopt;
      found = clx.sub(pos + 5, size);
      pos += 5 + static_cast<std::size_t>(size);
    } else {
      break;
    }
  }
  return found;
}

std::vector<Piece> readPieces(ByteView plc) {
  std::vector<Piece> out;
  if (plc.size() < 12) return out;
  // n pieces take n + 1 CPs of 4 bytes and n descriptors of 8, so 12n + 4 bytes. With 28 bytes n
  // is 2, the descriptors start at 12 and the last ends at 28.
  std::size_t n = (plc.size() - 4) / 12;
  std::size_t pcdBase = 4 * (n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!plc.has(pcdBase + 8 * i, 8)) break;
    Piece p;
    p.cpStart = plc.u32(4 * i);
    p.cpEnd = plc.u32(4 * (i + 1));
    std::uint32_t fc = plc.u32(pcdBase + 8 * i + 2);
    p.compressed = (fc & 0x40000000u) != 0;
    // Compressed pieces store twice their byte position: 0x40000800 gives 0x800 / 2 = 0x400.
    p.start = p.compressed ? (fc & 0x3FFFFFFFu) / 2 : (fc & 0x3FFFFFFFu);
    out.push_back(p);
  }
  return out;
}

std::vector<Piece> piecesOf(ByteView wd, ByteView table, const Fib& fib) {
  (void)wd;
  if (fib.clx.lcb == 0 || !table.has(fib.clx.fc, fib.clx.lcb)) return {};
  auto plc = findPlcPcd(table.sub(fib.clx.fc, fib.clx.lcb));
  if (!plc) return {};
  return readPieces(*plc);
}

std::optional<std::uint32_t> cpAtByte(const std::vector<Piece>& pieces, std::uint32_t pos) {
  for (const Piece& p : pieces) {
    if (p.cpStart >= p.cpEnd || pos < p.start) continue;
    // For a UTF-16 piece at byte 1024 with CPs 100 to 110, byte 1029 gives 5 / 2 = 2, so CP 102:
    // either byte of a unit finds it.
    const std::uint64_t offset = (pos - p.start) / (p.compressed ? 1 : 2);
    if (offset < p.cpEnd - p.cpStart) return static_cast<std::uint32_t>(p.cpStart + offset);
  }
  return std::nullopt;
}

bool knownCodepage(int cp) {
  return cp == 874 || cp == 932 || cp == 936 || cp == 949 || cp == 950 || (cp >= 1250 && cp <= 1258) ||
         (cp >= 10000 && cp <= 10003) || cp == 10008 || cp == 65001;
}

int detectDocCodepage(ByteView wd, ByteView table) {
  if (wd.size() > 817) {
    std::uint32_t fc = wd.u32(810), lcb = wd.u32(814);
    // The length test keeps the two bytes read at 46 inside the range just checked.
    if (lcb != 0 && lcb > 48 && table.has(fc, lcb)) {
      int candidate = table.u16(static_cast<std::size_t>(fc) + 46);
      if (knownCodepage(candidate)) return candidate;
    }
  }
  return 1252;
}

namespace {

// Sums the overlap of each piece with [from, to). Overlapping pieces could count characters twice,
// hence the 64-bit sum and the cap at the length of the range, which is 0 when `from` lies beyond
// `to`.
std::uint32_t storyLength(const std::vector<Piece>& pieces, std::uint32_t from, std::uint32_t to) {
  std::uint64_t n = 0;
  for (const Piece& p : pieces) {
    std::uint32_t lo = std::max(p.cpStart, from), hi = std::min(p.cpEnd, to);
    if (lo < hi) n += hi - lo;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, to - std::min(from, to)));
}

}  // namespace

DecodedStory decodeStory(ByteView wd, const std::vector<Piece>& pieces, std::uint32_t from, std::uint32_t to,
                         int codepage, bool withCps) {
  DecodedStory out;
  out.withCps = withCps;
  // Room for the story as the pieces give it, never more than the stream
  // could hold (a CP takes at least one byte).
  std::size_t room = std::min<std::size_t>(storyLength(pieces, from, to), wd.size());
  out.chars.reserve(room);
  out.bytePos.reserve(room);
  if (withCps) out.cps.reserve(room);
  walkStory(wd, pieces, from, to, codepage, [&](char32_t c, std::uint32_t pos, std::uint32_t cp) { out.push(c, pos, cp); });
  return out;
}

std::vector<char32_t> decodeStoryChars(ByteView wd, const std::vector<Piece>& pieces, std::uint32_t from,
                                       std::uint32_t to, int codepage) {
  std::vector<char32_t> out;
  out.reserve(std::min<std::size_t>(storyLength(pieces, from, to), wd.size()));
  walkStory(wd, pieces, from, to, codepage, [&](char32_t c, std::uint32_t, std::uint32_t) { out.push_back(c); });
  return out;
}

DecodedStory decodeMainRunes(ByteView wd, ByteView table, const Fib& fib) {
  auto pieces = piecesOf(wd, table, fib);
  if (pieces.empty()) return {};
  return decodeStory(wd, pieces, 0, fib.ccpText, detectDocCodepage(wd, table));
}

std::vector<char32_t> mainStoryText(ByteView wd, ByteView table, const Fib& fib) {
  auto pieces = piecesOf(wd, table, fib);
  if (pieces.empty()) return {};
  return decodeStoryChars(wd, pieces, 0, fib.ccpText, detectDocCodepage(wd, table));
}

std::string storyText(const std::vector<char32_t>& chars) {
  std::string out;
  out.reserve(chars.size() * 2);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      base::appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      base::appendUtf8(out, base::kReplacement);
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      base::appendUtf8(out, c);
    }
  }
  return out;
}

}  // namespace quillmere::parser::doc
