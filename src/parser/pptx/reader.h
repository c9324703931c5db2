// The .pptx reader's whole read: a presentation package into the document
// model, slide by slide in the order of the show, with the warnings met.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/document.h"
#include "parser/parser.h"
#include "parser/pptx/package.h"
#include "zip/zip.h"

namespace quillmere::parser::pptx {

// Errors: "open zip: ...", "no slides found in pptx". A slide part that
// cannot be read is a warning "open NAME: CAUSE" and is left out.
Result<ParseResult> readPptx(std::string_view data, zip::Limits limits = {});

// The slide parts in show order: those the slide list of ppt/presentation.xml
// names through its relationships, then the slide parts it leaves out by
// number; all by number when the list names no existing part.
std::vector<std::string> slideOrder(Package& pkg);
// The number after "ppt/slides/slide" in a part name (slide12.xml 12,
// slide3b.xml 3, slideA.xml 0).
int64_t extractSlideNum(std::string_view partName);

struct PageSize {
  int64_t w = 12192000, h = 6858000;
  bool operator==(const PageSize&) const = default;
};
// sldSz of the presentation part; the defaults where it says nothing.
PageSize parsePresentationSize(std::string_view presentationXml);
// The document properties: title, creator, subject, language, description.
void parseCoreProps(std::string_view coreXml, core::Meta& meta);

}  // namespace quillmere::parser::pptx
