// Word 6.0 and Word 95 files (FIB version below Word 97's 193): their text
// lies between fcMin and fcMac as 8-bit characters of the code page of the
// document's language; no piece table, and formatting records of another
// form, which this reader does not read.
#pragma once
#include <string>

#include "core/document.h"
#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

inline constexpr int kWord97Fib = 193;

// A stream of no FIB at all (version 0) is none of them.
inline bool beforeWord97(const Fib& fib) { return fib.nFib > 0 && fib.nFib < kWord97Fib; }

// The Windows code page of a language id (1252 for languages written in
// Latin letters and for ids not known).
int codepageOfLid(int lid);

struct OlderText {
  core::List<core::Block> blocks;  // paragraphs and cell-mark tables
  int codepage = 1252;
};
// The main story (fcMin to fcMac, cut to the FIB's character count when that
// lies inside), split as the raw pass splits text.
OlderText readOlderText(ByteView wd, const Fib& fib);

// The warning of such a file: what of it is read, and which version it is.
std::string olderVersionWarning(const Fib& fib, int codepage);

}  // namespace quillmere::parser::doc
