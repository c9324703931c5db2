// The File Information Block fields the reader uses, from the start of the
// WordDocument stream.
#pragma once
#include <cstdint>

#include "parser/doc/bytes.h"

namespace quillmere::parser::doc {

// A position and length in the table stream (0, 0 when the FIB is too short).
struct FcLcb {
  std::uint32_t fc = 0;
  std::uint32_t lcb = 0;
};

struct Fib {
  std::uint16_t wIdent = 0;
  std::uint16_t nFib = 0;
  std::uint16_t lid = 0;    // the document's language (a Windows language id)
  std::uint16_t flags = 0;  // the 16 bits at byte 10
  bool encrypted = false;   // flags bit 0x0100
  bool whichTblStm = false; // flags bit 0x0200: the table stream is 1Table
  std::uint32_t fcMin = 0;
  std::uint32_t fcMac = 0;  // the file position after the last text character
  std::uint32_t ccpText = 0;
  std::uint32_t ccpFtn = 0;
  std::uint32_t ccpHdd = 0;  // characters in the header story
  FcLcb stshf;        // style sheet
  FcLcb plcffndTxt;   // footnote text boundaries
  FcLcb plcfHdd;      // header and footer story boundaries
  FcLcb plcfBteChpx;  // character formatting pages
  FcLcb plcfBtePapx;  // paragraph formatting pages
  FcLcb sttbfFfn;     // font table
  FcLcb clx;          // piece table
  FcLcb plfLst;       // list definitions
  FcLcb plfLfo;       // list overrides
  FcLcb plcSpaMom;    // anchors of the main story's drawn objects
  FcLcb dggInfo;      // the drawings and their picture store
  FcLcb codepagePair; // the pair at 810/814 (a code-page candidate in some writers)
};

inline constexpr std::uint16_t kFibEncrypted = 0x0100;
inline constexpr std::uint16_t kFibWhichTblStm = 0x0200;

// Byte offset of the fc of the pair at `fcOffset`, read when the stream is
// longer than the lcb's offset plus 3.
FcLcb readPair(ByteView wd, std::size_t fcOffset);
Fib readFib(ByteView wd);

}  // namespace quillmere::parser::doc
