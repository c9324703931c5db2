#include "parser/pptx/pptx_parser.h"

#include "base/ascii.h"

namespace quillmere::parser::pptx {

bool PptxParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  (void)data;
  return base::endsWith(name, ".pptx");
}

// Placeholder until the .pptx reader lands.
Result<ParseResult> PptxParser::Parse(std::string_view) const { return makeError("pptx reader not available"); }

std::vector<std::string> PptxParser::Supported() const { return {".pptx"}; }

}  // namespace quillmere::parser::pptx
