/*
 * Connects readPptx to the parser interface; a path is accepted by its ending in any letter case,
 * without a look at the content.
 */
#include "parser/pptx/pptx_parser.h"

#include "base/ascii.h"
#include "parser/pptx/reader.h"

namespace quillmere::parser::pptx {

bool PptxParser::CanParse(std::string_view path, std::string_view) const {
  return base::endsWith(base::toLowerAscii(path), ".pptx");
}

Result<ParseResult> PptxParser::Parse(std::string_view data) const { return readPptx(data); }

std::vector<std::string> PptxParser::Supported() const { return {".pptx"}; }

}  // namespace quillmere::parser::pptx
