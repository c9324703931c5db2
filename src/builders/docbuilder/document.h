// A word-processing package (.docx) built from a list of simple elements:
// headings, formatted paragraphs, lists, tables, code blocks and a table of
// contents, with one section, an optional one-line header and footer and a
// page-number field. The model is plain: setters store one field and return
// their element so calls chain, adding operations append and return the new
// element, and only Bytes can fail.
//
// Whatever the caller stores, the package is well-formed and valid: texts and
// attribute values are escaped (characters XML forbids are dropped),
// alignments, colours and highlight names outside their vocabularies are not
// written, and every table carries its grid.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace quillmere::builders::docbuilder {

// Twips: top, bottom, left, right, then the header and footer distances.
struct Margins {
  std::int64_t top = 1440, bottom = 1440, left = 1440, right = 1440;
  std::int64_t header = 720, footer = 720;
};
Margins DefaultPageMargins();

// The document grid: only the pitches reach the package; the counts are kept.
struct DocGrid {
  std::int64_t CharsPerLine = 0;
  std::int64_t LinesPerPage = 0;
  std::int64_t CharWidth = 560;
  std::int64_t LineHeight = 560;
};

class Run {
 public:
  explicit Run(std::string text) : text_(std::move(text)) {}
  Run& Bold(bool v) { bold_ = v; return *this; }
  Run& Italic(bool v) { italic_ = v; return *this; }
  Run& Underline(bool v) { underline_ = v; return *this; }
  Run& Strike(bool v) { strike_ = v; return *this; }
  Run& Superscript(bool v) { superscript_ = v; return *this; }
  Run& Subscript(bool v) { subscript_ = v; return *this; }
  Run& Color(std::string v) { color_ = std::move(v); return *this; }  // RRGGBB, "#" allowed
  Run& Font(std::string v) { font_ = std::move(v); return *this; }
  Run& Highlight(std::string v) { highlight_ = std::move(v); return *this; }
  Run& Size(std::int64_t points) { size_ = points; return *this; }

  const std::string& text() const { return text_; }

 private:
  friend struct PartWriter;
  std::string text_;
  bool bold_ = false, italic_ = false, underline_ = false, strike_ = false;
  bool superscript_ = false, subscript_ = false;
  std::string color_, font_, highlight_;
  std::int64_t size_ = 0;
};

class Paragraph {
 public:
  Paragraph& SetAlign(std::string v) { align_ = std::move(v); return *this; }
  Paragraph& SetLineSpacing(double v) { lineSpacing_ = v; return *this; }
  Paragraph& SetLineSpacingExact(std::int64_t points) { lineSpacingExact_ = points; return *this; }
  Paragraph& SetIndent(std::int64_t steps) { indent_ = steps; return *this; }  // steps of 720 twips
  Paragraph& SetFirstLineIndent(std::int64_t chars) { firstLineIndent_ = chars; return *this; }
  Paragraph& SetSpaceBefore(std::int64_t points) { spaceBefore_ = points; return *this; }
  Paragraph& SetSpaceAfter(std::int64_t points) { spaceAfter_ = points; return *this; }
  // Character spacing is a run property: every run of the paragraph gets it.
  Paragraph& SetCharSpacing(std::int64_t v) { charSpacing_ = v; return *this; }
  Paragraph& SetRedBottomLine(bool v) { redBottomLine_ = v; return *this; }
  Paragraph& SetPageBreakBefore(bool v) { pageBreakBefore_ = v; return *this; }
  // The new run, for chained setters; valid until the next AddRun.
  Run& AddRun(std::string text) { return runs_.emplace_back(std::move(text)); }

  std::string Text() const;
  const std::vector<Run>& Runs() const { return runs_; }

 private:
  friend struct PartWriter;
  std::vector<Run> runs_;
  std::string align_;
  double lineSpacing_ = 0;
  std::int64_t lineSpacingExact_ = 0, indent_ = 0, firstLineIndent_ = 0;
  std::int64_t spaceBefore_ = 0, spaceAfter_ = 0, charSpacing_ = 0;
  bool redBottomLine_ = false, pageBreakBefore_ = false;
};

struct Heading {
  std::int64_t Level = 1;
  std::string Text;
};

class List {
 public:
  explicit List(std::vector<std::string> items, bool ordered) : items_(std::move(items)), ordered_(ordered) {}
  List& Ordered(bool v) { ordered_ = v; return *this; }
  const std::vector<std::string>& Items() const { return items_; }
  bool IsOrdered() const { return ordered_; }

 private:
  std::vector<std::string> items_;
  bool ordered_;
};

class Table {
 public:
  explicit Table(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  Table& SetHeader(bool v) { header_ = v; return *this; }
  Table& SetColWidths(std::vector<std::int64_t> twips) { colWidths_ = std::move(twips); return *this; }
  Table& SetBorderStyle(std::string v) { borderStyle_ = std::move(v); return *this; }
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
  bool HasHeader() const { return header_; }
  const std::string& BorderStyle() const { return borderStyle_; }
  const std::vector<std::int64_t>& ColWidths() const { return colWidths_; }

 private:
  std::vector<std::vector<std::string>> rows_;
  bool header_ = true;
  std::vector<std::int64_t> colWidths_;
  std::string borderStyle_ = "single";
};

struct CodeBlock {
  std::string Language;
  std::string Code;
};

struct TableOfContents {
  std::int64_t MaxLevel = 3;
};

using Element = std::variant<Heading, Paragraph, List, Table, CodeBlock, TableOfContents>;

class Document {
 public:
  Document();  // "Untitled", default margins, A4 (11906 x 16838), no grid

  Document& SetTitle(std::string v) { title_ = std::move(v); return *this; }
  Document& SetAuthor(std::string v) { author_ = std::move(v); return *this; }
  Document& SetSubject(std::string v) { subject_ = std::move(v); return *this; }
  Document& SetHeader(std::string v) { header_ = std::move(v); return *this; }
  Document& SetFooter(std::string v) { footer_ = std::move(v); return *this; }
  Document& SetPageNumber(bool v) { pageNumber_ = v; return *this; }
  Document& SetMargins(const Margins& m) { margins_ = m; return *this; }
  // Official-document margins: 2098, 1985, 1588, 1474; header and footer 1701.
  Document& SetGovMargins();
  Document& SetDocGrid(std::int64_t charsPerLine, std::int64_t linesPerPage);
  Document& SetRedHeaderLine(bool v) { redHeaderLine_ = v; return *this; }  // recorded only

  Heading& AddHeading(std::int64_t level, std::string text);  // level clamped to 1..6
  Paragraph& AddParagraph(std::string text);                 // one run, also when empty
  List& AddList(std::vector<std::string> items);
  List& AddOrderedList(std::vector<std::string> items);
  Table& AddTable(std::vector<std::vector<std::string>> rows);  // header on, "single" borders
  CodeBlock& AddCodeBlock(std::string language, std::string code);
  TableOfContents& AddTableOfContents(std::int64_t maxLevel);  // < 1 → 3, > 6 → 6

  // The time stamped into the core properties (RFC 3339, local time); the
  // current time when unset.
  Document& SetClock(std::function<std::string()> clock) { clock_ = std::move(clock); return *this; }

  // The whole package; does not change the document.
  Result<std::string> Bytes() const;

  const std::string& Title() const { return title_; }
  const Margins& PageMargins() const { return margins_; }
  const std::optional<DocGrid>& Grid() const { return grid_; }
  bool RedHeaderLine() const { return redHeaderLine_; }
  const std::deque<Element>& Elements() const { return elements_; }

 private:
  friend struct PartWriter;
  std::string title_, author_, subject_;
  std::deque<Element> elements_;  // a deque: the adders' references stay valid
  std::string header_, footer_;
  bool pageNumber_ = false;
  Margins margins_;
  std::int64_t pageWidth_ = 11906, pageHeight_ = 16838;
  std::optional<DocGrid> grid_;
  bool redHeaderLine_ = false;
  std::function<std::string()> clock_;
};

}  // namespace quillmere::builders::docbuilder
