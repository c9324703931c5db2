// The .xls reader.
#pragma once
#include "parser/parser.h"

namespace quillmere::parser::xls {

class XlsParser final : public parser::Parser {
 public:
  bool CanParse(std::string_view path, std::string_view data) const override;
  Result<ParseResult> Parse(std::string_view data) const override;
  // Row by row, never holding the model.
  Result<std::vector<core::Warning>> WriteJson(std::string_view data,
                                               const std::function<void(std::string_view)>& write) const override;
  std::vector<std::string> Supported() const override;
};

}  // namespace quillmere::parser::xls
