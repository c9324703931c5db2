// What the workbook reader hands over beyond the display text (stored values
// and their types, format codes, defined names, tables, range lists), what it
// warns it cannot keep, and that a save puts the kept things back as the
// file had them. The workbooks are tests/fixtures/xlsx/kept, made by
// tests/fixtures/xlsx/make-kept.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/libreoffice.h"
#include "../support/packages.h"
#include "../support/readers.h"
#include "base/cancel.h"
#include "base/files.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"
#include "parser/xlsx/writer.h"
#include "parser/xlsx/xlsx_parser.h"
#include "zip/zip.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillmere::parser::xlsx::ReadXLSX;
using quillmere::parser::xlsx::WriteXLSX;

// The path is built on the compile-time source directory, so the fixtures are found whatever
// directory the test runs from.
std::string kept(const std::string& name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/kept/" + name; }

// The directory is named after the test and the process id, so tests and parallel runs do not
// share one. It is emptied before use because a process id can come round again, and a leftover
// copy.xlsx could then pass for a fresh save.
std::string scratch(const std::string& name) {
  std::string dir = fs::temp_directory_path() / ("qm-xlsxkept-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A failed read is recorded without ending the test, and the caller goes on with a null value.
// Indexing that null gives null again, so the caller's own checks fail instead of the program
// stopping.
json readBook(const std::string& path) {
  auto r = ReadXLSX(path);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? json::parse(*r) : json();
}

// openpyxl's view of the files (tests/xlsx/read_written.py), by path.
json openpyxlOf(const std::vector<std::string>& paths) {
  // Paths are put in single quotes for the shell, so spaces in them are fine but a single quote
  // would break the command. The callers pass paths under scratch().
  std::string cmd = "/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) + "/tests/xlsx/read_written.py'";
  for (const auto& p : paths) cmd += " '" + p + "'";
  // Error output is joined to normal output, so a Python traceback lands in the failure message.
  // It also means that stray text on stderr makes the parse below fail.
  const std::string out = qmtest::runCommand(cmd + " 2>&1");
  // With exceptions switched off, bad JSON gives a discarded value, which the next line can report
  // together with the raw text.
  json j = json::parse(out, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << out;
  return j;
}

// The text of one part of the package, by its exact name. An unreadable file, a package that does
// not open, an absent part and an unreadable part all give "". A test that searches the text for
// something therefore fails in each of those cases, without saying which it was.
std::string part(const std::string& path, const std::string& name) {
  auto bytes = quillmere::base::readFile(path);
  if (!bytes.ok()) return "";
  auto zr = quillmere::zip::Reader::open(*bytes);
  if (!zr.ok()) return "";
  for (const auto& e : zr->entries())
    if (e.name == name) return zr->read(e).ok() ? *zr->read(e) : "";
  return "";
}

// LibreOffice's text of every sheet of `file` (in `dir`), by sheet name.
std::string csvOf(const std::string& dir, const std::string& file, const std::string& sheet) {
  // The converter writes one file a sheet, named after the workbook's stem and the sheet:
  // copy.xlsx with sheet Types gives copy-Types.csv. A missing file is answered with a text that
  // holds the stem, so two failed conversions, "(no types-Types.csv)" and "(no copy-Types.csv)",
  // do not compare equal.
  const std::string stem = file.substr(0, file.rfind('.'));
  auto csv = quillmere::base::readFile(dir + "/" + stem + "-" + sheet + ".csv");
  return csv.ok() ? *csv : "(no " + stem + "-" + sheet + ".csv)";
}

// `files` is a list parted by spaces that the shell splits, so the names must not hold spaces
// themselves. The closing -1 of the filter options asks for all sheets, which gives the file names
// csvOf opens. The program's output is thrown away; a failed run shows up later as a missing file.
void convertToCsv(const std::string& dir, const std::string& files) {
  qmtest::runCommand(qmtest::libreOfficeIn(dir) +
                     " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,true,false,false,-1' " +
                     files + " > /dev/null 2>&1");
}

// An absent key and an empty string both come back as "", which lets the case table below write ""
// for "not there". A value that is not a string throws.
std::string str(const json& cell, const char* key) { return cell.contains(key) ? cell[key].get<std::string>() : ""; }

// Compares the workbook JSON with a table. Cell keys are row-column counted from 0, so "0-1" is
// B1. The stored value and its type are expected where the display text alone would mislead, and
// the format code where the short fmt does not tell it.
TEST(XlsxKept, CellsCarryWhatTheirTextDoesNotImply) {
  json cells = readBook(kept("types.xlsx"))["sheets"][0]["cells"];
  // An accounting format: "_(" and "_)" leave a space, so 6959.8032 shows as " 6,960 ". The
  // negative section has no "_)", so -1234.4 shows as " (1,234)" without a space at its end.
  const char* acct = "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"??_);_(@_)";
  // Sections chosen by condition, the first match winning: 95 gives Excellent and 12 falls through
  // to Poor. The number cannot be got back from the word.
  const char* words = "[>=90]\"Excellent\";[>=50]\"Good\";\"Poor\"";
  struct Case {
    const char *cell, *value, *fmt, *stored, *storedType, *fmtCode;
  };
  // Some rows that are easy to misread: 12.5 adds nothing, since its text is its value. The text
  // 2004 needs type s, or it would pass for a number. 1.5 days shows as 12:00:00 and loses its
  // whole day, and 41506.4375 shows as 10:30:00 and loses its date, so both carry the stored
  // number; 14:30:00 lies within one day and does not.
  const Case cases[] = {
      {"0-1", " 6,960 ", "", "6959.8032", "n", acct},
      {"1-1", " (1,234)", "", "-1234.4", "n", acct},
      {"2-1", "Excellent", "", "95", "n", words},
      {"3-1", "Poor", "", "12", "n", words},
      {"4-1", "TRUE", "", "1", "b", ""},
      {"5-1", "FALSE", "", "0", "b", ""},
      {"6-1", "2004", "", "2004", "s", ""},
      {"7-1", "2004", "@", "", "", ""},  // text under the text format: nothing to add
      {"8-1", "2004", "@", "2004", "n", ""},
      {"9-1", "#N/A", "", "#N/A", "e", ""},
      {"10-1", "2013-08-20", "mmm d, yyyy", "", "", ""},
      {"11-1", "2013-08-20", "mmm d, yyyy", "", "", "mmm\\ d\\,\\ yyyy"},
      {"12-1", "2013-08-20", "date", "", "", "[$-409]mmmm d, yyyy;@"},
      {"13-1", "14:30:00", "date", "", "", "h:mm AM/PM"},
      {"14-1", "12:00:00", "date", "1.5", "n", "[h]:mm:ss"},
      {"15-1", "10:30:00", "date", "41506.4375", "n", "h:mm"},
      {"16-1", "12.5", "", "", "", ""},
      {"17-1", " 5,725 ", "", "5725.4032", "n", acct},
      {"18-1", "ok", "", "ok", "s", ""},
      {"19-1", "TRUE", "", "1", "b", ""},
      {"20-1", "#DIV/0!", "", "#DIV/0!", "e", ""},
      {"21-1", "190", "", "", "", ""},  // a formula's number shown as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    // Checked before indexing, because [] on a missing key of this non-const object would add a
    // null cell instead of failing.
    ASSERT_TRUE(cells.contains(c.cell));
    const json& got = cells[c.cell];
    EXPECT_EQ(str(got, "value"), c.value);
    EXPECT_EQ(str(got, "fmt"), c.fmt);
    EXPECT_EQ(str(got, "stored"), c.stored);
    EXPECT_EQ(str(got, "storedType"), c.storedType);
    EXPECT_EQ(str(got, "fmtCode"), c.fmtCode);
  }
  // The additions come after the Part's keys.
  const auto ordered = nlohmann::ordered_json::parse(*ReadXLSX(kept("types.xlsx")));
  // Key order can be seen only through ordered_json; the plain json type sorts its keys. Cell 17-1
  // is used because it carries all three additions.
  std::vector<std::string> keys;
  for (auto& [k, v] : ordered["sheets"][0]["cells"]["17-1"].items()) keys.push_back(k);
  EXPECT_EQ(keys.front(), "value");
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"stored", "storedType", "fmtCode"}));
}

// Saved as read, every cell has the value, type, cached result and format
// code it had, for openpyxl and for LibreOffice.
TEST(XlsxKept, ASavedCopyHoldsTheStoredValuesTypesAndCodes) {
  const std::string dir = scratch("types");
  // The book goes through the plain json type, so the writer gets its keys in alphabetical order
  // and not in the order the reader wrote them.
  ASSERT_TRUE(WriteXLSX(dir + "/copy.xlsx", readBook(kept("types.xlsx")).dump()).ok());
  // The original is put beside the copy so that one LibreOffice run converts both, with the same
  // settings.
  fs::copy_file(kept("types.xlsx"), dir + "/types.xlsx");
  json all = openpyxlOf({dir + "/types.xlsx", dir + "/copy.xlsx"});
  const json& was = all[dir + "/types.xlsx"];
  const json& now = all[dir + "/copy.xlsx"];
  EXPECT_EQ(now["warnings"], json::array());
  const json& a = was["sheets"][0]["cells"];
  const json& b = now["sheets"][0]["cells"];
  // Fixes the number of cells, so the loop below cannot pass by having nothing to compare.
  ASSERT_EQ(a.size(), 44u);
  for (auto& [ref, cell] : a.items()) {
    SCOPED_TRACE(ref);
    // `b` is const, and [] with a missing key on a const json is undefined, so a lost cell has to
    // end the test here.
    ASSERT_TRUE(b.contains(ref));
    for (const char* key : {"value", "type", "cached", "format"}) EXPECT_EQ(b[ref][key], cell[key]) << key;
  }
  // The loop shows only that both files agree. These lines pin what some cells are, in case the
  // original is not what the test takes it for: B3 is key 2-1 of the table above, B21 is key 20-1.
  EXPECT_EQ(b["B3"]["value"], 95);
  EXPECT_EQ(b["B5"]["type"], "b");
  EXPECT_EQ(b["B7"]["type"], "s");
  EXPECT_EQ(b["B11"]["type"], "d") << "a date's serial, not its text";
  EXPECT_EQ(b["B21"]["cached"], "#DIV/0!");

  ASSERT_TRUE(qmtest::haveCommands("soffice")) << "LibreOffice is installed by scripts/setup";
  convertToCsv(dir, "types.xlsx copy.xlsx");
  const std::string want = csvOf(dir, "types.xlsx", "Types");
  // Makes sure that real text was converted before the two files are compared.
  EXPECT_NE(want.find("Excellent"), std::string::npos) << want;
  EXPECT_EQ(csvOf(dir, "copy.xlsx", "Types"), want);
}

TEST(XlsxKept, NamesAndTablesAreHandedOverAndWrittenBack) {
  json book = readBook(kept("names.xlsx"));
  // The raw string has its own delimiter j because the JSON holds )" inside, after [Amount], which
  // would end a plain raw string. Entries are compared in order; sheet and hidden appear only on
  // the names they apply to.
  EXPECT_EQ(book["names"], json::parse(R"j([
    {"name":"TotalMonthlyIncome","formula":"SUM(tblIncome[Amount])"},
    {"name":"Rate","formula":"Notes!$A$1"},
    {"name":"Local","formula":"Notes!$A$1","sheet":"Notes"},
    {"name":"Secret","formula":"Budget!$B$2","hidden":true},
    {"name":"_xlnm.Print_Area","formula":"'Budget'!$A$1:$B$4","sheet":"Budget"}])j"));
  EXPECT_EQ(book["sheets"][0]["tables"], json::parse(R"([{"name":"tblIncome","ref":"A1:B4","columns":["Item","Amount"]}])"));
  // A sheet without tables has no key at all, not an empty list.
  EXPECT_FALSE(book["sheets"][1].contains("tables"));
  EXPECT_FALSE(book.contains("unkept"));
  std::vector<std::string> rootKeys;
  const auto ordered = nlohmann::ordered_json::parse(*ReadXLSX(kept("names.xlsx")));
  for (auto& [k, v] : ordered.items()) rootKeys.push_back(k);
  EXPECT_EQ(rootKeys, (std::vector<std::string>{"sheets", "names"}));

  // The total's cached value is no longer known to be current.
  book["sheets"][0]["cells"]["1-3"]["stale"] = true;
  const std::string dir = scratch("names");
  ASSERT_TRUE(WriteXLSX(dir + "/copy.xlsx", book.dump()).ok());
  fs::copy_file(kept("names.xlsx"), dir + "/names.xlsx");
  json all = openpyxlOf({dir + "/names.xlsx", dir + "/copy.xlsx"});
  const json& was = all[dir + "/names.xlsx"];
  const json& now = all[dir + "/copy.xlsx"];
  // openpyxl reports no warnings about the copy, so the names and tables compared next come from a
  // file it read without complaint.
  EXPECT_EQ(now["warnings"], json::array());
  EXPECT_EQ(now["names"], was["names"]);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(now["sheets"][i]["tables"], was["sheets"][i]["tables"]);
    EXPECT_EQ(now["sheets"][i]["printArea"], was["sheets"][i]["printArea"]);
  }
  EXPECT_EQ(now["sheets"][0]["tables"], json::parse(R"([["tblIncome","A1:B4",["Item","Amount"]]])"));
  const json& cells = now["sheets"][0]["cells"];
  // D2 is the cell marked stale above under key 1-3. Its formula is written and its old result
  // left out, while D3, which was not marked, keeps its cached result.
  EXPECT_EQ(cells["D2"]["value"], "=TotalMonthlyIncome");
  EXPECT_EQ(cells["D2"]["cached"], nullptr) << "a stale formula has no cached value";
  EXPECT_EQ(cells["D3"]["cached"], was["sheets"][0]["cells"]["D3"]["cached"]);
  // This attribute tells the spreadsheet program to recalculate on opening, which the copy needs
  // because D2 has no result of its own. An unreadable package gives "" here and fails the check.
  EXPECT_NE(part(dir + "/copy.xlsx", "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);

  // Read again, the copy hands over the same names and tables.
  json again = readBook(dir + "/copy.xlsx");
  EXPECT_EQ(again["names"], book["names"]);
  EXPECT_EQ(again["sheets"][0]["tables"], book["sheets"][0]["tables"]);

  // LibreOffice works the name over the table out again.
  ASSERT_TRUE(qmtest::haveCommands("soffice")) << "LibreOffice is installed by scripts/setup";
  convertToCsv(dir, "names.xlsx copy.xlsx");
  // The copy holds no result for D2, so equal text means LibreOffice worked it out through the
  // defined name and the table: 5350.5 in the fourth column.
  EXPECT_EQ(csvOf(dir, "copy.xlsx", "Budget"), csvOf(dir, "names.xlsx", "Budget"));
  EXPECT_NE(csvOf(dir, "copy.xlsx", "Budget").find("Salary,4200,,5350.5\n"), std::string::npos)
      << csvOf(dir, "copy.xlsx", "Budget");
}

TEST(XlsxKept, ListsOverARangeKeepTheirSource) {
  json book = readBook(kept("lists.xlsx"));
  const json& cells = book["sheets"][0]["cells"];
  // A typed-in list goes under valid without its outer quotes; the save has to put them back, as
  // the openpyxl comparison below expects. A list taken from a range goes under validSource, and a
  // cell has one key or the other.
  EXPECT_EQ(str(cells["1-0"], "valid"), "Yes,No");
  EXPECT_FALSE(cells["1-0"].contains("validSource"));
  // The three cells share one absolute range, so the source must not move down with the row.
  for (const char* at : {"1-1", "2-1", "3-1"}) EXPECT_EQ(str(cells[at], "validSource"), "$H$1:$H$5") << at;
  EXPECT_EQ(str(cells["1-2"], "validSource"), "Source!$A$1:$A$3");
  EXPECT_FALSE(cells["1-1"].contains("valid"));

  const std::string dir = scratch("lists");
  ASSERT_TRUE(WriteXLSX(dir + "/copy.xlsx", book.dump()).ok());
  json now = openpyxlOf({dir + "/copy.xlsx"})[dir + "/copy.xlsx"];
  json sources = json::object();
  // Each entry is an array: v[0] is the cell, v[1] the formula and v[3] the rule type. They are
  // gathered by cell so that the order of the rules does not matter, while a missing or extra cell
  // still fails the whole-object comparison.
  for (const auto& v : now["sheets"][0]["validations"]) {
    EXPECT_EQ(v[3], "list");
    sources[v[0].get<std::string>()] = v[1];
  }
  EXPECT_EQ(sources, json::parse(R"({"A2":"\"Yes,No\"","A3":"\"Yes,No\"","A4":"\"Yes,No\"",
    "B2":"$H$1:$H$5","B3":"$H$1:$H$5","B4":"$H$1:$H$5","C2":"Source!$A$1:$A$3"})"));
}

// Everything the save would lose is named, with its count, both in the
// workbook JSON and as warnings of the model read; what is kept is not.
TEST(XlsxKept, WarnsOfEachThingASaveWouldNotKeep) {
  // Compared as an array, so the order of the kinds counts too, and so does the wording: "3 rules"
  // but "1 rule".
  const json want = json::parse(R"([
    "charts (2) are not kept", "conditional formats (3 rules) are not kept", "drawing shapes (1) are not kept",
    "cell comments (2) are not kept", "hyperlinks (2) are not kept", "data validations (1 rule) are not kept",
    "tables (1) are not kept"])");
  json book = readBook(kept("unkept.xlsx"));
  EXPECT_EQ(book["unkept"], want);
  // The picture and the two lists stand in the same workbook as the lost things. Seeing them in
  // the JSON shows that the counts of drawing shapes and data validations rightly leave them out.
  EXPECT_EQ(book["sheets"][0]["images"].size(), 1u) << "the picture is kept";
  EXPECT_EQ(str(book["sheets"][0]["cells"]["9-1"], "valid"), "Yes,No") << "lists are kept";
  EXPECT_EQ(str(book["sheets"][0]["cells"]["9-2"], "validSource"), "$A$2:$A$5");

  // The second way in: the model reader, from bytes. It must give the same texts in the same
  // order, each flagged as unkept.
  quillmere::parser::xlsx::XlsxParser reader;
  auto bytes = quillmere::base::readFile(kept("unkept.xlsx"));
  ASSERT_TRUE(bytes.ok());
  auto parsed = reader.Parse(*bytes);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  json texts = json::array();
  for (const auto& w : parsed->warnings) {
    EXPECT_TRUE(w.unkept) << w.message;
    texts.push_back(w.message);
  }
  EXPECT_EQ(texts, want);

  // The other direction: workbooks whose contents are kept must give neither the unkept key nor a
  // model warning, or users would be warned for nothing.
  for (const char* name : {"types.xlsx", "names.xlsx", "lists.xlsx", "hidden.xlsx"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(readBook(kept(name)).contains("unkept"));
    auto b = quillmere::base::readFile(kept(name));
    ASSERT_TRUE(b.ok());
    auto p = reader.Parse(*b);
    ASSERT_TRUE(p.ok()) << p.error();
    // front() is safe to write here because the message is built only when the check fails, and
    // then the list is not empty.
    EXPECT_TRUE(p->warnings.empty()) << p->warnings.front().message;
  }
}

// The model tables are cut at 1 000 rows, and say so; a merge in a sheet's
// last rows keeps its rows.
TEST(XlsxKept, ModelTablesSayWhereTheyAreCutAndKeepATrailingMerge) {
  quillmere::parser::xlsx::XlsxParser reader;
  auto bytes = quillmere::base::readFile(kept("long.xlsx"));
  ASSERT_TRUE(bytes.ok());
  auto parsed = reader.Parse(*bytes);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ(parsed->warnings.size(), 1u);
  EXPECT_EQ(parsed->warnings[0].message, "sheet Long has 1500 rows; its table holds the first 1000");
  // A cut table is a limit of the model, not something a save would lose, so this warning does not
  // carry the flag.
  EXPECT_FALSE(parsed->warnings[0].unkept);
  json model = qmtest::modelJson(parsed)["document"];
  ASSERT_EQ(model["blocks"].size(), 2u);
  EXPECT_EQ(model["blocks"][0]["rows"].size(), 1000u);
  const json& tail = model["blocks"][1]["rows"];
  // The merge starts at row index 8 and spans 2 rows, so the table must reach index 9, which makes
  // 10 rows.
  ASSERT_EQ(tail.size(), 10u) << "rows run to the merge's last row";
  EXPECT_EQ(tail[8][1]["rowSpan"], 2);
  EXPECT_EQ(tail[8][1]["colSpan"], 2);
}

// A read whose client has gone stops with the given-up error, for both the
// model tables and the workbook JSON.
TEST(XlsxKept, AReadGivenUpStops) {
  auto bytes = quillmere::base::readFile(kept("long.xlsx"));
  ASSERT_TRUE(bytes.ok());
  // Made after the file has been read, so the error can come only from the parsers. The callback
  // reports the client as gone from the first time it is asked. The scope has a name so that it
  // lasts over both reads.
  quillmere::base::CancelScope gone([] { return true; }, std::chrono::nanoseconds(0));
  auto parsed = quillmere::parser::xlsx::XlsxParser().Parse(*bytes);
  ASSERT_FALSE(parsed.ok());
  // The error must be the plain constant, with no prefix such as "open xlsx: " put before it, so
  // callers can compare it.
  EXPECT_EQ(parsed.error(), quillmere::base::kGivenUp);
  auto book = quillmere::parser::xlsx::ReadXLSXBytes(*bytes);
  ASSERT_FALSE(book.ok());
  EXPECT_EQ(book.error(), quillmere::base::kGivenUp);
}

}  // namespace
