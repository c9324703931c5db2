// The CSV/TSV reader.
#pragma once
#include <cstddef>

#include "parser/parser.h"

namespace quillmere::parser::csv {

class CsvParser final : public parser::Parser {
 public:
  // Past `maxModelText` of the model's text the read fails.
  explicit CsvParser(std::size_t maxModelText = kMaxModelText) : maxModelText_(maxModelText) {}
  bool CanParse(std::string_view path, std::string_view data) const override;
  Result<ParseResult> Parse(std::string_view data) const override;
  // Reads the input twice, measuring first, so an error returns before `write` is ever called.
  Result<std::vector<core::Warning>> WriteJson(std::string_view data,
                                               const std::function<void(std::string_view)>& write) const override;
  std::vector<std::string> Supported() const override;

 private:
  // Limit on the JSON length that Parse and WriteJson add up record by record, frame included;
  // passing it fails with kTooLarge.
  std::size_t maxModelText_;
};

}  // namespace quillmere::parser::csv
