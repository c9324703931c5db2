// RTF text under a .doc name: many offices send RTF renamed .doc. The reader
// keeps the body's paragraphs (one run each, with the bold, italic and
// underline switches in force at its first character) and skips what is not
// body text: font, colour and style tables, document information, list and
// revision tables, pictures, objects, headers, footers, notes and field
// instructions (a field's displayed result stays).
#pragma once
#include <string_view>

#include "parser/parser.h"

namespace quillmere::parser::doc {

// Leading NUL, tab, LF, CR and space skipped, the rest begins "{\rtf".
bool isRTFContent(std::string_view data);

// The document and its warnings ("RTF 解析未产生内容" when nothing was read).
ParseResult rtfToUDM(std::string_view data);

}  // namespace quillmere::parser::doc
