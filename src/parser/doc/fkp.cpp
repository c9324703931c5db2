/*
 * Collects formatting runs from 512-byte pages of the WordDocument stream, located by page numbers
 * in the table stream. Both walkers share one loop that skips unusable pages and runs instead of
 * failing; findSpan searches the flat list they return, which must be in ascending order.
 */
#include "parser/doc/fkp.h"

#include <algorithm>

namespace quillmere::parser::doc {

int sprmOperandSize(std::uint16_t sprm) {
  switch (sprm >> 13) {
    case 0: case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: case 5: return 2;
    // 0xD608 lands here; iterSprms takes the length from the operand itself.
    case 6: return -1;
    default: return 3;
  }
}

namespace {

std::vector<Span> walkPages(ByteView table, ByteView wd, FcLcb bte, bool paragraphs) {
  std::vector<Span> out;
  if (bte.lcb <= 11 || !table.has(bte.fc, bte.lcb)) return out;
  ByteView plc = table.sub(bte.fc, bte.lcb);
  // n + 1 positions precede n page numbers, four bytes each: 20 bytes give n = 2, page numbers
  // starting at byte 12.
  std::size_t n = (plc.size() - 4) / 8;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t p = static_cast<std::uint64_t>(plc.u32(4 * (n + 1) + 4 * i) & 0x3FFFFF) * 512;
    if (!wd.has(static_cast<std::size_t>(p), 512)) continue;
    ByteView page = wd.sub(static_cast<std::size_t>(p), 512);
    std::size_t c = page.u8(511);
    // The caps keep entries clear of the count at byte 511: 101 runs take 4 * 102 + 101 = 509
    // bytes, 29 take 4 * 30 + 13 * 29 = 497.
    if (c == 0 || c > (paragraphs ? 29u : 101u)) continue;
    for (std::size_t k = 0; k < c; ++k) {
      Span s;
      s.fcStart = page.u32(4 * k);
      s.fcEnd = page.u32(4 * k + 4);
      if (s.fcStart >= s.fcEnd) continue;
      if (!paragraphs) {
        std::size_t b = page.u8(4 * (c + 1) + k);
        if (b != 0) {
          std::size_t len = page.u8(2 * b);
          if (2 * b + len <= 511) s.grpprl = page.sub(2 * b + 1, len);
        }
      } else {
        std::size_t b = page.u8(4 * (c + 1) + 13 * k);
        if (b != 0) {
          std::size_t count = page.u8(2 * b), start = 0, len = 0;
          // With b = 100, a count of 5 gives 9 bytes from 201; a zero count followed by 5 gives 10
          // from 202.
          if (count != 0) {
            start = 2 * b + 1;
            len = 2 * count - 1;
          } else if (2 * b + 1 < 511) {
            start = 2 * b + 2;
            len = 2 * static_cast<std::size_t>(page.u8(2 * b + 1));
          }
          if (len >= 2 && page.has(start, len)) {
            s.istd = page.u16(start);
            if (len > 2) s.grpprl = page.sub(start + 2, len - 2);
          }
        }
      }
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace

std::vector<Span> walkChpx(ByteView table, ByteView wd, FcLcb bte) { return walkPages(table, wd, bte, false); }
std::vector<Span> walkPapx(ByteView table, ByteView wd, FcLcb bte) { return walkPages(table, wd, bte, true); }

const Span* findSpan(const std::vector<Span>& spans, std::uint32_t pos) {
  auto it = std::upper_bound(spans.begin(), spans.end(), pos,
                             [](std::uint32_t v, const Span& s) { return v < s.fcEnd; });
  // The first run ending after `pos` may start beyond it, when `pos` falls in a gap.
  if (it == spans.end() || it->fcStart > pos) return nullptr;
  return &*it;
}

}  // namespace quillmere::parser::doc
