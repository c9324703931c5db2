// The unified document model: the one in-memory form of a word-processing
// document. Every reader builds a Document, every writer consumes one, and its
// JSON (core/json.h) is the exchange format with the page and HTTP clients.
//
// Naming: members carry their JSON key, with three exceptions where the key is
// a C++ keyword: `inline` is `inlines` (and `blocks` on Textbox, whose
// `inline` key holds blocks), Math's bool `inline` is `isInline`, and `float`
// is `floatSide`. Track's `track` key is the member `track`.
//
// Lists written under an *always* key use List<T>, which remembers whether the
// producing code filled it: an empty List that was never filled encodes as
// null, a filled empty one as []. Call markFilled() (or use List<T>::Empty())
// when an empty list is meant. Lists written only *if set* are std::vector.
//
// Open maps (`props`, `data`, `raw`) are nlohmann::json values holding an
// object or null; they encode with keys in byte order.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmere::core {

using Json = nlohmann::json;

template <class T>
class List : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  List() = default;
  List(std::vector<T> v) : std::vector<T>(std::move(v)) {}
  static List Empty() {
    List l;
    l.filled_ = true;
    return l;
  }
  void markFilled() { filled_ = true; }
  bool filled() const { return filled_ || !this->empty(); }
  // Written as JSON null.
  bool isNull() const { return !filled(); }
  void reset() {
    this->clear();
    filled_ = false;
  }

 private:
  bool filled_ = false;
};

struct Inline;
struct Block;

// ---- Inline kinds ----------------------------------------------------------

struct Text {
  std::string content{};
  bool bold = false;
  bool italic = false;
  bool under = false;
  bool strike = false;
  std::string style{};  // "code" marks code
  std::string font{};
  std::string color{};
  std::string align{};
  std::string bg{};
  double fontSize = 0;  // points
  std::string fontFamily{};
  std::string highlight{};
  bool superscript = false;
  bool subscript = false;
  std::string letterSpacing{};
  std::string commentId{};
  bool operator==(const Text&) const = default;
};

struct Track {
  std::string track{};  // "insert" or "delete"
  std::string author{};
  std::string content{};
  bool bold = false;
  bool italic = false;
  bool under = false;
  bool strike = false;
  std::string style{};
  std::string font{};
  std::string color{};
  std::string highlight{};
  double fontSize = 0;
  bool superscript = false;
  bool subscript = false;
  bool operator==(const Track&) const = default;
};

struct Hyperlink {
  std::string url{};
  List<::quillmere::core::Inline> text;
  bool operator==(const Hyperlink&) const = default;
};

struct InlineImage {
  std::string src{};
  double width = 0;  // pixels
  double height = 0;
  bool operator==(const InlineImage&) const = default;
};

struct RawInline {
  std::string kind{};
  Json data{};  // object or null
  bool operator==(const RawInline&) const = default;
};

struct FootnoteRef {
  std::string type = "footnote";
  std::int64_t num = 0;
  std::string content{};
  bool operator==(const FootnoteRef&) const = default;
};

using InlineVariant = std::variant<Text, Track, Hyperlink, InlineImage, RawInline, FootnoteRef>;

struct Inline : InlineVariant {
  using InlineVariant::InlineVariant;
  Inline() = default;
  // "text", "track", "hyperlink", "image", "raw" or "footnote".
  std::string_view InlineType() const;
  template <class T>
  T* as() { return std::get_if<T>(static_cast<InlineVariant*>(this)); }
  template <class T>
  const T* as() const { return std::get_if<T>(static_cast<const InlineVariant*>(this)); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(static_cast<const InlineVariant&>(*this)); }
  const InlineVariant& variant() const { return *this; }
  InlineVariant& variant() { return *this; }
};

// ---- Block kinds -----------------------------------------------------------

struct Paragraph {
  List<::quillmere::core::Inline> inlines;  // key "inline"
  std::string style{};
  std::string align{};
  Json props{};  // paragraph-format keys; object or null
  bool operator==(const Paragraph&) const = default;
};

struct Heading {
  std::int64_t level = 0;  // 1 is the top level
  List<::quillmere::core::Inline> inlines;  // key "inline"
  std::string style{};
  std::string align{};
  Json props{};
  bool operator==(const Heading&) const = default;
};

struct BulletList {
  List<List<::quillmere::core::Block>> items;  // each item: the blocks of one entry
  bool ordered = false;
  std::int64_t start = 0;
  std::string style{};
  // List-instance number a legacy .doc list came from; never in the JSON.
  std::int64_t ilfo = 0;
  bool operator==(const BulletList&) const = default;
};

// Word's limits. Counts read from outside (a request's model, a file) are cut
// to them, so no writer sizes a grid or a page by a number it cannot write.
inline constexpr std::int64_t kMaxTableColumns = 63;
inline constexpr std::int64_t kMaxTableRows = 32767;
inline constexpr std::int64_t kMaxPageTwips = 31680;  // 22 inches
inline constexpr std::int64_t kMaxSectionColumns = 45;
// Elements (blocks, inlines, cells) one document read from outside may hold:
// each is a record of some hundred bytes, so a small or highly compressed
// input cannot ask for gigabytes. Readers and the model decoder refuse more.
inline constexpr std::size_t kMaxElements = 500000;

struct TableCell {
  std::vector<::quillmere::core::Inline> inlines;  // key "inline"
  std::vector<::quillmere::core::Block> blocks;    // wins over inlines
  std::int64_t rowSpan = 0;  // 0 counts as 1
  std::int64_t colSpan = 0;
  std::string align{};
  std::string vAlign{};
  bool isHeader = false;
  std::string formula{};
  std::string borders{};      // "1"/"0" for top, right, bottom, left
  std::string borderColor{};  // six hex digits, no "#"
  double borderW = 0;       // points
  // A workbook cell's number format and stored value, where its reader
  // knows them: the workbook JSON cell keys of the same names (the format
  // token, the original format code no token carries, and the stored value
  // with its type "n", "s", "b" or "e" where the text does not imply them).
  std::string fmt{};
  std::string fmtCode{};
  std::string stored{};
  std::string storedType{};
  // Vertical-merge state while a reader assembles merged cells; never in the JSON.
  std::int64_t vMerge = 0;
  bool operator==(const TableCell&) const = default;
};

struct Table {
  List<List<TableCell>> rows;
  std::vector<double> width;  // relative column weights
  std::string align{};
  std::vector<double> rowHeights;  // pixels, 0 = automatic
  std::string style{};
  double border = 0;  // points
  bool operator==(const Table&) const = default;
};

struct Image {
  std::string src{};
  double width = 0;  // pixels at 96 dpi
  double height = 0;
  std::vector<::quillmere::core::Inline> caption;
  std::string alt{};
  std::string floatSide{};  // key "float"
  std::string align{};
  bool operator==(const Image&) const = default;
};

struct CodeBlock {
  std::string language{};
  std::string code{};
  bool operator==(const CodeBlock&) const = default;
};

struct Math {
  std::string formula{};    // LaTeX
  bool isInline = false;  // key "inline"
  bool operator==(const Math&) const = default;
};

struct Textbox {
  std::string type = "textbox";
  std::vector<::quillmere::core::Block> blocks;  // key "inline"
  double w = 0;  // centimetres
  double h = 0;
  double x = 0;
  double y = 0;
  double borderW = 0;  // points
  std::string lineStyle{};
  std::string borderColor{};
  std::string bgColor{};
  std::string shape{};
  double width = 0;  // editor pixels
  std::string floatSide{};  // key "float"
  double radius = 0;
  std::string vAlign{};
  std::string textDirection{};
  double rotation = 0;
  bool operator==(const Textbox&) const = default;
};

struct RawBlock {
  std::string kind{};
  Json data{};  // object or null
  bool operator==(const RawBlock&) const = default;
};

struct PageBreak {
  bool restart = false;
  std::int64_t startNumber = 0;
  bool operator==(const PageBreak&) const = default;
};

struct FootnoteItem {
  std::int64_t num = 0;
  List<::quillmere::core::Inline> inlines;  // key "inline"
  bool operator==(const FootnoteItem&) const = default;
};

struct FootnoteSection {
  std::string type = "footnote_section";
  List<FootnoteItem> items;
  bool operator==(const FootnoteSection&) const = default;
};

using BlockVariant = std::variant<Paragraph, Heading, BulletList, Table, Image, CodeBlock, Math,
                                  Textbox, RawBlock, PageBreak, FootnoteSection>;

struct Block : BlockVariant {
  using BlockVariant::BlockVariant;
  Block() = default;
  // "paragraph", "heading", "bulletList", "table", "image", "codeBlock",
  // "math", "textbox", "raw", "pageBreak" or "footnote_section".
  std::string_view BlockType() const;
  template <class T>
  T* as() { return std::get_if<T>(static_cast<BlockVariant*>(this)); }
  template <class T>
  const T* as() const { return std::get_if<T>(static_cast<const BlockVariant*>(this)); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(static_cast<const BlockVariant&>(*this)); }
  const BlockVariant& variant() const { return *this; }
  BlockVariant& variant() { return *this; }
};

// ---- Document-level records -----------------------------------------------

struct Meta {
  std::string title{};
  std::string author{};
  std::string subject{};
  std::string description{};
  std::string createdAt{};
  std::string modifiedAt{};
  std::string language{};
  bool operator==(const Meta&) const = default;
};

struct Comment {
  std::string id{};
  std::string author{};
  std::string content{};
  std::string anchor{};
  bool operator==(const Comment&) const = default;
};

struct StyleDef {
  std::string name{};
  std::string type{};  // the page writes "paragraph"
  std::string parent{};
  Json props{};
  bool operator==(const StyleDef&) const = default;
};

// The .docx writer's format when `format` is empty.
inline constexpr std::string_view kDefaultPageNumberFormat = "第 {n} 页";

struct PageNumberConfig {
  bool enabled = false;
  std::string format{};  // "{n}" page, "{total}" page count
  std::string align{};
  std::string fontFamily{};
  double fontSize = 0;  // half-points
  std::string fontColor{};
  bool bold = false;
  bool italic = false;
  bool firstPageDifferent = false;
  bool operator==(const PageNumberConfig&) const = default;
};

// Lengths in twips.
struct PageSetup {
  std::int64_t widthTwips = 0;
  std::int64_t heightTwips = 0;
  std::string orientation{};  // "portrait" or "landscape"
  std::int64_t marginTop = 0;
  std::int64_t marginRight = 0;
  std::int64_t marginBottom = 0;
  std::int64_t marginLeft = 0;
  std::int64_t cols = 0;
  bool operator==(const PageSetup&) const = default;
};

struct HeaderFooter {
  std::string text{};
  std::string align{};
  std::string fontFamily{};
  double fontSize = 0;  // points
  bool bold = false;
  bool italic = false;
  std::string color{};
  bool operator==(const HeaderFooter&) const = default;
};

struct DocumentProtect {
  bool enabled = false;
  std::string hash{};
  bool operator==(const DocumentProtect&) const = default;
};

struct Warning {
  std::string level{};  // "warn" or "info"
  std::string stage{};  // "unzip", "xml", "parse", "map"
  std::string message{};
  std::string path{};
  // Set when the file holds content the writer of its format cannot keep: a
  // save over the opened file would lose it, so the page asks for a new name.
  bool unkept = false;
  bool operator==(const Warning&) const = default;
};

struct Document {
  Meta meta{};
  List<Block> blocks;
  std::vector<Comment> comments;
  std::vector<StyleDef> styles;
  std::optional<PageNumberConfig> pageNumber{};
  std::optional<PageSetup> pageSetup{};
  std::optional<HeaderFooter> header{};
  std::optional<HeaderFooter> footer{};
  std::optional<DocumentProtect> protect{};
  std::vector<Warning> warnings;
  Json raw{};  // readers start it as an empty object
  bool operator==(const Document&) const = default;
};

inline Warning makeWarning(std::string level, std::string stage, std::string message,
                           std::string path = {}) {
  return Warning{std::move(level), std::move(stage), std::move(message), std::move(path)};
}

}  // namespace quillmere::core
