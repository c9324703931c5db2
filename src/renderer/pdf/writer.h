// The PDF writer: one Document into the bytes of a PDF file.
#pragma once
#include <string>

#include "base/result.h"
#include "core/document.h"

namespace quillmere::renderer::pdf {

Result<std::string> WritePDF(const core::Document& doc);

}  // namespace quillmere::renderer::pdf
