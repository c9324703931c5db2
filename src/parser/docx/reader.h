// The .docx reader's whole read: a Word-processing package into the document
// model, with the warnings met.
#pragma once
#include <string_view>

#include "base/result.h"
#include "parser/parser.h"

namespace quillmere::parser::docx {

// Errors: "open zip: ...", "missing word/document.xml", "open document.xml: ...".
Result<ParseResult> readDocx(std::string_view data);

}  // namespace quillmere::parser::docx
