// The request records of the generation and print routes, and their JSON.
//
// Decoding (Decode<T>): one JSON object, keys matched as the document model's
// decoder matches them (ASCII case-insensitive, the last occurrence wins);
// unknown keys are ignored; a missing key or null leaves the zero value (null
// empties a list, a map or an optional record); a value of the wrong JSON type,
// or a number written with a fraction or exponent for an integer field, fails
// the whole request. An empty body is an error too.
//
// Encoding (Encode<T>): keys in the order of the fields below; the fields
// marked "omitted when empty" are left out while they hold their zero value,
// every other field is always written (an absent optional record as null).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::officelib {

using Rows = std::vector<std::vector<std::string>>;

// --- .docx -----------------------------------------------------------------

struct DocRun {
  std::string text{};
  bool bold = false;       // omitted when empty (and so are the rest)
  bool italic = false;
  std::string color{};
  std::int64_t size = 0;   // points
  std::string font{};
};

// One body element; `type` selects which of the other keys are read. Every
// key but `type` is omitted when empty.
struct DocElement {
  std::string type;  // "heading", "paragraph", "list", "table", "code", "toc"
  std::string text;
  std::int64_t level = 0;
  std::vector<std::string> items;
  bool ordered = false;
  Rows rows;
  std::string language;
  std::string code;
  std::vector<DocRun> runs;
  std::int64_t maxLevel = 0;
  std::string align;
  double lineSpacing = 0;
  std::int64_t lineSpacingExact = 0;
  std::int64_t firstLineIndent = 0;
  std::int64_t spaceBefore = 0;
  std::int64_t spaceAfter = 0;
  std::int64_t charSpacing = 0;
  bool redBottomLine = false;
  bool pageBreakBefore = false;
  std::string font;
  std::int64_t fontSize = 0;
};

struct DocGridSpec {
  std::int64_t charsPerLine = 0;
  std::int64_t linesPerPage = 0;
};

struct DocMargins {  // centimetres
  double top = 0, bottom = 0, left = 0, right = 0;
};

struct DocSpec {
  std::string title;
  std::string author;
  std::string subject;
  std::string header;
  std::string footer;
  bool pageNum = false;
  std::vector<DocElement> elements;
  bool govDoc = false;
  std::optional<DocGridSpec> docGrid;
  std::optional<DocMargins> pageMargins;
  bool redHeaderLine = false;
};

// --- .xlsx -----------------------------------------------------------------

// One cell of a workbook request as sent: a JSON string, number or boolean.
struct XlsValue {
  enum class Kind : std::uint8_t { Text, Number, Bool };
  Kind kind = Kind::Text;
  std::string text;   // the text; a number as written; a boolean "TRUE" or "FALSE"
  double number = 0;  // a number's value, a boolean's 1 or 0
  XlsValue() = default;
  XlsValue(std::string t) : text(std::move(t)) {}
  XlsValue(const char* t) : text(t) {}
};
using XlsRows = std::vector<std::vector<XlsValue>>;

struct XlsSheetSpec {
  std::string name;
  std::vector<std::string> headers;
  XlsRows rows;
  std::map<std::string, std::int64_t> colWidths;  // omitted when empty
  std::string freeze;                             // omitted when empty
};

struct XlsSpec {
  std::vector<XlsSheetSpec> sheets;
};

// --- PDF -------------------------------------------------------------------

struct PdfRun {
  std::string text;
  bool bold = false;  // omitted when empty (and so are the rest)
  bool italic = false;
  std::string color;
  std::int64_t size = 0;
  std::string font;
};

// Every key but `type` is omitted when empty.
struct PdfElement {
  std::string type;
  std::string text;
  std::int64_t level = 0;
  std::string align;
  std::vector<std::string> items;
  bool ordered = false;
  Rows rows;
  std::string language;
  std::string code;
  std::vector<PdfRun> runs;
  double indent = 0;
  double lineSpacing = 0;
  double spaceBefore = 0;
  double spaceAfter = 0;
  std::int64_t fontSize = 0;
  std::string imagePath;
  std::string imageBase64;
  std::int64_t imageWidth = 0;
  std::int64_t imageHeight = 0;
};

struct PdfMargins {  // points
  double top = 0, bottom = 0, left = 0, right = 0;
};

struct PdfSpec {
  std::string title;
  std::string author;
  std::string subject;
  std::string pageSize;
  std::optional<PdfMargins> margins;
  bool pageNum = false;
  std::int64_t fontSize = 0;
  double lineHeight = 0;
  std::vector<PdfElement> elements;
};

// --- .pptx (every key always written) ---------------------------------------

struct PptAuroraGlow {
  std::int64_t x = 0, y = 0, r = 0;
  std::string color;
  std::int64_t alpha = 0;
};

struct PptBgAurora {
  std::string baseColor;
  std::vector<PptAuroraGlow> glows;
};

struct PptTextRun {
  std::string text;
  std::int64_t size = 0;
  bool bold = false;
  bool italic = false;
  std::string color;
  std::string font;
};

struct PptShape {
  std::string type;
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  std::string fill;
  std::string gradient;
  std::string stroke;
  std::int64_t strokeW = 0;
  std::string text;
  std::int64_t fontSize = 0;
  bool fontBold = false;
  std::string fontColor;
  std::string font;
  bool shadow = false;
  bool glow = false;
  std::string glowColor;
  std::int64_t glowRadius = 0;
  bool glass = false;
  std::int64_t glassAlpha = 0;
  std::int64_t cornerRadius = 0;
  std::int64_t rotation = 0;
  std::string textAlign;
  std::string textAnchor;
  std::vector<PptTextRun> multiText;
};

struct PptCard {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  std::string fill;
  std::string stroke;
  bool glass = false;
  std::int64_t glassAlpha = 0;
  std::int64_t cornerRadius = 0;
  bool shadow = false;
  std::string title;
  std::string titleColor;
  std::int64_t titleSize = 0;
  std::string body;
  std::string bodyColor;
  std::int64_t bodySize = 0;
  std::string font;
  std::string accent;
};

struct PptKPICard {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  std::string value;
  std::string label;
  std::string valueColor;
  std::string accentColor;
};

struct PptCodeBlock {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  std::vector<std::string> lines;
  std::int64_t fontSize = 0;
  std::string bgColor;
};

struct PptText {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  std::string text;
  std::int64_t fontSize = 0;
  bool fontBold = false;
  std::string fontColor;
  std::string font;
  std::string align;
  std::string anchor;
  bool glow = false;
  std::string glowColor;
};

struct PptPill {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  std::string text;
  std::string color;
};

struct PptSlide {
  std::string layout;
  std::string title;
  std::string subtitle;
  std::vector<std::string> bullets;
  std::string bgColor;
  std::vector<std::string> bgGradient;
  std::optional<PptBgAurora> bgAurora;
  std::string theme;
  std::vector<PptShape> shapes;
  std::vector<PptCard> cards;
  std::vector<PptKPICard> kpiCards;
  std::vector<PptCodeBlock> codeBlocks;
  std::vector<PptText> texts;
  std::vector<PptPill> pills;
  std::string transition;
  std::string notes;
};

struct PptSpec {
  std::string title;
  std::string author;
  std::string theme;
  std::vector<PptSlide> slides;
};

// --- print settings (every key always written) --------------------------------

struct PrintSpec {
  std::string pageRange;
  std::int64_t copies = 0;
  bool collate = false;
  std::string orientation;
  std::string paperSize;
  double marginTop = 0;  // millimetres; exactly 0 means the default
  double marginBottom = 0;
  double marginLeft = 0;
  double marginRight = 0;
  std::int64_t scale = 0;
  std::string duplex;
  std::string color;
  std::string quality;
  std::string pptContent;
  std::int64_t slidesPerPage = 0;
  bool printGridlines = false;
  bool printTitle = false;
  std::string pageOrder;
};

// Bodies of the three print routes: {spec, print}.
struct DocPrintRequest {
  DocSpec spec;
  PrintSpec print;
};
struct PptPrintRequest {
  PptSpec spec;
  PrintSpec print;
};
struct XlsPrintRequest {
  XlsSpec spec;
  PrintSpec print;
};

// Request body → record. Instantiated for DocSpec, XlsSpec, PdfSpec, PptSpec,
// PrintSpec and the three print requests.
template <class T>
Result<T> Decode(std::string_view body);

// Record → JSON text (the example route's encoding).
template <class T>
std::string Encode(const T& record);

}  // namespace quillmere::officelib
