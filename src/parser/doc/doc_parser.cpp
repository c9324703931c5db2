#include "parser/doc/doc_parser.h"

#include "base/ascii.h"

namespace quillmere::parser::doc {

bool DocParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  return base::endsWith(name, ".doc") && !(data.size() >= 8 && base::startsWith(data, "PK"));
}

// Placeholder until the .doc reader lands.
Result<ParseResult> DocParser::Parse(std::string_view) const { return makeError("doc reader not available"); }

std::vector<std::string> DocParser::Supported() const { return {".doc"}; }

}  // namespace quillmere::parser::doc
