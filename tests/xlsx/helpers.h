// Builds small .xlsx packages in memory for the workbook reader's tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/packages.h"
#include "parser/xlsx/workbook_json.h"

namespace xlsxtest {

using qmtest::Entries;
using qmtest::zipOf;

// Used both as the default namespace of the parts built here and by tests that write a part, such
// as shared strings, themselves.
inline const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A worksheet part around the given inner XML (sheetData and the rest).
inline std::string sheetXml(const std::string& inner) {
  // The inner XML is pasted in unescaped, so callers must pass well-formed markup in the order
  // they want it. The r prefix is declared here so that it may use r:id.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">" +
         inner + "</worksheet>";
}

// Row numbers count from 1. Cells carry their own references, and nothing here checks that they
// agree with r.
inline std::string row(int r, const std::string& cells) {
  return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}
inline std::string sheetData(const std::string& rows) { return "<sheetData>" + rows + "</sheetData>"; }

inline std::string stylesXml(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" + kMain + "\">" + inner + "</styleSheet>";
}

// Describes a package for package() to write. All strings go in verbatim, so names and XML must
// already be escaped.
struct Book {
  std::vector<std::pair<std::string, std::string>> sheets;  // name, worksheet XML
  std::string styles;        // xl/styles.xml, none when empty
  std::string sharedStrings; // xl/sharedStrings.xml, none when empty
  std::string theme;         // xl/theme/theme1.xml, none when empty
  // Copied in as they are: package() writes no relationship or content type for them, so a test
  // must supply any sheet rels they need.
  Entries extra;             // more parts (drawings, media, sheet rels)
  std::string workbookPr;    // e.g. <workbookPr date1904="1"/>
  // May be shorter than sheets; a sheet without an entry gets no state attribute.
  std::vector<std::string> states;  // per sheet, "" or "hidden"
  bool strict = false;       // Strict namespaces for relationships
};

// Parts and the relationships naming them are built together, so an optional part that is left
// empty has neither.
inline std::string package(const Book& b) {
  // Strict changes only the relationship namespace and types; the main spreadsheet namespace stays
  // kMain.
  const std::string relNs = b.strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships"
                                     : "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  Entries e;
  e.push_back({"[Content_Types].xml",
               "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"});
  e.push_back({"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" Type=\"" + relNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                              "</Relationships>"});
  std::string wb = "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + relNs + "\">" + b.workbookPr + "<sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // One number ties a sheet together: index 0 gives sheetId 1, rId1 and sheet1.xml. Targets are
  // relative to xl/, where the workbook part lives.
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    std::string state = i < b.states.size() && !b.states[i].empty() ? " state=\"" + b.states[i] + "\"" : "";
    wb += "<sheet name=\"" + b.sheets[i].first + "\" sheetId=\"" + n + "\"" + state + " r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + relNs + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    e.push_back({"xl/worksheets/sheet" + n + ".xml", b.sheets[i].second});
  }
  wb += "</sheets></workbook>";
  if (!b.styles.empty()) {
    // The letter endings of rIdS, rIdT and rIdH keep these ids from clashing with the numbered
    // ones of the sheets.
    rels += "<Relationship Id=\"rIdS\" Type=\"" + relNs + "/styles\" Target=\"styles.xml\"/>";
    e.push_back({"xl/styles.xml", b.styles});
  }
  if (!b.sharedStrings.empty()) {
    rels += "<Relationship Id=\"rIdT\" Type=\"" + relNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    e.push_back({"xl/sharedStrings.xml", b.sharedStrings});
  }
  if (!b.theme.empty()) {
    rels += "<Relationship Id=\"rIdH\" Type=\"" + relNs + "/theme\" Target=\"theme/theme1.xml\"/>";
    e.push_back({"xl/theme/theme1.xml", b.theme});
  }
  rels += "</Relationships>";
  // These two are added only now because their text grows through the steps above.
  e.push_back({"xl/workbook.xml", wb});
  e.push_back({"xl/_rels/workbook.xml.rels", rels});
  for (const auto& x : b.extra) e.push_back(x);
  return zipOf(e);
}

// The workbook JSON of a package, parsed (keys in their written order).
inline nlohmann::ordered_json read(const std::string& bytes) {
  auto r = quillmere::parser::xlsx::ReadXLSXBytes(bytes);
  // EXPECT is used because gtest's ASSERT macros cannot return from a function with a result. A
  // failed read yields a null value instead.
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? nlohmann::ordered_json::parse(*r) : nlohmann::ordered_json();
}

// The first sheet of a one-sheet workbook made of the sheet's inner XML.
inline nlohmann::ordered_json sheetOf(const std::string& inner, Book b = {}) {
  // The new sheet goes in front, so it is sheet 1 and takes states[0]; sheets already in the book
  // move down by one. The book is a copy, so the caller's stays unchanged.
  b.sheets.insert(b.sheets.begin(), {"Sheet1", sheetXml(inner)});
  auto j = read(package(b));
  // After a failed read j is null, and the empty value is passed on; read() has already recorded
  // the failure.
  return j.is_object() ? j["sheets"][0] : nlohmann::ordered_json();
}

}  // namespace xlsxtest
