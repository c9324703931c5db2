// Formatting pages (FKPs) and property modifiers (sprms): the runs of
// character and paragraph properties by byte position in the WordDocument
// stream. The raw pass reads paragraph alignment and row ends from them; the
// formatted pass resolves whole property sets.
#pragma once
#include <cstdint>
#include <vector>

#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

// One run of a formatting page: bytes [fcStart, fcEnd) of the WordDocument
// stream, its modifiers and (paragraph runs) its style index, -1 when absent.
struct Span {
  std::uint32_t fcStart = 0;
  std::uint32_t fcEnd = 0;
  ByteView grpprl;
  int istd = -1;
};

// Operand size of a sprm by its top three bits; -1 for variable sizes.
int sprmOperandSize(std::uint16_t sprm);

// Calls visit(sprm, operand) for each modifier, stopping at the first one
// that does not fit.
template <class Visit>
void iterSprms(ByteView grpprl, Visit&& visit) {
  std::size_t pos = 0;
  while (grpprl.has(pos, 2)) {
    std::uint16_t sprm = grpprl.u16(pos);
    pos += 2;
    int size = sprmOperandSize(sprm);
    std::size_t start = pos, len = 0;
    if (size >= 0) {
      len = static_cast<std::size_t>(size);
    } else {
      if (!grpprl.has(pos, 1)) return;
      if (sprm == 0xD608 || sprm == 0xD606) {
        if (!grpprl.has(pos, 2)) return;
        std::uint16_t c = grpprl.u16(pos);
        if (c == 0) return;
        len = static_cast<std::size_t>(c) + 1;
      } else {
        len = static_cast<std::size_t>(grpprl.u8(pos)) + 1;
      }
    }
    if (!grpprl.has(start, len)) return;
    visit(sprm, grpprl.sub(start, len));
    pos = start + len;
  }
}

std::vector<Span> walkChpx(ByteView table, ByteView wd, FcLcb plcfBte);
std::vector<Span> walkPapx(ByteView table, ByteView wd, FcLcb plcfBte);
// The run holding byte `pos` (runs in page order), or null.
const Span* findSpan(const std::vector<Span>& spans, std::uint32_t pos);

}  // namespace quillmere::parser::doc
