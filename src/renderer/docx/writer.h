// The .docx writer: one Document into the bytes of a word-processing package.
#pragma once
#include <string>

#include "base/result.h"
#include "core/document.h"

namespace quillmere::renderer::docx {

Result<std::string> WriteDOCX(const core::Document& doc);

}  // namespace quillmere::renderer::docx
