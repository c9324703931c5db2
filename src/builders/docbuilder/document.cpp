/*
 * Fills the document model: each adder moves a new element to the end of one shared list and
 * returns a reference to the stored element, so chained setters change what the list holds. Level
 * limits are applied here, on the way in.
 */
#include "builders/docbuilder/document.h"

#include <algorithm>

namespace quillmere::builders::docbuilder {

Margins DefaultPageMargins() { return Margins{}; }

// Runs are joined without a separator, so spaces between them must be part of their own texts.
std::string Paragraph::Text() const {
  std::string out;
  for (const auto& r : runs_) out += r.text();
  return out;
}

Document::Document() : title_("Untitled"), margins_(DefaultPageMargins()) {}

Document& Document::SetGovMargins() {
  margins_ = Margins{.top = 2098, .bottom = 1985, .left = 1588, .right = 1474, .header = 1701, .footer = 1701};
  return *this;
}

Document& Document::SetDocGrid(std::int64_t charsPerLine, std::int64_t linesPerPage) {
  // Replaces any earlier grid; the two pitches stay at their default of 560 and are not computed
  // from the counts.
  grid_ = DocGrid{.CharsPerLine = charsPerLine, .LinesPerPage = linesPerPage};
  return *this;
}

Heading& Document::AddHeading(std::int64_t level, std::string text) {
  return std::get<Heading>(elements_.emplace_back(Heading{std::clamp<std::int64_t>(level, 1, 6), std::move(text)}));
}

Paragraph& Document::AddParagraph(std::string text) {
  auto& p = std::get<Paragraph>(elements_.emplace_back(Paragraph{}));
  p.AddRun(std::move(text));
  return p;
}

List& Document::AddList(std::vector<std::string> items) {
  return std::get<List>(elements_.emplace_back(List(std::move(items), false)));
}

List& Document::AddOrderedList(std::vector<std::string> items) {
  return std::get<List>(elements_.emplace_back(List(std::move(items), true)));
}

Table& Document::AddTable(std::vector<std::vector<std::string>> rows) {
  return std::get<Table>(elements_.emplace_back(Table(std::move(rows))));
}

CodeBlock& Document::AddCodeBlock(std::string language, std::string code) {
  return std::get<CodeBlock>(elements_.emplace_back(CodeBlock{std::move(language), std::move(code)}));
}

TableOfContents& Document::AddTableOfContents(std::int64_t maxLevel) {
  // Zero or less selects the default depth, not the nearest limit as for headings: 0 gives 3 here,
  // while AddHeading turns 0 into 1.
  std::int64_t level = maxLevel < 1 ? 3 : std::min<std::int64_t>(maxLevel, 6);
  return std::get<TableOfContents>(elements_.emplace_back(TableOfContents{level}));
}

}  // namespace quillmere::builders::docbuilder
