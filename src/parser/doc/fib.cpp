/*
 * Decodes header fields at fixed byte offsets, each behind its own length test, so a short stream
 * leaves the fields it cannot hold at zero instead of throwing ByteFault.
 */
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

FcLcb readPair(ByteView wd, std::size_t fcOffset) {
  std::size_t lcbOffset = fcOffset + 4;
  // Both halves must fit: for offset 162 the lcb fills bytes 166 to 169, so 169 bytes give {0, 0}
  // and 170 are enough.
  if (wd.size() <= lcbOffset + 3) return {};
  return {wd.u32(fcOffset), wd.u32(lcbOffset)};
}

Fib readFib(ByteView wd) {
  Fib f;
  if (wd.size() >= 4) {
    f.wIdent = wd.u16(0);
    f.nFib = wd.u16(2);
  }
  if (wd.size() >= 8) f.lid = wd.u16(6);
  if (wd.size() >= 12) {
    f.flags = wd.u16(10);
    f.encrypted = (f.flags & kFibEncrypted) != 0;
    f.whichTblStm = (f.flags & kFibWhichTblStm) != 0;
  }
  if (wd.size() >= 28) f.fcMin = wd.u32(24);
  if (wd.size() >= 32) f.fcMac = wd.u32(28);
  if (wd.size() > 79) f.ccpText = wd.u32(76);
  if (wd.size() > 103) {
    f.ccpFtn = wd.u32(80);
    f.ccpHdd = wd.u32(84);
  }
  f.stshf = readPair(wd, 162);
  f.plcffndTxt = readPair(wd, 178);
  f.plcfHdd = readPair(wd, 242);
  f.plcfBteChpx = readPair(wd, 250);
  f.plcfBtePapx = readPair(wd, 258);
  f.sttbfFfn = readPair(wd, 274);
  f.clx = readPair(wd, 418);
  f.plfLst = readPair(wd, 738);
  f.plfLfo = readPair(wd, 746);
  f.plcSpaMom = readPair(wd, 474);
  f.dggInfo = readPair(wd, 554);
  f.codepagePair = readPair(wd, 810);
  return f;
}

}  // namespace quillmere::parser::doc
