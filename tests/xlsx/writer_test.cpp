// WriteXLSX: workbook JSON saved as .xlsx and read back by our reader, with
// the value, name and colour rules checked one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "../support/packages.h"
#include "../support/libreoffice.h"
#include "../support/readers.h"
#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"
#include "parser/xlsx/writer.h"
#include "zip/zip.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillmere::parser::xlsx::WriteXLSX;

// Gives a folder keyed by the name and the process id, so test runs in parallel do not share one.
// It is wiped before it is created: a second call with the same name in one process deletes what
// the first call put there, and callers must be done with those files by then.
std::string scratch(const std::string& name) {
  std::string dir = fs::temp_directory_path() / ("qm-xlsxwriter-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Writes the workbook JSON and reads the file back as workbook JSON.
json roundTrip(const json& in, std::string* bytesOut = nullptr) {
  // The folder name is fixed, so each round trip deletes the book of the one before. A test that
  // needs the written file later takes its bytes through bytesOut instead of a path.
  const std::string path = scratch("rt") + "/book.xlsx";
  auto st = WriteXLSX(path, in.dump());
  // EXPECT is used here because the ASSERT macros need a function returning void. A failed save is
  // recorded, and the unreadable file below then ends the call with a null json.
  EXPECT_TRUE(st.ok()) << st.error();
  auto bytes = quillmere::base::readFile(path);
  if (!bytes.ok()) return json();
  // The bytes are handed out before they are parsed, so a caller can still look at the XML parts
  // when reading the workbook back fails.
  if (bytesOut) *bytesOut = *bytes;
  auto back = quillmere::parser::xlsx::ReadXLSXBytes(*bytes);
  EXPECT_TRUE(back.ok()) << back.error();
  return back.ok() ? json::parse(*back) : json();
}

// Gives one archive entry, unpacked. An archive that does not open and an entry that is absent
// both come back as an empty string, so a search for expected text then fails as an ordinary
// expectation.
std::string part(const std::string& bytes, const std::string& name) {
  auto zr = quillmere::zip::Reader::open(bytes);
  if (!zr.ok()) return "";
  auto p = zr->read(name);
  return p.ok() ? *p : "";
}

// Wraps cells in a workbook with the single sheet "S". Cell keys are "row-column" counted from
// zero, so "5-1" is B6 in the XML. The entries of extra become further fields of the sheet and
// would replace "name" or "cells" if they used those keys.
json sheet1(const json& cells, json extra = json::object()) {
  json s = {{"name", "S"}, {"cells", cells}};
  for (auto& [k, v] : extra.items()) s[k] = v;
  return json{{"sheets", json::array({s})}};
}

TEST(XlsxWriterRules, ColoursNumbersDatesAndNames) {
  using namespace quillmere::parser::xlsx;
  // Surrounding spaces, a "#" and a "0x" are stripped, and six hex digits get an opaque FF in
  // front. With eight digits the given alpha is discarded: "80112233" becomes FF112233. Names,
  // wrong lengths and non-hex digits give no colour, which value_or turns into the empty string of
  // the table.
  const std::pair<const char*, const char*> colours[] = {
      {"#ff0000", "FFFF0000"}, {" 0x00ff00 ", "FF00FF00"}, {"80112233", "FF112233"}, {"#0x123abc", "FF123ABC"},
      {"yellow", ""},          {"#12345", ""},             {"", ""},                {"GGHHII", ""}};
  for (const auto& [in, want] : colours) EXPECT_EQ(workbookARGB(in).value_or(""), want) << in;

  // The accepted form is strict because what fails it is kept as text: turning "007" into a number
  // would lose its zeros. There must be digits on both sides of a point, and no plus sign, space,
  // separator or hex. "1e999" has a valid form but overflows a double, so it is refused too.
  const std::pair<const char*, bool> numbers[] = {
      {"12.5", true},  {"-0.25", true}, {"0", true},    {"1e5", true},  {"2.5E-3", true}, {"007", false},
      {"1,234", false}, {" 12", false},  {"12 ", false}, {"1.", false},  {".5", false},    {"-", false},
      {"1e999", false}, {"0x10", false}, {"+1", false},  {"TRUE", false}};
  for (const auto& [in, want] : numbers) EXPECT_EQ(decimalNumber(in).has_value(), want) << in;

  // A serial is the number of days since 1899-12-30, with the time of day as a fraction: noon adds
  // 0.5, and 06:00:00 on its own is 6/24 = 0.25.
  EXPECT_EQ(dateSerial("2024-03-05").value_or(-1), 45356);
  EXPECT_EQ(dateSerial("1899-12-30").value_or(-1), 0);
  EXPECT_DOUBLE_EQ(dateSerial("2024-03-05 12:00").value_or(-1), 45356.5);
  EXPECT_DOUBLE_EQ(dateSerial("06:00:00").value_or(-1), 0.25);
  // The refused texts are a leap day in a common year, month 13, unpadded digits, a day before
  // serial 0, a "T" separator and hour 25.
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-3-5", "1899-12-29", "2024-03-05T10:00", "25:00:00"})
    EXPECT_FALSE(dateSerial(bad)) << bad;
  // The format decides how a text is taken. A date text becomes a serial under a date format,
  // named or spelled out, and has no numeric value without one, while "@" keeps even a plain "12"
  // as text.
  EXPECT_EQ(numericValue("2024-03-05", "date").value_or(-1), 45356);
  EXPECT_EQ(numericValue("2024-03-05", "yyyy/mm/dd").value_or(-1), 45356);
  EXPECT_FALSE(numericValue("2024-03-05", ""));
  EXPECT_FALSE(numericValue("12", "@"));

  // Characters a sheet name cannot hold become underscores, one for one. Enclosing apostrophes are
  // removed before the check for an empty name, which is why "''" ends as "Sheet1". The digits
  // test the length limit: 34 characters are cut to 31.
  const std::pair<const char*, const char*> names[] = {
      {"Q1/Q2", "Q1_Q2"},  {"a:b\\c?d*e[f]", "a_b_c_d_e_f_"}, {"'quoted'", "quoted"}, {"", "Sheet1"},
      {"''", "Sheet1"},    {"__tmp__", "__tmp__"},           {"0123456789012345678901234567890123", "0123456789012345678901234567890"}};
  for (const auto& [in, want] : names) EXPECT_EQ(sheetNameFor(in), want) << in;
}

TEST(XlsxWriter, ErrorsLeaveTheOldFileAsItWas) {
  const std::string dir = scratch("errors");
  // The first seven cases aim at this file, so a writer that touched its target before the JSON
  // had been accepted would destroy "old bytes". The last two have valid JSON and fail at the save
  // step, through the extension and through a folder that does not exist.
  const std::string target = dir + "/old.xlsx";
  ASSERT_TRUE(quillmere::base::writeFile(target, "old bytes").ok());
  struct Case {
    std::string path, json, error;
  } cases[] = {
      {target, "{\"sheets\": [", "unmarshal: json: "},
      {target, R"({"sheets": []})", "empty workbook"},
      {target, R"({"sheets": [{"name": 5}]})", "unmarshal: json: cannot unmarshal"},
      {target, R"({"sheets": [{"cells": {"0-0": {"value": 12}}}]})", "unmarshal: json: cannot unmarshal"},
      {target, R"({"sheets": [{"cells": {"0-0": {"bold": "yes"}}}]})", "unmarshal: json: cannot unmarshal"},
      {target, R"({"sheets": "none"})", "unmarshal: json: cannot unmarshal"},
      {target, std::string(300, '[') + std::string(300, ']'), "unmarshal: json: "},
      {dir + "/book.xls", R"({"sheets": [{"name": "S"}]})", "save: unsupported workbook file format"},
      {dir + "/missing/book.xlsx", R"({"sheets": [{"name": "S"}]})", "save: "},
  };
  for (const auto& c : cases) {
    // The trace is cut to 80 characters because the nested-array case is 600 characters long.
    SCOPED_TRACE(c.json.substr(0, 80) + " -> " + c.path);
    auto st = WriteXLSX(c.path, c.json);
    ASSERT_FALSE(st.ok());
    // Searching backwards from position 0 can match at the start only, so this is a prefix test.
    // The table can then leave off the parser's or the system's own wording after the prefix.
    EXPECT_EQ(st.error().rfind(c.error, 0), 0u) << st.error();
  }
  // One look after the loop is enough for the cases that share the target, since nothing in the
  // loop puts the old content back.
  EXPECT_EQ(*quillmere::base::readFile(target), "old bytes");
  EXPECT_FALSE(fs::exists(dir + "/book.xls"));
  // A successful save replaces it, leaving nothing else in the folder.
  ASSERT_TRUE(WriteXLSX(target, R"({"sheets": [{"name": "S"}]})").ok());
  // "PK" is the signature a zip archive starts with, so the new content really is a package.
  EXPECT_EQ(quillmere::base::readFile(target)->substr(0, 2), "PK");
  size_t files = 0;
  // A temporary file left behind by the save would be counted here and make it two.
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(XlsxWriter, ValuesFormulasAndTheirResults) {
  // The rows cover plain values, formulas and formats. "1-0" has its formula in the value and so
  // no result to store, and "#ERROR" is no error value of the file format. "bad" and "3-x" are not
  // cell positions and must not make the save fail. "4-0" claims to be covered by another cell, so
  // its text is not kept.
  json cells = {
      {"0-0", {{"value", "12.5"}}},
      {"0-1", {{"value", "007"}}},
      {"0-2", {{"value", "1,234"}}},
      {"0-3", {{"value", "12"}, {"fmt", "@"}}},
      {"1-0", {{"value", "=A1+1"}}},
      {"1-1", {{"value", "13.5"}, {"formula", "=A1+1"}}},
      {"1-2", {{"value", "#DIV/0!"}, {"formula", "=1/0"}}},
      {"1-3", {{"value", "ab"}, {"formula", "=\"a\"&\"b\""}}},
      {"1-4", {{"value", "#ERROR"}, {"formula", "=FOO()"}}},
      {"2-0", {{"value", "2024-03-05"}, {"fmt", "date"}}},
      {"2-1", {{"value", "2024-03-05"}}},
      {"2-2", {{"value", ""}, {"bold", true}}},
      {"bad", {{"value", "x"}}},
      {"3-x", {{"value", "x"}}},
      {"4-0", {{"value", "hidden"}, {"hiddenBy", "0-0"}}},
  };
  std::string bytes;
  json back = roundTrip(sheet1(cells), &bytes);
  const json& c = back["sheets"][0]["cells"];
  EXPECT_EQ(c["0-0"]["value"], "12.5");
  // The formula is sent with a leading equals sign and comes back without it, which is also how
  // the file stores it.
  EXPECT_EQ(c["1-0"]["formula"], "A1+1");
  EXPECT_EQ(c["1-1"]["value"], "13.5");
  EXPECT_EQ(c["1-2"]["value"], "#DIV/0!");
  EXPECT_EQ(c["1-3"]["value"], "ab");
  // The file holds the serial 45356 with a date style. The reader turns that back into the date
  // text and the "date" token.
  EXPECT_EQ(c["2-0"]["value"], "2024-03-05");
  EXPECT_EQ(c["2-0"]["fmt"], "date");
  EXPECT_FALSE(c.contains("2-2")) << "the reader keeps no empty cell";
  EXPECT_FALSE(c.contains("4-0"));

  const std::string xml = part(bytes, "xl/worksheets/sheet1.xml");
  // The t attribute tells the kinds apart: none for a number, "s" for an index into the shared
  // strings, "e" for an error and "str" for a formula's text result. A2 and E2 have a formula but
  // no stored result. C3 is empty and still written, because its bold style would otherwise be
  // lost, although the reader drops it.
  for (const char* want : {"<c r=\"A1\"><v>12.5</v></c>", "<c r=\"B1\" t=\"s\">", "<c r=\"C1\" t=\"s\">",
                           "<c r=\"A2\"><f>A1+1</f></c>", "<c r=\"B2\"><f>A1+1</f><v>13.5</v></c>",
                           "<c r=\"C2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>",
                           "<c r=\"D2\" t=\"str\"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>ab</v></c>",
                           "<c r=\"E2\"><f>FOO()</f></c>", "<v>45356</v>", "<c r=\"C3\" s=\""})
    EXPECT_NE(xml.find(want), std::string::npos) << want << "\n" << xml;
  EXPECT_NE(xml.find("<c r=\"D1\" s=\""), std::string::npos) << "a text-formatted 12 is a styled text cell";
  // A cell with a style and no t attribute, followed directly by a value, would be a number, so
  // this text must not occur for D1.
  EXPECT_EQ(xml.find("<c r=\"D1\" s=\"1\"><v>"), std::string::npos);
  // This flag makes the application calculate the workbook when it opens it, which is what gives
  // formulas written without a result, such as A2, their value.
  EXPECT_NE(part(bytes, "xl/workbook.xml").find("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"), std::string::npos);
}

// Thousands of texts, repeated and not, some with characters XML forbids:
// each distinct text is one shared string, and every cell reads back as its
// text (the forbidden characters dropped).
TEST(XlsxWriter, SharedStringsOfManyTextsReadBack) {
  json cells = json::object();
  std::map<std::string, std::string> want;
  // Rows 2000 to 2999 repeat the texts of rows 0 to 999, so both new and known strings are looked
  // up in bulk.
  for (int r = 0; r < 3000; ++r) {
    std::string text = "text " + std::to_string(r % 2000);
    std::string shown = text;
    // This holds for rows 5, 1002, 1999 and 2996. The bar stands between the two forbidden
    // characters to show that they are dropped singly, without cutting off the rest of the text.
    if (r % 997 == 5) {
      text += "\x01|\xEF\xBF\xBE";  // a control character and U+FFFE
      shown += "|";
    }
    const std::string key = std::to_string(r) + "-0";
    cells[key] = {{"value", text}};
    want[key] = shown;
  }
  std::string bytes;
  json back = roundTrip(sheet1(cells), &bytes);
  const json& c = back["sheets"][0]["cells"];
  for (const auto& [key, text] : want) EXPECT_EQ(c[key]["value"], text) << key;
  const std::string sst = part(bytes, "xl/sharedStrings.xml");
  // The four altered texts are distinct. "text 5" and "text 996" also occur unaltered in rows 2005
  // and 996, but "text 1002" and "text 1999" do not, which leaves 2000 - 2 = 1998 plain texts.
  // With the 4 altered ones that makes 2002.
  EXPECT_NE(sst.find("uniqueCount=\"2002\""), std::string::npos) << sst.substr(0, 300);
}

TEST(XlsxWriter, SheetsAreNeverMergedIntoOneAnother) {
  // Sheet names are compared without regard to case, so the first three clash. The list also has
  // an empty name, null instead of a cell map, a repeated name of full length and a name with a
  // forbidden character.
  json in = {{"sheets",
              {{{"name", "Data"}, {"cells", {{"0-0", {{"value", "a"}}}}}},
               {{"name", "data"}, {"cells", {{"0-0", {{"value", "b"}}}}}},
               {{"name", "DATA"}},
               {{"name", ""}},
               {{"name", "__tmp__"}, {"cells", nullptr}},
               {{"name", "0123456789012345678901234567890"}},
               {{"name", "0123456789012345678901234567890"}},
               {{"name", "a/b"}}}}};
  json back = roundTrip(in);
  std::vector<std::string> names;
  for (const auto& s : back["sheets"]) names.push_back(s["name"]);
  // "DATA" gets (3) because "DATA (2)" would clash with "data (2)". The repeated long name is cut
  // to 27 characters so that the four characters of " (2)" still fit into 31.
  EXPECT_EQ(names, (std::vector<std::string>{"Data", "data (2)", "DATA (3)", "Sheet1", "__tmp__",
                                             "0123456789012345678901234567890", "012345678901234567890123456 (2)", "a_b"}));
  // Cells must follow the position of their sheet: looked up by a name that ignores case, "a" and
  // "b" would land in the same sheet.
  EXPECT_EQ(back["sheets"][0]["cells"]["0-0"]["value"], "a");
  EXPECT_EQ(back["sheets"][1]["cells"]["0-0"]["value"], "b");
}

// Every kind of token the editor's Format Cells dialog produces comes back
// as it went out (the yuan pattern as "currency"), and numbers under number
// patterns come back bare.
TEST(XlsxWriter, FormatCellsTokensSurviveASave) {
  const char* tokens[] = {"0",          "0.000",       "#,##0.00",         "\u00A5#,##0.00", "$0",
                          "\u20AC#,##0.0", "\u00A30",      "\"\u00A5\"#,##0.00", "0.0%",        "0%",
                          "yyyy-mm-dd", "yyyy/m/d",    "yyyy\u5E74m\u6708d\u65E5", "yyyy-mm-dd hh:mm", "hh:mm:ss",
                          "mmm d, yyyy", "@"};
  json cells = json::object();
  int c = 0;
  // The tokens go into row 0, one column each, and the loop below counts through the columns in
  // the same order to pair each result with its token.
  for (const char* t : tokens) cells["0-" + std::to_string(c++)] = {{"value", "1234.5"}, {"fmt", t}};
  json back = roundTrip(sheet1(cells));
  const json& got = back["sheets"][0]["cells"];
  c = 0;
  for (const char* t : tokens) {
    const json& cell = got["0-" + std::to_string(c++)];
    // Both spellings of the yuan pattern read back as the named token, which
    // shows the same text.
    const std::string want =
        std::string(t) == "\"\u00A5\"#,##0.00" || std::string(t) == "\u00A5#,##0.00" ? "currency" : t;
    EXPECT_EQ(cell.value("fmt", ""), want) << t;
    // The counter has already moved on, so this covers columns 0 to 8, the tokens from "0" to
    // "0.0%". Dates and times show 1234.5 as something else, and their values are not compared.
    if (c <= 9) {
      EXPECT_EQ(cell.value("value", ""), "1234.5") << t;
    }
  }
}

TEST(XlsxWriter, StylesBordersAndColours) {
  // Besides styles that survive unchanged there are some that cannot: "dashed" comes back as
  // "thin", "none" as no border, and a colour given as the word "yellow" as no colour. Font size
  // 500 is beyond what the writer accepts.
  json cells = {
      {"0-0", {{"value", "t"}, {"border", "thick"}}},
      {"0-1", {{"value", "n"}, {"border", "none"}}},
      {"0-2", {{"value", "m"}, {"border", "medium"}, {"borderColor", "#00FF00"}}},
      {"0-3", {{"value", "d"}, {"border", "dashed"}}},
      {"1-0", {{"value", "f"}, {"color", "#112233"}, {"bg", "#FFFF00"}, {"italic", true}, {"under", true},
               {"strike", true}, {"fontSize", 14}, {"fontFamily", "Arial"}, {"align", "center"}, {"valign", "middle"},
               {"wrap", true}}},
      {"1-1", {{"value", "y"}, {"color", "yellow"}, {"bg", "yellow"}}},
      {"1-2", {{"value", "big"}, {"fontSize", 500}}},
      {"1-3", {{"value", "p"}, {"fmt", "percent"}}},
      {"1-4", {{"value", "0.5"}, {"fmt", "0.000"}}},
  };
  std::string bytes;
  json back = roundTrip(sheet1(cells), &bytes);
  const json& c = back["sheets"][0]["cells"];
  EXPECT_EQ(c["0-0"]["border"], "thick");
  EXPECT_EQ(c["0-0"]["borderColor"], "") << "a border without a colour takes the automatic one";
  EXPECT_EQ(c["0-1"]["border"], "");
  EXPECT_EQ(c["0-2"]["border"], "medium");
  EXPECT_EQ(c["0-2"]["borderColor"], "#00FF00");
  EXPECT_EQ(c["0-3"]["border"], "thin");
  const json& f = c["1-0"];
  EXPECT_EQ(f["color"], "#112233");
  EXPECT_EQ(f["bg"], "#FFFF00");
  EXPECT_EQ(f["italic"], true);
  EXPECT_EQ(f["under"], true);
  EXPECT_EQ(f["strike"], true);
  EXPECT_EQ(f["fontSize"], 14);
  EXPECT_EQ(f["fontFamily"], "Arial");
  EXPECT_EQ(f["align"], "center");
  EXPECT_EQ(f["valign"], "middle");
  EXPECT_EQ(f["wrap"], true);
  EXPECT_EQ(c["1-1"]["bg"], "");
  EXPECT_EQ(c["1-2"]["fontSize"], 11) << "a refused style leaves the default";
  EXPECT_EQ(c["1-4"]["fmt"], "0.000");
  const std::string styles = part(bytes, "xl/styles.xml");
  // The format expects the first two fills to be "none" and "gray125", so a cell's own fills start
  // at the third. The count of 3 shows that "#FFFF00" added one and the word "yellow" added none.
  EXPECT_NE(styles.find("<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                        "patternType=\"gray125\"/></fill>"),
            std::string::npos)
      << styles;
  // Ids below 164 belong to built-in formats, so the first custom code of a workbook gets 164.
  EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"), std::string::npos) << styles;
  EXPECT_EQ(styles.find("yellow"), std::string::npos);
  EXPECT_NE(styles.find("<left style=\"thick\"><color auto=\"1\"/></left>"), std::string::npos) << styles;
}

// Numbers shown through formats the tokens do not name ("[Red]0.00",
// "0.00E+00") keep their look; sheets, rows and columns keep their hidden
// state.
TEST(XlsxWriter, ShownNumbersAndHiddenStateComeBack) {
  // Stored as a bare number, "1234.50" would come back as "1234.5". The writer therefore gives
  // such cells a number format that reproduces the text. "0-7" has a format of its own and keeps
  // that one.
  json cells = {
      {"0-0", {{"value", "1234.50"}}},   {"0-1", {{"value", "-0.10"}}},     {"0-2", {{"value", "1.23E+03"}}},
      {"0-3", {{"value", "-1.5E-07"}}},  {"0-4", {{"value", "1234.5"}}},    {"0-5", {{"value", "1e3"}}},
      {"0-6", {{"value", "2.50"}, {"formula", "=5/2"}}}, {"0-7", {{"value", "1.50"}, {"fmt", "0.00"}}},
      {"4-0", {{"value", "in a hidden row"}}},
  };
  // Hidden ranges are pairs of first and last index, counted from zero and both included, so [1,2]
  // hides rows 2 and 3 of the file. Column 2 lies inside the hidden columns and also has a width,
  // so the two settings have to be merged without losing either.
  json one = {{"name", "One"}, {"cells", cells}, {"hiddenRows", json::parse("[[1,2],[4,4],[9,9]]")},
              {"hiddenCols", json::parse("[[1,3]]")}, {"colWidths", {{"2", 145}, {"5", 75}}}};
  json two = {{"name", "Two"}, {"state", "hidden"}, {"cells", {{"0-0", {{"value", "x"}}}}}};
  json three = {{"name", "Three"}, {"state", "veryHidden"}};
  std::string bytes;
  json back = roundTrip(json{{"sheets", {one, two, three}}}, &bytes);
  const json& s = back["sheets"][0];
  for (const char* k : {"0-0", "0-1", "0-2", "0-3", "0-4", "0-5", "0-6"}) {
    // "1e3" is no form that a number format would show, so it is stored as a plain number and
    // reads as "1000". The other texts must come back exactly as sent.
    EXPECT_EQ(s["cells"][k]["value"], k == std::string("0-5") ? json("1000") : cells[k]["value"]) << k;
    EXPECT_FALSE(s["cells"][k].contains("fmt")) << k;
  }
  // With an explicit format the value comes back as the bare number, and the trailing zero is left
  // to the format.
  EXPECT_EQ(s["cells"]["0-7"]["value"], "1.5");
  EXPECT_EQ(s["cells"]["0-7"]["fmt"], "0.00");
  EXPECT_EQ(s["hiddenRows"], json::parse("[[1,2],[4,4],[9,9]]"));
  EXPECT_EQ(s["hiddenCols"], json::parse("[[1,3]]"));
  EXPECT_EQ(s["colWidths"], json::parse(R"({"2":145,"5":75})"));
  EXPECT_FALSE(s.contains("state"));
  EXPECT_EQ(back["sheets"][1]["state"], "hidden");
  EXPECT_EQ(back["sheets"][2]["state"], "veryHidden");
  const std::string xml = part(bytes, "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<c r=\"A1\" s=\""), std::string::npos) << xml;
  // Hidden rows without cells still need a row element to carry the flag. Row 4 is neither hidden
  // nor filled and gets none, so row 5 follows row 3 directly.
  EXPECT_NE(xml.find("<row r=\"2\" hidden=\"1\"/><row r=\"3\" hidden=\"1\"/><row r=\"5\" hidden=\"1\">"), std::string::npos) << xml;
  // Row 10 lies below the last cell, so writing rows must not stop where the cells end.
  EXPECT_NE(xml.find("<row r=\"10\" hidden=\"1\"/></sheetData>"), std::string::npos) << xml;

  // When every sheet is hidden the first is shown: a workbook shows one.
  json hiddenOnly = roundTrip(json{{"sheets", {{{"name", "A"}, {"state", "hidden"}}, {{"name", "B"}, {"state", "hidden"}}}}});
  EXPECT_FALSE(hiddenOnly["sheets"][0].contains("state"));
  EXPECT_EQ(hiddenOnly["sheets"][1]["state"], "hidden");
  // A first sheet that is hidden leaves the second to open with.
  roundTrip(json{{"sheets", {two, one}}}, &bytes);
  // activeTab counts from zero, so 1 is the second sheet.
  EXPECT_NE(part(bytes, "xl/workbook.xml").find("<workbookView activeTab=\"1\"/>"), std::string::npos);
  // Wrong types are refused like any other field's.
  for (const char* bad : {R"({"sheets":[{"hiddenRows":[[1,"2"]]}]})", R"({"sheets":[{"hiddenRows":{}}]})",
                          R"({"sheets":[{"state":true}]})", R"({"sheets":[{"hiddenCols":[1]}]})"}) {
    // The bad inputs are a text inside a pair, an object instead of a list, true as a state and a
    // bare number where a pair belongs. The error prefix shows that they are refused while the
    // JSON is read, before anything is saved.
    auto st = WriteXLSX(scratch("bad") + "/b.xlsx", bad);
    ASSERT_FALSE(st.ok()) << bad;
    EXPECT_TRUE(st.error().starts_with("unmarshal: ")) << st.error();
  }
}

TEST(XlsxWriter, MergesListsWidthsPanes) {
  // The second merge would cover B2:C3 and overlaps A1:B2 at B2, so it is dropped and the earlier
  // one stays. The "valid" lists test joining: equal lists side by side in row 6 become one range,
  // while B8 stands alone. "5-2" and "7-1" have a list but no value. A text starting with "=" is a
  // reference, not a list of items.
  json cells = {
      {"0-0", {{"value", "m"}, {"mergeRange", {{"rowSpan", 2}, {"colSpan", 2}}}, {"valid", " a, b,,c"}}},
      {"0-1", {{"value", ""}, {"hiddenBy", "0-0"}}},
      {"1-1", {{"value", "over"}, {"mergeRange", {{"rowSpan", 2}, {"colSpan", 2}}}}},
      {"5-0", {{"value", "v"}, {"valid", "a, b,  ,c"}}},
      {"5-1", {{"value", "v"}, {"valid", "a, b,  ,c"}}},
      {"5-2", {{"valid", "a, b,  ,c"}}},
      {"7-1", {{"valid", "a, b,  ,c"}}},
      {"9-0", {{"valid", std::string(255, 'x')}}},
      {"9-1", {{"valid", "=$A$1:$A$3"}}},
  };
  // Widths are in pixels and keyed by column index. 12 pixels for column 3 and 2000 for column 2
  // must not reach the file, and "x" is no column. The freeze cell is accepted with spaces and in
  // lower case.
  json extra = {{"colWidths", {{"0", 75}, {"3", 12}, {"300", 100}, {"x", 80}, {"2", 2000}}}, {"freeze", " b2 "}};
  std::string bytes;
  json back = roundTrip(sheet1(cells, extra), &bytes);
  const std::string xml = part(bytes, "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells>"), std::string::npos) << xml;
  // Empty items are dropped; the others keep their spaces, as a file's own
  // list has them.
  EXPECT_NE(xml.find("sqref=\"A6:C6\"><formula1>&quot;a, b,c&quot;</formula1>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("sqref=\"B8\"><formula1>&quot;a, b,c&quot;</formula1>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("sqref=\"A1\"><formula1>&quot;a, b,c&quot;</formula1>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("sqref=\"B10\"><formula1>$A$1:$A$3</formula1>"), std::string::npos) << xml;
  // The list of 255 characters is left out of the file, and the save still succeeds.
  EXPECT_EQ(xml.find("xxxx"), std::string::npos);
  // A width in characters is (pixels - 5) / 7, so 75 pixels give 10 and read back as 10 * 7 + 5 =
  // 75. 2000 pixels would be 285 characters.
  EXPECT_NE(xml.find("<col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<col min=\"3\""), std::string::npos) << "2000 px is past the format's 255 characters";
  EXPECT_EQ(xml.find("min=\"4\""), std::string::npos);
  // The freeze cell is the first one that scrolls, so B2 keeps one column and one row in place.
  EXPECT_NE(xml.find("<pane xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" activePane=\"bottomRight\" state=\"frozen\"/>"),
            std::string::npos)
      << xml;
  const json& s = back["sheets"][0];
  EXPECT_EQ(s["freeze"], "B2");
  EXPECT_EQ(s["colWidths"]["0"], 75);
  EXPECT_EQ(s["cells"]["0-0"]["mergeRange"], json({{"rowSpan", 2}, {"colSpan", 2}}));
  // With the second merge gone, B2 is an ordinary covered cell of A1:B2.
  EXPECT_EQ(s["cells"]["1-1"]["hiddenBy"], "0-0");

  // Nothing lies above or to the left of A1, so freezing there means no pane at all.
  json noPane = roundTrip(sheet1(json::object(), {{"freeze", "A1"}}), &bytes);
  EXPECT_EQ(part(bytes, "xl/worksheets/sheet1.xml").find("<pane"), std::string::npos);
}

// A 400 x 200 baseline JPEG header (SOF0 only) and a 2 x 1 PNG.
std::string jpeg400x200() {
  std::string j = "\xFF\xD8\xFF\xC0";
  // The length has to be given because the bytes contain zeros, the first one included: built from
  // a plain C string, this piece would be empty.
  j += std::string("\x00\x11\x08\x00\xC8\x01\x90\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 17);
  j += "\xFF\xD9";
  return j;
}

TEST(XlsxWriter, PicturesNeverFailASave) {
  const std::string png = *quillmere::base::base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8DwH4QBEfcD/ePF9e8AAAAASUVORK5CYII=");
  // The first three pictures are kept: "JPG" is normalised to jpeg, an empty extension is settled
  // from the bytes, and the emf is stored although its content is not one. The other three are
  // left out, for an unsupported extension, broken base64 and a negative row, without failing the
  // save.
  json images = json::array({
      {{"row", 0}, {"col", 0}, {"base64", quillmere::base::base64Encode(jpeg400x200())}, {"ext", "JPG"}, {"width", 200}, {"height", 100}},
      {{"row", 1}, {"col", 1}, {"base64", quillmere::base::base64Encode(png)}, {"ext", ""}},
      {{"row", 2}, {"col", 2}, {"base64", quillmere::base::base64Encode("not really an emf")}, {"ext", "emf"}},
      {{"row", 3}, {"col", 3}, {"base64", quillmere::base::base64Encode(png)}, {"ext", "webp"}},
      {{"row", 4}, {"col", 4}, {"base64", "%%%"}, {"ext", "png"}},
      {{"row", -1}, {"col", 4}, {"base64", quillmere::base::base64Encode(png)}},
  });
  std::string bytes;
  json back = roundTrip(sheet1(json::object(), {{"images", images}}), &bytes);
  const std::string ct = part(bytes, "[Content_Types].xml");
  EXPECT_NE(ct.find("<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"), std::string::npos) << ct;
  EXPECT_NE(ct.find("<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"), std::string::npos) << ct;
  EXPECT_EQ(part(bytes, "xl/media/image1.jpeg"), jpeg400x200());
  EXPECT_EQ(part(bytes, "xl/media/image3.emf"), "not really an emf");
  const std::string d = part(bytes, "xl/drawings/drawing1.xml");
  // Sizes are in EMU, 9525 to a pixel: 200 * 9525 = 1905000. The size in the JSON comes before the
  // picture's own, and a picture whose size cannot be read gets 96 x 96.
  EXPECT_NE(d.find("<xdr:ext cx=\"1905000\" cy=\"952500\"/>"), std::string::npos) << d;  // 200 x 100 px
  EXPECT_NE(d.find("<xdr:ext cx=\"19050\" cy=\"9525\"/>"), std::string::npos) << d;      // the PNG's own 2 x 1
  EXPECT_NE(d.find("<xdr:ext cx=\"914400\" cy=\"914400\"/>"), std::string::npos) << d;   // 96 x 96
  const json& imgs = back["sheets"][0]["images"];
  // This has to stop the test, as the lines below index into the list.
  ASSERT_EQ(imgs.size(), 3u) << imgs.dump().substr(0, 400);
  EXPECT_EQ(imgs[0]["ext"], "jpeg");
  EXPECT_EQ(imgs[0]["width"], 200);
  EXPECT_EQ(imgs[1]["col"], 1);
}

// Every fixture of the reader goes through ReadXLSX, WriteXLSX, ReadXLSX and
// gives the same workbook JSON.
TEST(XlsxWriter, ReaderFixturesRoundTrip) {
  const std::string dir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/";
  for (const char* name : {"formats", "styles", "layout", "patched", "quoted", "lo/formats", "lo/styles", "lo/layout"}) {
    SCOPED_TRACE(name);
    auto first = quillmere::parser::xlsx::ReadXLSX(dir + name + ".xlsx");
    ASSERT_TRUE(first.ok()) << first.error();
    json a = json::parse(*first);
    json b = roundTrip(a);
    ASSERT_EQ(a["sheets"].size(), b["sheets"].size());
    for (size_t i = 0; i < a["sheets"].size(); ++i) {
      json sa = a["sheets"][i], sb = b["sheets"][i];
      EXPECT_EQ(sa["name"], sb["name"]);
      // A field that is absent reads as null on both sides, so it has to be absent from both or
      // equal in both.
      EXPECT_EQ(sa.value("colWidths", json()), sb.value("colWidths", json()));
      EXPECT_EQ(sa.value("freeze", json()), sb.value("freeze", json()));
      for (const char* key : {"state", "hiddenRows", "hiddenCols"})
        EXPECT_EQ(sa.value(key, json()), sb.value(key, json())) << sa["name"] << " " << key;
      // A cell lost in the round trip reads as null here and fails the comparison. The loop after
      // it looks the other way, for cells the round trip added.
      for (auto [k, v] : sa["cells"].items()) EXPECT_EQ(v, sb["cells"][k]) << sa["name"] << " " << k;
      for (auto& [k, v] : sb["cells"].items()) EXPECT_TRUE(sa["cells"].contains(k)) << sa["name"] << " " << k;
      const json ia = sa.value("images", json::array()), ib = sb.value("images", json::array());
      ASSERT_EQ(ia.size(), ib.size());
      for (size_t p = 0; p < ia.size(); ++p)
        for (const char* key : {"row", "col", "base64", "ext", "width", "height"}) EXPECT_EQ(ia[p][key], ib[p][key]) << key;
    }
  }
}

}  // namespace

namespace {

// Runs a shell command and returns its standard output, or an empty string when it cannot be
// started. The exit status is dropped and standard error is not captured, so callers that need
// them add "echo rc=$?" or "2>&1" to the command.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

const std::string kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8DwH4QBEfcD/ePF9e8AAAAASUVORK5CYII=";

// Builds a book with one example of each feature that the other programs are asked about. The
// sheet name has angle brackets, so it must be escaped in the XML. The second sheet is hidden and
// has hidden rows and columns, one of them with a width.
json independentBook() {
  json cells = {
      {"0-0", {{"value", "Item"}, {"bold", true}, {"bg", "#FFFF00"}, {"border", "thick"}}},
      {"0-1", {{"value", "Amount"}, {"italic", true}, {"color", "#FF0000"}, {"fontSize", 14}, {"fontFamily", "Arial"}}},
      {"1-0", {{"value", "apple"}, {"valid", "apple,pear"}}},
      {"1-1", {{"value", "12.5"}}},
      {"2-0", {{"value", "007"}, {"valid", "apple,pear"}}},
      {"2-1", {{"value", "30"}, {"fmt", "0.00"}}},
      {"3-0", {{"value", "when"}, {"align", "right"}, {"valign", "top"}, {"wrap", true}}},
      {"3-1", {{"value", "2024-03-05"}, {"fmt", "date"}}},
      {"4-0", {{"value", "total"}, {"mergeRange", {{"rowSpan", 1}, {"colSpan", 2}}}}},
      {"4-1", {{"value", ""}, {"hiddenBy", "4-0"}}},
      {"5-1", {{"value", "42.5"}, {"formula", "=SUM(B2:B3)"}}},
      {"5-2", {{"value", "#DIV/0!"}, {"formula", "=1/0"}}},
      {"5-3", {{"value", "ok"}, {"formula", "=IF(B2>1,\"ok\",\"no\")"}}},
  };
  json sheet = {{"name", "Sheet <1>"},
                {"cells", cells},
                {"colWidths", {{"0", 145}}},
                {"freeze", "A2"},
                {"images", json::array({{{"row", 7}, {"col", 1}, {"base64", kPng}, {"ext", "png"}, {"width", 40}, {"height", 20}}})}};
  json data = {{"name", "data"}, {"state", "hidden"}, {"cells", {{"0-0", {{"value", "x"}}}, {"5-0", {{"value", "y"}}}}},
              {"hiddenRows", json::parse("[[1,2],[5,5]]")}, {"hiddenCols", json::parse("[[1,3]]")},
              {"colWidths", {{"2", 145}}}};
  return json{{"sheets", json::array({sheet, data})}};
}

TEST(XlsxWriterIndependent, OpenpyxlXmllintAndLibreOfficeReadWhatWasWritten) {
  const std::string dir = scratch("independent");
  ASSERT_TRUE(WriteXLSX(dir + "/book.xlsx", independentBook().dump()).ok());
  // The script prints JSON keyed by the path of the workbook. Its error output is mixed in, so a
  // Python failure makes the text unparsable and appears in the assertion message below.
  const std::string out = run("/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) + "/tests/xlsx/read_written.py' '" + dir +
                              "/book.xlsx' 2>&1");
  // With exceptions turned off, bad input gives a discarded value that the next line can test.
  json all = json::parse(out, nullptr, false);
  ASSERT_FALSE(all.is_discarded()) << out;
  json b = all[dir + "/book.xlsx"];
  EXPECT_EQ(b["warnings"], json::array());
  ASSERT_EQ(b["sheets"].size(), 2u);
  const json& s = b["sheets"][0];
  EXPECT_EQ(s["name"], "Sheet <1>");
  const json& c = s["cells"];
  EXPECT_EQ(c["A1"]["font"][0], true);
  EXPECT_EQ(c["A1"]["fill"], json::parse(R"(["solid","FFFFFF00"])"));
  EXPECT_EQ(c["A1"]["border"], json::parse(R"(["thick",null,"thick","thick","thick"])")) << "the automatic colour";
  EXPECT_EQ(c["B1"]["font"], json::parse(R"([false,true,null,false,"FFFF0000",14.0,"Arial"])"));
  EXPECT_EQ(c["B2"]["value"], 12.5);
  EXPECT_EQ(c["B2"]["type"], "n");
  EXPECT_EQ(c["A3"]["value"], "007");
  EXPECT_EQ(c["A3"]["type"], "s");
  EXPECT_EQ(c["B3"]["format"], "0.00");
  EXPECT_EQ(c["B4"]["value"], "2024-03-05T00:00:00");
  // The "date" token is stored as a built-in format id, and this is openpyxl's name for it.
  EXPECT_EQ(c["B4"]["format"], "mm-dd-yy");
  EXPECT_EQ(c["A4"]["align"], json::parse(R"(["right","top",true])"));
  EXPECT_EQ(c["B6"]["value"], "=SUM(B2:B3)");
  EXPECT_EQ(c["B6"]["cached"], 42.5);
  EXPECT_EQ(c["C6"]["cached"], "#DIV/0!");
  EXPECT_EQ(c["D6"]["cached"], "ok");
  EXPECT_EQ(s["merges"], json::parse(R"(["A5:B5"])"));
  // One rule per horizontal run: A2 and A3 are two.
  EXPECT_EQ(s["validations"], json::parse(R"([["A2","\"apple,pear\"",true,"list"],["A3","\"apple,pear\"",true,"list"]])"));
  // 145 pixels are (145 - 5) / 7 = 20 characters.
  EXPECT_EQ(s["widths"]["A"], 20);
  EXPECT_EQ(s["freeze"], "A2");
  EXPECT_EQ(s["images"], json::parse("[[7,1,40,20]]"));
  EXPECT_EQ(b["sheets"][1]["name"], "data");
  EXPECT_EQ(b["sheets"][1]["state"], "hidden");
  // The zero-based ranges [1,2] and [5,5] are rows 2, 3 and 6 of the file.
  EXPECT_EQ(b["sheets"][1]["hiddenRows"], json::parse("[2,3,6]"));
  EXPECT_EQ(b["sheets"][1]["hiddenCols"], json::parse("[[2,2],[3,3],[4,4]]"));
  EXPECT_EQ(b["sheets"][1]["widths"]["C"], 20);

  // Every part is well-formed XML.
  auto bytes = quillmere::base::readFile(dir + "/book.xlsx");
  auto zr = quillmere::zip::Reader::open(*bytes);
  ASSERT_TRUE(zr.ok());
  std::string files;
  int i = 0;
  for (const auto& e : zr->entries()) {
    if (!e.name.ends_with(".xml") && !e.name.ends_with(".rels")) continue;
    // Entry names contain slashes, so the parts are saved under running numbers in one flat
    // folder.
    const std::string f = dir + "/part" + std::to_string(i++) + ".xml";
    ASSERT_TRUE(quillmere::base::writeFile(f, *zr->read(e)).ok());
    files += " '" + f + "'";
  }
  // The whole output has to be the echoed status, so a mere warning from xmllint fails the test as
  // well.
  EXPECT_EQ(run("xmllint --noout" + files + " 2>&1; echo rc=$?"), "rc=0\n");

  // LibreOffice computes the same values (SUM over the written numbers
  // included) and saves the workbook again.
  ASSERT_TRUE(qmtest::haveCommands("soffice")) << "LibreOffice is installed by scripts/setup";
  // The saved copy has the same file name as its source, so it needs a folder of its own to avoid
  // overwriting it.
  fs::create_directories(dir + "/resaved");
  const std::string lo = qmtest::libreOfficeIn(dir) + " ";
  run(lo + "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,false,false,false,-1' book.xlsx > /dev/null 2>&1");
  run(lo + "--convert-to xlsx --outdir resaved book.xlsx > /dev/null 2>&1");
  auto csv = quillmere::base::readFile(dir + "/book-Sheet <1>.csv");
  ASSERT_TRUE(csv.ok()) << run("ls '" + dir + "'");
  // SUM(B2:B3) is 12.5 + 30 = 42.5. Lines are padded to four columns because row 6 reaches column
  // D.
  EXPECT_EQ(*csv, "Item,Amount,,\napple,\"12.5\",,\n007,\"30\",,\nwhen,\"03/05/2024\",,\ntotal,,,\n,\"42.5\",#DIV/0!,ok\n");
  auto resaved = quillmere::base::readFile(dir + "/resaved/book.xlsx");
  ASSERT_TRUE(resaved.ok());
  auto again = quillmere::parser::xlsx::ReadXLSXBytes(*resaved);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(json::parse(*again)["sheets"][0]["cells"]["5-1"]["value"], "42.5");
}

// A workbook openpyxl wrote, opened and saved again: the non-ASCII format
// codes, sheet name and text reach the file as characters, and openpyxl reads
// the same codes back (every yuan spelling as the file had it).
TEST(XlsxWriterIndependent, NonAsciiCodesNamesAndTextSurviveOpenAndSave) {
  const std::string src = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/formats.xlsx";
  auto read = quillmere::parser::xlsx::ReadXLSX(src);
  ASSERT_TRUE(read.ok()) << read.error();
  json book = json::parse(*read);
  book["sheets"][0]["name"] = "\u6570\u636E \u00A5\u20AC";
  // Key "40-0" is cell A41, where the text is looked up below.
  book["sheets"][0]["cells"]["40-0"] = {{"value", "\u6587\u672C \u00A5 \u20AC \u00E9"}};
  const std::string dir = scratch("nonascii");
  ASSERT_TRUE(WriteXLSX(dir + "/book.xlsx", book.dump()).ok());
  json all = json::parse(run("/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) + "/tests/xlsx/read_written.py' '" + dir +
                             "/book.xlsx' 2>&1"),
                         nullptr, false);
  ASSERT_FALSE(all.is_discarded());
  const json& s = all[dir + "/book.xlsx"]["sheets"][0];
  EXPECT_EQ(s["name"], "\u6570\u636E \u00A5\u20AC");
  const json& c = s["cells"];
  EXPECT_EQ(c["A41"]["value"], "\u6587\u672C \u00A5 \u20AC \u00E9");
  // B14 and B16 are two spellings of the yuan format that the reader names alike, and B15 uses the
  // full-width sign. Each has to reach the file in its own spelling, not a common one.
  const std::pair<const char*, const char*> want[] = {
      {"B14", "\u00A5#,##0.00"}, {"C14", "\u00A5#,##0.00"}, {"B15", "\uFFE5#,##0.00"}, {"B16", "\"\u00A5\"#,##0.00"},
      {"B22", "yyyy\u5E74m\u6708d\u65E5"}};
  for (const auto& [cell, code] : want) {
    // Looking up an absent key in a const json is undefined behaviour, so its presence is asserted
    // first.
    ASSERT_TRUE(c.contains(cell)) << cell;
    EXPECT_EQ(c[cell]["format"], code) << cell;
  }
  EXPECT_EQ(c["B14"]["value"], 1234.5);
  EXPECT_EQ(c["B22"]["value"], "2024-03-05T00:00:00");
  EXPECT_EQ(c["C14"]["value"], -1234.5);
}

}  // namespace

namespace {

// One small workbook, unzipped and compared part by part with the reviewed
// parts in tests/fixtures/xlsx/written (QM_UPDATE_GOLDEN=1 rewrites them).
TEST(XlsxWriterGolden, PartsOfASmallWorkbook) {
  // The texts are chosen for their escaping: outer spaces that must survive, and "&", "<" and ">"
  // in a cell as well as "&" in the sheet name.
  json cells = {
      {"0-0", {{"value", "Name"}, {"bold", true}, {"bg", "#DDEEFF"}, {"border", "thin"}}},
      {"0-1", {{"value", "Total"}, {"bold", true}, {"bg", "#DDEEFF"}, {"border", "thin"}}},
      {"1-0", {{"value", " padded "}, {"valid", "x,y"}}},
      {"1-1", {{"value", "3.25"}, {"fmt", "0.000"}}},
      {"2-0", {{"value", "a & b <c>"}, {"mergeRange", {{"rowSpan", 1}, {"colSpan", 2}}}}},
      {"2-1", {{"value", ""}, {"hiddenBy", "2-0"}}},
      {"3-1", {{"value", "6.5"}, {"formula", "=B2*2"}, {"italic", true}}},
  };
  json in = {{"sheets", json::array({{{"name", "Sheet & Co"}, {"cells", cells}, {"colWidths", {{"0", 96}}},
                                      {"freeze", "A2"},
                                      {"images", json::array({{{"row", 4}, {"col", 0}, {"base64", kPng}, {"ext", "png"}}})}}})}};
  const std::string dir = scratch("golden");
  ASSERT_TRUE(WriteXLSX(dir + "/g.xlsx", in.dump()).ok());
  auto bytes = quillmere::base::readFile(dir + "/g.xlsx");
  auto zr = quillmere::zip::Reader::open(*bytes);
  ASSERT_TRUE(zr.ok());
  const std::string golden = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/written/";
  const bool update = std::getenv("QM_UPDATE_GOLDEN") && std::string(std::getenv("QM_UPDATE_GOLDEN")) == "1";
  std::vector<std::string> names;
  for (const auto& e : zr->entries()) {
    names.push_back(e.name);
    if (!e.name.ends_with(".xml") && !e.name.ends_with(".rels")) continue;
    const std::string file = golden + e.name;
    auto text = zr->read(e);
    ASSERT_TRUE(text.ok());
    // In update mode the file is written first and then compared like any other, so such a run
    // passes and its result has to be judged from the changed fixtures.
    if (update) {
      fs::create_directories(fs::path(file).parent_path());
      ASSERT_TRUE(quillmere::base::writeFile(file, *text).ok());
    }
    auto want = quillmere::base::readFile(file);
    ASSERT_TRUE(want.ok()) << file;
    // The comparison is byte for byte, docProps/core.xml included, so the writer must not put the
    // current time or anything else that varies between runs into a part.
    EXPECT_EQ(*text, *want) << e.name;
  }
  // The list fixes both the set and the order of the entries. It is also the one check here on the
  // PNG, which the loop skips as it is not XML.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml", "xl/workbook.xml",
                       "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml",
                       "xl/worksheets/_rels/sheet1.xml.rels", "xl/drawings/drawing1.xml", "xl/media/image1.png",
                       "xl/drawings/_rels/drawing1.xml.rels", "xl/sharedStrings.xml"}));
}

}  // namespace
