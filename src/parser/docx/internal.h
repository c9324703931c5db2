// The pieces of the .docx reader, shared between its source files.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document.h"
#include "xml/tokenizer.h"
#include "zip/zip.h"

namespace quillmere::parser::docx {

// numId -> (ilvl -> numFmt value).
using NumberingTable = std::map<int64_t, std::map<int64_t, std::string>>;

// word/numbering.xml as the body walk needs it.
struct Numbering {
  NumberingTable formats;
  // numId -> abstractNumId: Word counts the instances of one definition on
  // together, so a list under another numId of it continues the count.
  std::map<int64_t, int64_t> abstractOf;
  // (abstractNumId, ilvl) -> w:start of the definition's level.
  std::map<std::pair<int64_t, int64_t>, int64_t> levelStart;
  // numId -> (ilvl -> w:startOverride): the count restarts where the instance begins.
  std::map<int64_t, std::map<int64_t, int64_t>> startOverride;
  // (abstractNumId, ilvl) -> the level's left indent in twips.
  std::map<std::pair<int64_t, int64_t>, int64_t> levelIndent;
  // (abstractNumId, ilvl) of levels that show no number (format "none" or a blank text).
  std::set<std::pair<int64_t, int64_t>> levelBlank;

  // The left indent of a level's text: the definition's, else Word's 720 twips a level.
  int64_t indentOf(int64_t numId, int64_t ilvl) const;
  bool showsNoNumber(int64_t numId, int64_t ilvl) const;
};

// The main part's relationships, for pictures.
struct docMedia {
  std::string baseDir = "word";
  std::map<std::string, std::string> rels;  // Id -> Target
  zip::Reader* files = nullptr;
  // "data:" + type + ";base64," + payload, or empty when unresolved.
  std::string dataURI(const std::string& id) const;
  // Entry name -> data URI: a picture used many times is read and encoded once.
  mutable std::map<std::string, std::string> cache;
};

// Everything the body walk shares between paragraphs and tables.
struct BodyContext {
  docMedia media;
  Numbering numbering;
  std::map<std::string, std::string> footnoteTexts;  // note id -> text
  std::map<std::string, int64_t> noteNumber;         // note id -> number
  std::map<int64_t, std::string> noteId;             // number -> note id
  // Endnotes become footnotes numbered after all of them: while the body is
  // walked their references carry -k, k counting endnotes in order of first
  // reference, and get their numbers once the footnotes are counted.
  std::map<std::string, std::string> endnoteTexts;   // endnote id -> text
  std::map<std::string, int64_t> endnoteIndex;       // endnote id -> k
  std::map<int64_t, std::string> endnoteId;          // k -> endnote id
  std::map<std::string, int> styleHeadings;          // style id -> level, from style names
  std::set<std::string> listParagraphStyles;         // style ids named "List Paragraph"
  std::size_t elements = 0;                          // paragraphs and inlines read so far
};

struct ParagraphResult {
  std::vector<core::Block> blocks;
  int64_t numId = 0;
  int64_t ilvl = 0;
  std::string style;      // the paragraph's style id
  bool hasNumPr = false;  // w:numPr present, also with numId 0 (numbering switched off)
  int64_t indLeft = -1;   // the paragraph's own w:ind left in twips; -1 when not given
};

struct BodyResult {
  core::List<core::Block> blocks;
  std::vector<core::Warning> warnings;
  std::string error;  // set when the body holds more than core::kMaxElements elements
};

// --- body, paragraphs, runs -------------------------------------------------
BodyResult parseDocumentXMLCtx(BodyContext& ctx, std::string_view documentXml);
// Right after a paragraph's start tag; reads through its end tag.
ParagraphResult parseParagraph(BodyContext& ctx, xml::Tokenizer& tz, xml::Token& tok);
// Right after a pBdr start tag: the `border` value.
std::string readPBdr(xml::Tokenizer& tz, xml::Token& tok);
// One child of a pPr (indents, spacing, shading, borders, keep and break
// flags, outline level) into the paragraph-format keys; false for others.
// `keepZero`: spacing and indents given as 0 are stored too (styles).
bool readParagraphProperty(xml::Tokenizer& tz, xml::Token& tok, core::Json& props, bool keepZero = false);
// One child of a rPr (weight, slant, underline, strike, size, colour, fonts,
// highlight, vertical position) into a run; false for others. `hasSz` tells
// whether a w:sz was seen (the complex-script size stands in only without one).
bool readRunProperty(const xml::Token& tok, core::Text& run, bool& hasSz);
std::optional<core::InlineImage> readDrawing(const docMedia& media, xml::Tokenizer& tz, xml::Token& tok);
Numbering parseNumbering(std::string_view numberingXml);
std::map<std::string, int> parseStyleHeadings(std::string_view stylesXml);
// Ids of the paragraph styles named "List Paragraph" (any case).
std::set<std::string> parseListParagraphStyles(std::string_view stylesXml);
// The paragraph and character styles of word/styles.xml, in file order.
std::vector<core::StyleDef> parseStyles(std::string_view stylesXml);
docMedia loadDocMedia(zip::Reader& files, const std::string& mainPart);
std::optional<std::string> readMediaFile(zip::Reader& files, const zip::Entry& entry);

// --- tables -------------------------------------------------------------------
// Tables nested deeper in cells than this are read for their text only.
inline constexpr int kMaxTableNesting = 8;
// Right after a tbl start tag; reads through its end tag. `nesting`: the
// number of tables around this one.
core::Table parseTable(BodyContext& ctx, xml::Tokenizer& tz, xml::Token& tok, int nesting = 0);

// --- parts around the text ----------------------------------------------------
void parseCoreProps(std::string_view coreXml, core::Meta& meta);
core::DocumentProtect parseProtect(std::string_view protectXml);
std::map<std::string, std::string> parseFootnotes(zip::Reader& files);
std::map<std::string, std::string> parseEndnotes(zip::Reader& files);
std::vector<core::Comment> parseComments(zip::Reader& files);
std::optional<core::PageSetup> parsePageSetup(std::string_view documentXml);
// `skipNumbering`: paragraphs holding a page field are left to the page numbering (footers).
std::optional<core::HeaderFooter> parseHeaderFooterText(std::string_view partXml, bool skipNumbering);
// Whether the document's last section gives its first page its own header and footer.
bool parseTitlePage(std::string_view documentXml);
std::pair<std::optional<core::HeaderFooter>, std::optional<core::HeaderFooter>> extractHeaderFooter(zip::Reader& files);
std::optional<core::PageNumberConfig> parseFooterPageNumber(std::string_view partXml);
std::optional<core::PageNumberConfig> extractPageNumber(zip::Reader& files);

// The text of the `t` elements inside the element just started: a tab in a
// run is "\t", a line break "\n", and paragraphs are joined with "\n".
std::string collectRunText(xml::Tokenizer& tz, xml::Token& tok);

}  // namespace quillmere::parser::docx
