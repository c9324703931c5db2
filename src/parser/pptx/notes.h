// Speaker notes: the text of a slide's notes slide.
#pragma once
#include <string>

#include "parser/pptx/records.h"

namespace quillmere::parser::pptx {

// The body placeholder's paragraphs joined by "\n"; without a body
// placeholder (LibreOffice writes a plain text box), the texts of the text
// shapes other than the slide-image, slide-number, date, header and footer
// placeholders, joined by "\n".
std::string notesText(const SlideContent& notesSlide);

}  // namespace quillmere::parser::pptx
