// multipart/form-data bodies (RFC 7578), parsed in memory.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::server::api {

struct FormPart {
  std::string name;                     // the form field
  std::optional<std::string> filename;  // present for file fields, as sent
  std::string contentType;
  std::string_view data;                // points into the parsed body
};

// The boundary of a "multipart/form-data; boundary=..." content type.
Result<std::string> multipartBoundary(std::string_view contentType);
// The parts of a body; `data` views point into `body`, which must outlive them.
Result<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary);

// The first file part of the field (a part with a file name); error
// "no such file" when none.
Result<FormPart> formFile(std::string_view contentType, std::string_view body, std::string_view field);

}  // namespace quillmere::server::api
