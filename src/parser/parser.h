// The interface every format reader implements. Readers keep no state: one
// instance serves every call, also from several threads at once.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/document.h"

namespace quillmere::parser {

// What a reader returns on success: the document and the problems it met.
struct ParseResult {
  core::Document document;
  std::vector<core::Warning> warnings;
};

// The compound-file signature of legacy Office files (.doc, .xls, .ppt).
inline constexpr std::string_view kCompoundFileSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

class Parser {
 public:
  virtual ~Parser() = default;
  // Whether the reader would take this file. The registry chooses by
  // extension alone and never calls this.
  virtual bool CanParse(std::string_view path, std::string_view data) const = 0;
  // Reads the whole input; on failure no document and an error.
  virtual Result<ParseResult> Parse(std::string_view data) const = 0;
  // Lower-case extensions with the leading ".", that the reader claims.
  virtual std::vector<std::string> Supported() const = 0;
};

}  // namespace quillmere::parser
