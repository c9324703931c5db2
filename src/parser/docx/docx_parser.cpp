/*
 * Claims input by its .docx extension or, whatever its name, by the PK that opens a zip archive
 * with at least four bytes; readDocx does all the reading.
 */
#include "parser/docx/docx_parser.h"

#include "base/ascii.h"
#include "parser/docx/reader.h"

namespace quillmere::parser::docx {

bool DocxParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  return (name.size() >= 5 && base::endsWith(name, ".docx")) || (data.size() >= 4 && base::startsWith(data, "PK"));
}

Result<ParseResult> DocxParser::Parse(std::string_view data) const { return readDocx(data); }

std::vector<std::string> DocxParser::Supported() const { return {".docx"}; }

}  // namespace quillmere::parser::docx
