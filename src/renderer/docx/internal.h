// Shared state and helpers of the .docx writer's part writers (not a public
// interface: include renderer/docx/writer.h).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/document.h"
#include "renderer/docx/writer.h"

namespace quillmere::renderer::docx {

// Blocks nested deeper than this (lists in cells in text boxes ...) are
// written as their plain text.
constexpr int kMaxBlockDepth = 32;
// Text width used when the page setup gives none.
constexpr std::int64_t kDefaultContentWidth = 9026;
// The numbering instance of the first list with an instance of its own
// (ordered lists and nested lists); each later one counts up.
constexpr std::int64_t kFirstOrderedNumId = 3;
// The deepest list level of the numbering definitions (nine levels).
constexpr std::int64_t kMaxListLevel = 8;
// Left indent of a list level's text in twips: 720 more per level.
constexpr std::int64_t listIndent(std::int64_t level) { return 720 * (level + 1); }
// Picture extents Word accepts, in EMU.
constexpr std::int64_t kMaxExtent = 27273042316900;

struct EmbedImage {
  int id = 0;
  std::string fileName;  // "image3.png"
  std::string relId;     // "rIdImg3"
  std::string ext;
  std::string mime;
  std::string data;
};

// One list's numbering instance: the definition (0 bullets, 1 numbers), the
// level it is written at and its first number there.
struct ListInstance {
  std::int64_t abstractId = 0;
  std::int64_t level = 0;
  std::int64_t start = 1;
};

// One note of word/footnotes.xml: `id` counts 1, 2, 3 ... in the order the
// body refers to the notes (other programs match references to notes by that
// order); `num` is the model's note number.
struct FootnoteNote {
  std::int64_t id = 0;
  std::int64_t num = 0;
  std::string content;
};

// Everything the body writers share during one Render call.
struct Context {
  std::vector<std::unique_ptr<EmbedImage>> pictures;  // collection order
  std::unordered_map<std::string, const EmbedImage*> pictureBySrc;
  std::vector<std::pair<std::string, std::string>> links;  // (relId, url)
  std::unordered_map<std::string, std::string> linkIdByUrl;
  std::unordered_map<std::int64_t, std::string> noteContent;  // first reference's text per number
  std::vector<FootnoteNote> footnotes;                          // as the body refers to them
  std::unordered_map<std::int64_t, std::int64_t> noteIdByNum;
  std::unordered_map<std::string, std::int64_t> commentIdById;  // only comments present
  std::int64_t nextDrawingId = 1;  // docPr ids of document.xml
  std::vector<ListInstance> listInstances;  // numIds 3, 4, ... in body order
  std::int64_t contentWidth = kDefaultContentWidth;
  int depth = 0;
  // Inside a text box's content: a box there is written as its text (Word
  // allows none, and the shape and its fallback would each hold a copy).
  bool inTextbox = false;
  std::int64_t nextRevisionId = 1;  // w:id of the tracked changes
  std::string now;                  // time of writing, the tracked changes' date
};

// ---- numbers and texts ------------------------------------------------------

// Truncation toward zero that never overflows (NaN gives 0).
std::int64_t truncInt(double v);
// The nearest integer (NaN gives 0): lengths converted to twips, where a
// product such as 1.15 x 240 lands just below the whole number it stands for.
std::int64_t nearInt(double v);
std::int64_t idNumber(std::string_view text);
std::string normalizeColor(std::string_view text);
// A JSON value as a number: integers and floats; texts are not numbers.
double propNumber(const core::Json& props, const char* key);
bool propFlag(const core::Json& props, const char* key);
std::string propText(const core::Json& props, const char* key);
// numAny: numbers, and texts that parse as one once trimmed.
std::optional<double> numAny(const core::Json& v);
bool parseDouble(std::string_view s, double& out);

// ---- collection walks -------------------------------------------------------

using BlockVisit = std::function<void(const core::Block&)>;
using InlineVisit = std::function<void(const core::Inline&)>;
void walkBlocks(const std::vector<core::Block>& blocks, const BlockVisit& onBlock,
                const InlineVisit& onInline, int depth = 0);
void walkInlines(const std::vector<core::Inline>& inlines, const InlineVisit& onInline, int depth = 0);

void collectImages(const core::Document& doc, const Options& opts, Context& ctx);
void collectHyperlinks(const core::Document& doc, Context& ctx);
void collectFootnotes(const core::Document& doc, Context& ctx);
void collectComments(const core::Document& doc, Context& ctx);

// Loads one picture source; nothing when it cannot be embedded.
struct RemoteBudget;
std::optional<EmbedImage> parseDataURI(const std::string& src);
// The extension for a media type (lower-cased, parameters dropped), or "".
std::string imageExtension(std::string_view mime, bool fromUrl);
std::string imageContentType(std::string_view ext);

// ---- body writers -----------------------------------------------------------

void renderBlock(std::string& out, const core::Block& block, Context& ctx, std::int64_t width);
void renderBlocks(std::string& out, const std::vector<core::Block>& blocks, Context& ctx,
                  std::int64_t width);
// `listIndent` >= 0: the paragraph continues a list item (the list paragraph
// style, no number) whose text stands that many twips in.
void renderParagraph(std::string& out, const core::Paragraph& p, Context& ctx, std::int64_t width,
                     std::string_view alignOverride = {}, std::int64_t listIndent = -1);
void renderHeading(std::string& out, const core::Heading& h, Context& ctx);
// `level`: how deep the list stands in other lists (0 at the top).
void renderBulletList(std::string& out, const core::BulletList& list, Context& ctx, std::int64_t level = 0);
void renderCodeBlock(std::string& out, const core::CodeBlock& code);
// `pPr`: the paragraph properties of the formula's paragraph (none when empty).
void renderMath(std::string& out, const core::Math& math, std::string_view pPr = {});
void renderInline(std::string& out, const core::Inline& in, const std::string& runSpacing, Context& ctx);
// A paragraph's inlines; consecutive links to one target are one link.
void renderInlines(std::string& out, const std::vector<core::Inline>& inlines, const std::string& runSpacing,
                   Context& ctx);
void renderTable(std::string& out, const core::Table& table, Context& ctx, std::int64_t width);
void renderImage(std::string& out, const core::Image& img, Context& ctx);
// A picture of the model's size in pixels (0: 400 x 300) as an extent in EMU
// Word accepts, the aspect kept.
std::pair<std::int64_t, std::int64_t> pictureExtent(double width, double height);
void renderInlineImage(std::string& out, const core::InlineImage& img, Context& ctx);
void renderTextbox(std::string& out, const core::Textbox& box, Context& ctx);
// Blocks too deep to write: one plain paragraph with their text.
void renderPlainText(std::string& out, const core::Block& block);

// `keepZero`: spacing and indents given as 0 are written too (styles).
std::string paraPr(std::string_view style, std::string_view align, const core::Json& props, bool keepZero = false);
std::string runSpacingXML(const core::Json& props);
std::int64_t letterSpacingTwips(std::string_view text);
std::string paraBorderXML(const core::Json& value);
// A highlight as Word's named colour, else as run shading.
std::string highlightXML(std::string_view value);
// One font for the Latin, high-ANSI and East Asian text.
void fontsXML(std::string& out, std::string_view font);
// word/styles.xml: the document's own definitions, then the built-in ones
// under the ids the document does not define.
std::string renderStylesXML(const std::vector<core::StyleDef>& own);

std::string renderFootnotesXML(const Context& ctx);
std::string renderCommentsXML(const core::Document& doc, const Context& ctx, const std::string& now);

}  // namespace quillmere::renderer::docx
