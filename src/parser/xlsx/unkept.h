// What a workbook holds that a save cannot write back. A save keeps what the
// reader carries (worksheets with their cells, styles, shared strings, the
// theme, pictures, core properties, defined names, plain tables, list
// validations); everything else in the package and in the sheets is named
// here with its count, so the page can ask for a new file instead of
// writing over the old one.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "parser/xlsx/book.h"
#include "parser/xlsx/sheet.h"

namespace quillmere::parser::xlsx {

class UnkeptTally {
 public:
  // What one sheet holds: its counted elements, the validations no cell key
  // carries (`keptValidations` of its validations are carried), and its
  // tables that are not plain.
  void addSheet(const Sheet& sheet, size_t keptValidations, const std::vector<TableDef>& tables);
  // The package's parts outside what a save writes, and the workbook part's
  // own settings. Call once per read.
  void addPackage(Workbook& wb);
  // "charts (4) are not kept", ..., in a fixed order; empty when a save
  // keeps everything.
  std::vector<std::string> texts() const;

  enum Kind : size_t {
    kCharts, kChartSheets, kPivotTables, kConditionalFormats, kShapes, kMacros, kMacroSheets, kExternalLinks,
    kComments, kHyperlinks, kValidations, kTables, kFilters, kSparklines, kSlicers, kTimelines, kControls,
    kEmbedded, kQueryTables, kConnections, kSheetProtection, kProtectedRanges, kWorkbookProtection, kScenarios,
    kCustomViews, kPageBreaks, kBackgrounds, kCustomXml, kCustomProperties, kMetadata, kRichData, kWebAddIns,
    kDataModel, kRevisions, kOtherParts, kKinds
  };
  void add(Kind kind, size_t n) { counts_[kind] += n; }

 private:
  std::array<size_t, kKinds> counts_{};
};

}  // namespace quillmere::parser::xlsx
