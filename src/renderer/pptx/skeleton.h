// The fixed parts of a presentation package: theme, slide master around its
// shapes, the blank layout, the notes master, their relationship parts and
// the content types and relationship types they need. Shared by every writer
// of presentations; each caller numbers presentation.xml and its own
// relationships itself.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::renderer::pptx::skeleton {

inline constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// The three namespaces of slides, masters, layouts and the presentation, in the order a, r, p.
inline constexpr std::string_view kNsAttrs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
inline constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";

// Relationship types.
inline constexpr std::string_view kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kRelCoreProps =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kRelExtendedProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view kRelSlideMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
inline constexpr std::string_view kRelSlideLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
inline constexpr std::string_view kRelTheme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view kRelSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
inline constexpr std::string_view kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view kRelHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view kRelNotesSlide =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
inline constexpr std::string_view kRelNotesMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster";

// Content types.
inline constexpr std::string_view kCtRels = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view kCtXml = "application/xml";
inline constexpr std::string_view kCtPresentation =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
inline constexpr std::string_view kCtSlideMaster =
    "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
inline constexpr std::string_view kCtSlideLayout =
    "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
inline constexpr std::string_view kCtTheme = "application/vnd.openxmlformats-officedocument.theme+xml";
inline constexpr std::string_view kCtSlide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
inline constexpr std::string_view kCtNotesMaster =
    "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
inline constexpr std::string_view kCtNotesSlide =
    "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";
inline constexpr std::string_view kCtCoreProps = "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr std::string_view kCtExtendedProps =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";

// The twelve colour mappings of the master, as attributes (leading space).
inline constexpr std::string_view kClrMapAttrs =
    " bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\""
    " accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"";
// The head of a shape tree: the group's own properties, with the id
// `rootId` (1 unless the shapes below already use it).
std::string spTreeHeader(long long rootId = 1);

// A morph with a fade for programs that do not know it, so both survive.
// `transitionAttrs` (leading space) go on both transitions.
std::string morphTransition(std::string_view transitionAttrs);

// One relationship (target attribute-escaped), and a relationship part around some.
std::string relationship(std::string_view id, std::string_view type, std::string_view target, bool external = false);
std::string relationshipsPart(std::string_view items);

// Part texts, each a whole part with its declaration.
const std::string& themeXml();
// The slide master with `shapesXml` after the shape tree's header.
std::string masterXml(std::string_view shapesXml);
const std::string& masterRelsXml();  // layout rId1, theme rId2 ("../theme/theme1.xml")
const std::string& layoutXml();
const std::string& layoutRelsXml();  // master rId1, theme rId2
// The notes master (slide image and body placeholders) and its relationship
// to its own theme part, "../theme/" + themeFile.
const std::string& notesMasterXml();
std::string notesMasterRelsXml(std::string_view themeFile);

}  // namespace quillmere::renderer::pptx::skeleton
