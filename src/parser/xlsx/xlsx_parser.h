// The .xlsx reader.
#pragma once
#include <cstddef>

#include "parser/parser.h"

namespace quillmere::parser::xlsx {

class XlsxParser final : public parser::Parser {
 public:
  // Past `maxModelText` the read fails (workbook JSON, ReadXLSX, has a
  // larger cap of its own).
  explicit XlsxParser(std::size_t maxModelText = kMaxModelText) : maxModelText_(maxModelText) {}
  bool CanParse(std::string_view path, std::string_view data) const override;
  Result<ParseResult> Parse(std::string_view data) const override;
  std::vector<std::string> Supported() const override;

 private:
  std::size_t maxModelText_;
};

}  // namespace quillmere::parser::xlsx
