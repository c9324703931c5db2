// The Markdown reader: line based and small — one block per line (apart from
// code blocks and tables), a handful of inline marks, no nesting.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "parser/parser.h"

namespace quillmere::parser::markdown {

class MarkdownParser final : public parser::Parser {
 public:
  bool CanParse(std::string_view path, std::string_view data) const override;
  Result<ParseResult> Parse(std::string_view data) const override;
  std::vector<std::string> Supported() const override;
};

// The longest line the reader accepts.
inline constexpr std::size_t kMaxLineBytes = 10 * 1024 * 1024;

std::optional<core::Heading> parseHeading(std::string_view line);
core::List<core::Inline> parseInline(std::string_view text);
bool isTableSep(std::string_view line);
// Rows of the table whose header is lines[index], and the index of its last
// line; no rows when the header is not followed by a separator row.
std::pair<core::List<core::List<core::TableCell>>, std::size_t> parseMDTable(
    const std::vector<std::string_view>& lines, std::size_t index);

}  // namespace quillmere::parser::markdown
