// A workbook library that records each call as one line of text, refuses
// names like the workbook, and writes its record as the "package".
#pragma once
#include <string>
#include <vector>

#include "builders/xlsbuilder/workbook.h"

namespace qmgen {

// Answers the workbook calls from memory and turns them into text that a test can compare. Each
// call that changes the workbook appends one line to calls, and WriteToBuffer joins those lines.
// SheetNames and WriteToBuffer leave no line of their own. The sheet names and the style counter
// feed back into later answers; cell contents live on only as recorded text.
class FakeLibrary final : public quillmere::builders::xlsbuilder::Library {
 public:
  std::vector<std::string> names{"Sheet1"};
  std::vector<std::string> calls;
  int styles = 0;

  std::vector<std::string> SheetNames() const override { return names; }
  quillmere::Status RenameSheet(std::size_t sheet, std::string_view name) override {
    // The line is stored before names.at, which throws std::out_of_range for an index past the
    // end. New names are not compared with the existing ones here.
    calls.push_back("rename " + std::to_string(sheet) + " " + std::string(name));
    names.at(sheet) = std::string(name);
    return {};
  }
  quillmere::Result<std::size_t> AddSheet(std::string_view name) override {
    // Recorded before the duplicate check, so a refused sheet still shows up in the transcript.
    calls.push_back("add " + std::string(name));
    for (const auto& n : names)
      if (quillmere::builders::xlsbuilder::sameSheetName(n, name)) return quillmere::makeError("sheet exists");
    names.emplace_back(name);
    // Indexes count from 0: with the initial Sheet1, the first added sheet gets 1.
    return names.size() - 1;
  }
  quillmere::Status SetCellText(std::size_t sheet, std::int64_t row, std::int64_t col,
                                std::string_view value) override {
    calls.push_back("text " + at(sheet, row, col) + " " + std::string(value));
    return {};
  }
  quillmere::Status SetCellNumber(std::size_t sheet, std::int64_t row, std::int64_t col, double value) override {
    // std::to_string prints a double with six decimals, so 2.5 is recorded as 2.500000.
    calls.push_back("number " + at(sheet, row, col) + " " + std::to_string(value));
    return {};
  }
  quillmere::Status SetCellBool(std::size_t sheet, std::int64_t row, std::int64_t col, bool value) override {
    calls.push_back("bool " + at(sheet, row, col) + (value ? " TRUE" : " FALSE"));
    return {};
  }
  quillmere::Status SetCellFormula(std::size_t sheet, std::int64_t row, std::int64_t col,
                                   std::string_view formula) override {
    calls.push_back("formula " + at(sheet, row, col) + " " + std::string(formula));
    return {};
  }
  quillmere::Result<int> AddStyle(const quillmere::builders::xlsbuilder::CellStyle& s) override {
    // Counting before returning makes the first style id 1; 0 is never handed out.
    ++styles;
    calls.push_back("style " + std::to_string(styles) + " bold=" + (s.bold ? "1" : "0") + " " + s.fillType + "/" +
                    std::to_string(s.fillPattern) + " " + s.fillColor);
    return styles;
  }
  quillmere::Status SetCellStyle(std::size_t sheet, std::int64_t row, std::int64_t col, int style) override {
    calls.push_back("apply " + at(sheet, row, col) + " " + std::to_string(style));
    return {};
  }
  quillmere::Status SetColumnWidth(std::size_t sheet, std::int64_t col, double width) override {
    // The cast drops the fraction, so a width of 12.7 is recorded as 12.
    calls.push_back("width " + std::to_string(sheet) + " C" + std::to_string(col) + " " +
                    std::to_string(static_cast<long long>(width)));
    return {};
  }
  quillmere::Status SetPanes(std::size_t sheet, const quillmere::builders::xlsbuilder::Panes& p) override {
    calls.push_back("panes " + std::to_string(sheet) + (p.frozen ? " frozen" : "") + " x=" +
                    std::to_string(p.xSplit) + " y=" + std::to_string(p.ySplit) + " " + p.topLeftCell + " " +
                    p.activePane);
    return {};
  }
  quillmere::Result<std::string> WriteToBuffer() override {
    std::string out;
    // The last line ends in a newline too, and calls is not cleared, so a second write repeats
    // everything.
    for (const auto& c : calls) out += c + "\n";
    return out;
  }

 private:
  static std::string at(std::size_t sheet, std::int64_t row, std::int64_t col) {
    return std::to_string(sheet) + " R" + std::to_string(row) + "C" + std::to_string(col);
  }
};

}  // namespace qmgen
