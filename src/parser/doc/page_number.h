// The page-number record of a .doc file: the first footer (else header)
// story that holds a PAGE field gives the format text and its alignment.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/document.h"
#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"
#include "parser/doc/fkp.h"
#include "parser/doc/pieces.h"
#include "parser/doc/styles.h"

namespace quillmere::parser::doc {

enum class StoryKind { EvenHeader, OddHeader, EvenFooter, OddFooter, FirstHeader, FirstFooter };

// One header or footer story: absolute CPs (the header story starts after
// the main and footnote stories).
struct Hsed {
  std::uint32_t cpStart = 0;
  std::uint32_t cpEnd = 0;
  StoryKind cls = StoryKind::OddFooter;
};

// The non-empty header and footer stories of every section from PlcfHdd
// (six separator stories first, then six stories per section), in the order
// they are tried: each section's odd, first and even footer, then its odd,
// first and even header.
std::vector<Hsed> parsePlcfHdd(ByteView table, const Fib& fib);

struct PageFormat {
  std::string text;
  bool found = false;  // a PAGE field was met
};
// A story's text with PAGE as "{n}", NUMPAGES as "{total}", other fields as
// "«"; the fields' displayed results are left out.
PageFormat buildPageFormat(const std::vector<char32_t>& chars);

std::optional<core::PageNumberConfig> parsePageNumberConfig(ByteView wd, ByteView table, const Fib& fib,
                                                            const std::vector<Piece>& pieces, int codepage,
                                                            const std::vector<Span>& papx,
                                                            PropertyResolver& props);

}  // namespace quillmere::parser::doc
