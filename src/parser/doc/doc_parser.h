// The .doc reader.
#pragma once
#include "parser/parser.h"

namespace quillmere::parser::doc {

class DocParser final : public parser::Parser {
 public:
  bool CanParse(std::string_view path, std::string_view data) const override;
  Result<ParseResult> Parse(std::string_view data) const override;
  std::vector<std::string> Supported() const override;
};

}  // namespace quillmere::parser::doc
