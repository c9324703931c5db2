// The fixed parts every generated word-processing package shares: the package
// relationships, the style
// sheet (Normal, Heading1-6 with outline levels, ListParagraph, Code, TOCHeading,
// TableGrid, ...) and the numbering definitions (numId 1 bullets, numId 2
// decimal numbers). The .docx writer and the generation builder both use them,
// so both kinds of files look alike and refer to the same ids.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::renderer::docx {

// Names every part of a word-processing package repeats.
inline constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr const char* kCtBase = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
inline constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// word/styles.xml, with its declaration.
std::string StylesXML();
// word/numbering.xml, with its declaration.
std::string_view NumberingXML();
// _rels/.rels: the main document (rId1) and the core properties (rId2).
std::string_view PackageRelsXML();

}  // namespace quillmere::renderer::docx
