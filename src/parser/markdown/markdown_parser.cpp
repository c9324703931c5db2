#include "parser/markdown/markdown_parser.h"

#include "base/ascii.h"

namespace quillmere::parser::markdown {

bool MarkdownParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  (void)data;
  return base::endsWith(name, ".md") || base::endsWith(name, ".markdown");
}

// Placeholder until the Markdown reader lands.
Result<ParseResult> MarkdownParser::Parse(std::string_view) const { return makeError("markdown reader not available"); }

std::vector<std::string> MarkdownParser::Supported() const { return {".md", ".markdown"}; }

}  // namespace quillmere::parser::markdown
