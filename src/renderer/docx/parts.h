// The fixed parts every generated word-processing package shares: the style
// sheet (Normal, Heading1-6 with outline levels, ListParagraph, Code, TOCHeading,
// TableGrid, ...) and the numbering definitions (numId 1 bullets, numId 2
// decimal numbers). The .docx writer and the generation builder both use them,
// so both kinds of files look alike and refer to the same ids.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::renderer::docx {

// word/styles.xml, with its declaration.
std::string StylesXML();
// word/numbering.xml, with its declaration.
std::string_view NumberingXML();

}  // namespace quillmere::renderer::docx
