// Simple flowing PDF documents from an ordered list of typed elements:
// headings, paragraphs, lists, tables, code blocks, pictures, dividers and page
// breaks. Layout is one top-down pass: a cursor runs down the page, every
// element advances it by fixed amounts, and a new page starts whenever the
// next piece does not fit. Lengths are points from the page's top-left
// corner; a text's y is the top of its line (its ascender), except the page
// numbers, whose y is their baseline.
//
// Characters the chosen face lacks are drawn in the built-in CJK face, so no
// text becomes blanks; paragraphs, headings, list items and table cells wrap
// inside their space, and code blocks taller than the room left split between
// lines.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "renderer/pdf/canvas.h"

namespace quillmere::builders::pdfbuilder {

struct PageSize {
  double Width = 595.28;
  double Height = 841.89;
};
inline constexpr PageSize PageSizeA4{595.28, 841.89};
inline constexpr PageSize PageSizeLetter{612, 792};
inline constexpr PageSize PageSizeLegal{612, 1008};
inline constexpr PageSize PageSizeA3{841.89, 1190.55};

struct Margins {
  double Top = 50, Bottom = 50, Left = 50, Right = 50;
};
inline constexpr Margins DefaultMargins{};

// Only the text, and the font of a paragraph's first run, reach the page; the
// other attributes are carried.
class Run {
 public:
  Run(std::string text, std::int64_t size) : text_(std::move(text)), size_(size) {}
  const std::string& Text() const { return text_; }
  Run& Bold(bool v) { bold_ = v; return *this; }
  Run& Italic(bool v) { italic_ = v; return *this; }
  Run& Underline(bool v) { underline_ = v; return *this; }
  Run& Strike(bool v) { strike_ = v; return *this; }
  Run& Color(std::string v) { color_ = std::move(v); return *this; }
  Run& Size(std::int64_t points) { size_ = points; return *this; }
  Run& Font(std::string v) { font_ = std::move(v); return *this; }
  Run& Highlight(std::string v) { highlight_ = std::move(v); return *this; }
  const std::string& font() const { return font_; }
  std::int64_t size() const { return size_; }
  bool bold() const { return bold_; }

 private:
  std::string text_;
  bool bold_ = false, italic_ = false, underline_ = false, strike_ = false;
  std::string color_;
  std::int64_t size_ = 0;
  std::string font_;
  std::string highlight_;
};

struct Heading {
  std::int64_t Level = 0;
  std::string Text;
  std::string Align;
  Heading& SetAlign(std::string v) { Align = std::move(v); return *this; }
};

class Paragraph {
 public:
  explicit Paragraph(std::int64_t fontSize) : fontSize_(fontSize) {}
  Paragraph& SetAlign(std::string v) { align_ = std::move(v); return *this; }
  Paragraph& SetLineSpacing(double v) { lineSpacing_ = v; return *this; }
  Paragraph& SetFontSize(std::int64_t points) { fontSize_ = points; return *this; }
  Paragraph& SetSpaceBefore(double points) { spaceBefore_ = points; return *this; }
  Paragraph& SetSpaceAfter(double points) { spaceAfter_ = points; return *this; }
  Paragraph& SetIndent(double points) { indent_ = points; return *this; }
  // The new run takes the paragraph's current font size; valid until the next
  // AddRun.
  Run& AddRun(std::string text) { return runs_.emplace_back(std::move(text), fontSize_); }
  const std::vector<Run>& Runs() const { return runs_; }
  std::string Text() const;

  const std::string& align() const { return align_; }
  double lineSpacing() const { return lineSpacing_; }
  std::int64_t fontSize() const { return fontSize_; }
  double spaceBefore() const { return spaceBefore_; }
  double spaceAfter() const { return spaceAfter_; }
  double indent() const { return indent_; }

 private:
  std::vector<Run> runs_;
  std::string align_;
  double lineSpacing_ = 0;
  std::int64_t fontSize_ = 0;
  double spaceBefore_ = 0, spaceAfter_ = 0, indent_ = 0;
};

class List {
 public:
  List(std::vector<std::string> items, bool ordered) : items_(std::move(items)), ordered_(ordered) {}
  const std::vector<std::string>& Items() const { return items_; }
  bool IsOrdered() const { return ordered_; }
  List& Ordered(bool v) { ordered_ = v; return *this; }

 private:
  std::vector<std::string> items_;
  bool ordered_;
};

class Table {
 public:
  explicit Table(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
  bool HasHeader() const { return header_; }
  Table& SetHeader(bool v) { header_ = v; return *this; }
  // Points per column; a column beyond the list (or given 0 or less) shares
  // what the listed ones leave of the content width.
  Table& SetColWidths(std::vector<double> v) { colWidths_ = std::move(v); return *this; }
  Table& SetBorderStyle(std::string v) { borderStyle_ = std::move(v); return *this; }
  const std::vector<double>& ColWidths() const { return colWidths_; }

 private:
  std::vector<std::vector<std::string>> rows_;
  bool header_ = true;
  std::vector<double> colWidths_;
  std::string borderStyle_ = "single";
};

struct CodeBlock {
  std::string Language;
  std::string Code;
};

// A picture read from a file, or carried as its bytes (which win).
class Image {
 public:
  Image(std::string path, std::optional<std::string> data, std::int64_t width, std::int64_t height)
      : path_(std::move(path)), data_(std::move(data)), width_(width), height_(height) {}
  Image& SetAlt(std::string v) { alt_ = std::move(v); return *this; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& data() const { return data_; }
  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }

 private:
  std::string path_;
  std::optional<std::string> data_;
  std::int64_t width_, height_;
  std::string alt_;
};

struct Divider {};
struct PageBreak {};

using Element = std::variant<Heading, Paragraph, List, Table, CodeBlock, Image, Divider, PageBreak>;

// The laid-out document: its pages as display lists, before they are written.
struct Layout {
  renderer::pdf::Recording pages;
  PageSize size;
};

class Document {
 public:
  Document() = default;  // "Untitled", creator "pdfbuilder", A4, 50 pt margins, 12 pt, line height 1.5

  Document& SetTitle(std::string v) { title_ = std::move(v); return *this; }
  Document& SetAuthor(std::string v) { author_ = std::move(v); return *this; }
  Document& SetSubject(std::string v) { subject_ = std::move(v); return *this; }
  Document& SetPageSize(PageSize v) { pageSize_ = v; return *this; }
  // Negative margins count as 0: content never starts off the page.
  Document& SetMargins(double top, double bottom, double left, double right);
  Document& SetPageNumber(bool v) { pageNum_ = v; return *this; }
  // Paragraphs added later take it; earlier ones keep theirs.
  Document& SetFontSize(std::int64_t points) { fontSize_ = points; return *this; }
  Document& SetLineHeight(double multiple) { lineHeight_ = multiple; return *this; }

  Heading& AddHeading(std::int64_t level, std::string text);
  Paragraph& AddParagraph(std::string text);  // a non-empty text becomes its first run
  List& AddList(std::vector<std::string> items);
  List& AddOrderedList(std::vector<std::string> items);
  Table& AddTable(std::vector<std::vector<std::string>> rows);  // header on, "single"
  CodeBlock& AddCodeBlock(std::string language, std::string code);
  Image& AddImage(std::string path, std::int64_t width, std::int64_t height);
  Image& AddImageData(std::string bytes, std::int64_t width, std::int64_t height);
  void AddDivider() { elements_.emplace_back(Divider{}); }
  void AddPageBreak() { elements_.emplace_back(PageBreak{}); }

  // Lays the document out; changes nothing in it. Error: "register fonts: ..."
  // when the built-in faces cannot be loaded.
  Result<Layout> Lay() const;
  // The PDF file. Errors: those of Lay, "write pdf: ...".
  Result<std::string> Bytes() const;

  const std::string& Title() const { return title_; }
  const PageSize& Size() const { return pageSize_; }
  const Margins& PageMargins() const { return margins_; }
  const std::deque<Element>& Elements() const { return elements_; }

 private:
  std::string title_ = "Untitled", author_, subject_, creator_ = "pdfbuilder";
  std::deque<Element> elements_;  // a deque: the adders' references stay valid
  PageSize pageSize_ = PageSizeA4;
  Margins margins_ = DefaultMargins;
  bool pageNum_ = false;
  std::int64_t fontSize_ = 12;
  double lineHeight_ = 1.5;
};

// --- layout rules, exposed for their tests -----------------------------------

// Heading size: 28 - 4 x level up to level 4, 17 - level from 5, at least 10.
double headingSize(std::int64_t level);

// The face family for a paragraph whose first run names `font`.
renderer::pdf::Family selectFont(std::string_view font);

// Splits text into lines no wider than `width` by `advance` (the width of one
// character): a line feed ends a line; an overflowing line ends at its last
// space (dropped; a space in a line's first position does not count), or
// just before the character that overflows, which starts the next line; a
// line always takes at least one character. An empty text is one empty line.
template <class Advance>
std::vector<std::u32string> splitText(std::u32string_view text, double width, Advance advance) {
  std::vector<std::u32string> lines;
  std::size_t start = 0, i = 0, sep = std::u32string_view::npos;
  double w = 0;
  const std::size_t n = text.size();
  while (i < n) {
    char32_t c = text[i];
    if (c == U'\n') {
      lines.emplace_back(text.substr(start, i - start));
      start = ++i;
      w = 0;
      sep = std::u32string_view::npos;
      continue;
    }
    if (c == U' ' && i > start) sep = i;
    double cw = advance(c);
    if (w + cw > width) {
      if (sep != std::u32string_view::npos) {
        lines.emplace_back(text.substr(start, sep - start));
        i = sep + 1;
      } else if (i == start) {
        lines.emplace_back(text.substr(start, 1));
        ++i;
      } else {
        lines.emplace_back(text.substr(start, i - start));
      }
      start = i;
      w = 0;
      sep = std::u32string_view::npos;
      continue;
    }
    w += cw;
    ++i;
  }
  if (start < n || lines.empty()) lines.emplace_back(text.substr(start));
  return lines;
}

// The drawn size of a picture: given sizes as given; a 0 side derived from the
// decoded pixels (a picture wider than the content is scaled to it); an
// undecodable picture 300 x 200.
struct Size2 {
  double w = 0, h = 0;
  bool operator==(const Size2&) const = default;
};
Size2 pictureSize(std::int64_t width, std::int64_t height, std::optional<Size2> pixels, double contentWidth);

}  // namespace quillmere::builders::pdfbuilder
