// The raw pass: the main story's plain text split into paragraphs and
// cell-mark tables. It serves when the formatted pass cannot run or fails.
#pragma once
#include <string>
#include <vector>

#include "core/document.h"
#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

// Text with paragraph marks (13) and cell marks (7) in place; `aligns[i]` is
// the alignment of the i-th CR-separated piece ("" for none; the list may be
// empty). Pieces holding cell marks become table rows, other non-blank pieces
// paragraphs; character 2 becomes a footnote reference.
core::List<core::Block> blocksFromRaw(const std::vector<char32_t>& text, const std::vector<std::string>& aligns);

// A story's marks as the raw pass reads them: drawn-object anchors (8) go, a
// manual line break (11) is a line feed and a page break (12) a space.
std::vector<char32_t> rawMarks(std::vector<char32_t> text);

// `extractBlocks`: the story through the piece table, with alignments and
// row ends read from the paragraph formatting pages; else the UTF-16 text
// from fcMin; else the printable text of the stream, one paragraph a line.
core::List<core::Block> extractBlocks(ByteView wd, ByteView table, const Fib& fib);

// The alignment word of a justification code ("" for left and unknown codes).
std::string jcToAlign(int jc);

}  // namespace quillmere::parser::doc
