/*
 * Counts what a workbook holds that a save leaves out and turns the counts into phrases for the
 * page. addSheet takes its numbers from a sheet already parsed and planned; addPackage then walks
 * the package's part names, sorts them by lower-cased path and parses just the parts whose
 * elements must be counted. Both add into counts_, so a second pass over the same sheet or package
 * would double its numbers. texts() reads the finished counts and changes nothing.
 */
#include "parser/xlsx/unkept.h"

#include <set>
#include <string_view>

#include "base/ascii.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {

namespace {

// A row of kLabels belongs to a Kind by position alone, so a new kind needs its row at the same
// place in both. A row missing at the end still compiles and leaves that kind with an empty name.
struct Label {
  std::string_view name;
  std::string_view unit;  // of one, "" for a plain count
};

// By kind, in the order the texts are given.
constexpr Label kLabels[UnkeptTally::kKinds] = {
    {"charts", ""},
    {"chart sheets", ""},
    {"pivot tables", ""},
    {"conditional formats", "rule"},
    {"drawing shapes", ""},
    {"macros", "project"},
    {"macro and dialog sheets", ""},
    {"external links", ""},
    {"cell comments", ""},
    {"hyperlinks", ""},
    {"data validations", "rule"},
    {"tables", ""},
    {"filters", ""},
    {"sparklines", "group"},
    {"slicers", ""},
    {"timelines", ""},
    {"form controls", ""},
    {"embedded objects", ""},
    {"query tables", ""},
    {"data connections", "part"},
    {"sheet protection", "sheet"},
    {"protected ranges", ""},
    {"workbook protection", ""},
    {"scenarios", ""},
    {"custom views", ""},
    {"page breaks", ""},
    {"sheet backgrounds", ""},
    {"custom XML parts", ""},
    {"custom document properties", ""},
    {"dynamic array metadata", "part"},
    {"rich cell values", "part"},
    {"web add-ins", "part"},
    {"data models", ""},
    {"revision history", "part"},
    {"other package parts", ""},
};

// Start tags of that local name in a part (`topLevelOnly`: those without a
// parentId attribute, the first comment of each thread).
size_t countElements(std::string_view xml, std::string_view local, bool topLevelOnly = false) {
  size_t n = 0;
  xml::Tokenizer tz(xml);
  xml::Token tok;
  while (tz.next(tok))
    if (tok.kind == xml::TokenKind::StartElement && tok.local == local && !(topLevelOnly && tok.hasAttr("parentId")))
      ++n;
  return n;
}

// Anchors of a drawing that hold something other than pictures: shapes,
// connectors, groups with any of those, and frames other than charts (the
// chart parts are counted themselves). Alternate content counts once.
size_t countShapes(std::string_view xml) {
  size_t shapes = 0;
  xml::Tokenizer tz(xml);
  xml::Token tok;
  size_t anchorDepth = 0;  // 0: outside an anchor
  bool counted = false;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      // An anchor ends when the depth falls below the one noted at its start tag: with 2 noted, a
      // child's end leaves 2 and the anchor stays open, its own end leaves 1.
      if (anchorDepth && tz.depth() < anchorDepth) anchorDepth = 0;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    const std::string_view n = tok.local;
    // Tested ahead of the anchor check, so that a whole anchor inside a Fallback is passed over
    // too.
    if (n == "Fallback") {
      tz.skipElement(tok);
      continue;
    }
    if (!anchorDepth) {
      if (n == "twoCellAnchor" || n == "oneCellAnchor" || n == "absoluteAnchor") {
        anchorDepth = tok.selfClosing ? 0 : tz.depth();
        counted = false;
      }
      continue;
    }
    // One anchor adds at most one: a group of three shapes counts as 1, a group of pictures alone
    // as 0.
    if (counted) continue;
    if (n == "sp" || n == "cxnSp" || n == "contentPart") {
      ++shapes;
      counted = true;
    } else if (n == "graphicData") {
      const std::string_view uri = tok.attr("uri");
      // Matched by its ending because the transitional and strict forms of the chart namespace
      // differ in front of it.
      if (!base::endsWith(uri, "/chart") && !base::endsWith(uri, "/chartex")) {
        ++shapes;
        counted = true;
      }
    }
  }
  return shapes;
}

}  // namespace

// Called from planSheets once the sheet is planned and before it may be let go, since
// keptValidations and the tables come from that plan. Planning a dropped sheet again does not come
// back here, so nothing is counted twice.
void UnkeptTally::addSheet(const Sheet& sheet, size_t keptValidations, const std::vector<TableDef>& tables) {
  const SheetUnkept& u = sheet.unkept;
  add(kConditionalFormats, u.conditionalRules);
  add(kHyperlinks, u.hyperlinks);
  add(kFilters, u.filters);
  add(kSheetProtection, u.protection);
  add(kProtectedRanges, u.protectedRanges);
  add(kScenarios, u.scenarios);
  add(kCustomViews, u.customViews);
  add(kPageBreaks, u.pageBreaks);
  add(kBackgrounds, u.backgrounds);
  // Counted from the sheet's own elements; addPackage passes over xl/embeddings/ in turn, where a
  // chart's data lies as well.
  add(kEmbedded, u.embeddedObjects);
  add(kSparklines, u.sparklineGroups);
  const size_t validations = sheet.validations.size() + u.extValidations;
  // With 5 validations, 2 more from extensions and 3 carried by cells, 4 are counted. The
  // comparison keeps the unsigned difference from wrapping.
  add(kValidations, validations > keptValidations ? validations - keptValidations : 0);
  // Tables are judged here one by one, as the part name under xl/tables/ cannot tell a plain
  // table, which is written back, from one that is lost.
  for (const auto& t : tables)
    if (!t.keepable) add(kTables, 1);
}

void UnkeptTally::addPackage(Workbook& wb) {
  Package& pkg = wb.package();
  if (wb.protectedStructure()) add(kWorkbookProtection, 1);
  std::set<std::string> sheetParts;
  // Both sides of each comparison are lower-cased because part names in a package are matched
  // without regard to case; the stored spelling is kept for reading the part.
  for (const auto& s : wb.sheets()) sheetParts.insert(base::toLowerAscii(s.part));
  const std::string main = base::toLowerAscii(wb.workbookPart());
  // Held back until the loop ends, because what they add depends on the whole package: 5 plain and
  // 3 threaded comments give 5, while 0 and 3 give 3.
  size_t comments = 0, threaded = 0, pivotCaches = 0;
  for (const std::string& stored : pkg.partNames()) {
    const std::string p = base::toLowerAscii(stored);
    auto starts = [&](std::string_view prefix) { return base::startsWith(p, prefix); };
    auto ends = [&](std::string_view suffix) { return base::endsWith(p, suffix); };
    if (ends("/") || ends(".rels") || p == "[content_types].xml" || p == main) continue;
    // What a save writes again, and what only mirrors other content (the
    // calculation chain, print settings, a preview picture, pictures' and
    // other parts' media, themes of charts, a chart's embedded data).
    if (starts("docprops/core.xml") || starts("docprops/app.xml") || starts("docprops/thumbnail") ||
        starts("xl/styles.xml") || starts("xl/sharedstrings.xml") || starts("xl/theme/") ||
        starts("xl/calcchain.xml") || starts("xl/printersettings/") || starts("xl/media/") ||
        starts("xl/embeddings/") || starts("xl/persons/") || starts("xl/tables/") || starts("customxml/itemprops") ||
        (starts("xl/activex/") && !ends(".xml")) || (starts("xl/drawings/") && ends(".vml")) ||
        starts("xl/charts/style") || starts("xl/charts/colors") || starts("xl/vbaprojectsignature") ||
        starts("xl/customproperty") || p == "xl/usernames.xml")
      continue;
    if (sheetParts.count(p)) {
      if (starts("xl/chartsheets/")) add(kChartSheets, 1);
      else if (starts("xl/macrosheets/") || starts("xl/dialogsheets/")) add(kMacroSheets, 1);
      continue;
    }
    if (starts("xl/worksheets/")) continue;  // a sheet part no sheet names
    // Called just in the branches that count elements, so parts counted by name are not read. A
    // part that fails to read becomes an empty text.
    auto read = [&]() -> std::string {
      auto x = pkg.read(stored);
      return x.ok() ? std::move(x).value() : std::string();
    };
    if (starts("xl/drawings/")) add(kShapes, countShapes(read()));
    else if (starts("xl/charts/chart")) add(kCharts, 1);
    else if (starts("xl/chartsheets/")) add(kChartSheets, 1);
    else if (starts("xl/macrosheets/") || starts("xl/dialogsheets/")) add(kMacroSheets, 1);
    else if (starts("xl/pivottables/")) add(kPivotTables, 1);
    else if (starts("xl/pivotcache/")) ++pivotCaches;
    else if (starts("xl/externallinks/")) add(kExternalLinks, 1);
    else if (starts("xl/vbaproject") || starts("xl/vbadata")) {
      // The project's .bin stands for all the macros, so the vbaData part beside it adds nothing.
      // Signature parts share this prefix and ending, and would count as further projects if the
      // list above did not pass them over first.
      if (ends(".bin") && !starts("xl/vbadata")) add(kMacros, 1);
    } else if (starts("xl/comments")) comments += countElements(read(), "comment");
    else if (starts("xl/threadedcomments/")) threaded += countElements(read(), "threadedComment", true);
    else if (starts("xl/slicers/")) add(kSlicers, 1);
    else if (starts("xl/slicercaches/")) continue;
    else if (starts("xl/timelines/")) add(kTimelines, 1);
    else if (starts("xl/timelinecaches/")) continue;
    else if (starts("xl/ctrlprops/") || starts("xl/activex/")) add(kControls, 1);
    else if (starts("xl/querytables/")) add(kQueryTables, 1);
    else if (starts("xl/connections.xml")) add(kConnections, 1);
    else if (starts("customxml/")) add(kCustomXml, 1);
    else if (starts("docprops/custom.xml")) add(kCustomProperties, countElements(read(), "property"));
    else if (starts("xl/metadata.xml")) add(kMetadata, 1);
    else if (starts("xl/richdata/")) add(kRichData, 1);
    else if (starts("xl/webextensions/")) add(kWebAddIns, 1);
    else if (starts("xl/model/")) add(kDataModel, 1);
    else if (starts("xl/revisions/")) add(kRevisions, 1);
    else add(kOtherParts, 1);
  }
  // Threaded comments come with plain ones standing in for them; alone,
  // they are the comments.
  add(kComments, comments > 0 ? comments : threaded);
  // Caches go with their pivot tables and are reported separately only when no table was found,
  // which is known after the loop. A lone cache with a definition and a records part then adds 2
  // to the other parts.
  if (counts_[kPivotTables] == 0) add(kOtherParts, pivotCaches);
}

std::vector<std::string> UnkeptTally::texts() const {
  std::vector<std::string> out;
  for (size_t k = 0; k < kKinds; ++k) {
    // Kinds without a count give no text, so an empty result makes workbookTail leave out the
    // "unkept" key.
    if (counts_[k] == 0) continue;
    std::string t(kLabels[k].name);
    t += " (" + std::to_string(counts_[k]);
    // Two conditional rules give "conditional formats (2 rules) are not kept". The plural is a
    // bare "s", so a unit must be a word that takes one.
    if (!kLabels[k].unit.empty()) {
      t += ' ';
      t += kLabels[k].unit;
      if (counts_[k] != 1) t += 's';
    }
    t += ") are not kept";
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace quillmere::parser::xlsx
