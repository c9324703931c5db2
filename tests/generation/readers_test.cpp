// Independent readers of what the generation routes return, fetched through
// the real server: python-docx, LibreOffice (one soffice run) with pdftotext,
// xmllint over every part, and openpyxl for workbooks.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "../support/readers.h"
#include "../support/libreoffice.h"
#include "support.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The tests look up this spec's texts and margins by value, so a change here needs the same change
// in their expectations. The title, author and header carry <, > , & and double quotes, which have
// to be escaped in the XML and must still read back exactly as written here.
ordered_json reportSpec() {
  return ordered_json::parse(R"({
    "title": "Quarterly <Report> & more", "author": "Ann \"A\"", "subject": "sales",
    "header": "Header & co", "footer": "Page", "pageNum": true,
    "pageMargins": {"top": 2, "bottom": 2.5, "left": 3, "right": 1.5},
    "elements": [
      {"type": "toc", "maxLevel": 2},
      {"type": "heading", "level": 1, "text": "Overview"},
      {"type": "paragraph", "runs": [{"text": "Bold part", "bold": true}, {"text": " then plain", "color": "#336699"}],
       "align": "justify", "lineSpacing": 1.5, "spaceAfter": 6, "charSpacing": 10, "firstLineIndent": 2},
      {"type": "heading", "level": 2, "text": "Details"},
      {"type": "list", "items": ["apple", "pear"]},
      {"type": "list", "ordered": true, "items": ["first step", "second step"]},
      {"type": "table", "rows": [["Region", "Sales"], ["North", "42"]]},
      {"type": "code", "language": "sh", "code": "echo one\necho two"},
      {"type": "paragraph", "text": "Last words", "redBottomLine": true, "pageBreakBefore": true, "font": "Liberation Sans"}
    ]})");
}

// Heading level 9 lies beyond the styles the builder uses and is expected back as "Heading 6". The
// second table row has three cells against two in the first, and the extra one must still be
// shown. The spec gives no pageMargins, so the margins read back from this document are the ones
// that govDoc brings.
ordered_json govSpec() {
  return ordered_json::parse(R"({
    "title": "公文", "govDoc": true, "pageNum": true, "docGrid": {"charsPerLine": 28, "linesPerPage": 22},
    "elements": [{"type": "heading", "level": 9, "text": "通知"},
                 {"type": "paragraph", "text": "正文内容", "lineSpacingExact": 28, "fontSize": 16, "font": "FangSong"},
                 {"type": "table", "rows": [["甲", "乙"], ["丙", "丁", "戊"]]}]})");
}

ordered_json hostileSpec() {
  return ordered_json::parse(R"({
    "title": "t\"\r\n", "header": "a\u0001\"<&", "footer": "\ufffe f",
    "elements": [
      {"type": "heading", "level": 1, "text": "x\u0001y"},
      {"type": "paragraph", "align": "center\"/><w:b/>", "charSpacing": 3,
       "runs": [{"text": "]]><w:b/>", "color": "\"red", "font": "A\"B", "size": 12}]},
      {"type": "table", "rows": [["\u001f", "&amp;"], []]},
      {"type": "list", "items": ["\u000b"]},
      {"type": "code", "code": "a < b\u0007"}]})");
}

// The sample the server hands out is sent back to it as a request body, so the published example
// is itself under test.
std::string docExample() {
  return ordered_json::parse(qmgen::get("/api/lib/examples").body)["doc"].dump();
}

// xmllint over every XML part of the packages <dir>/<name><ext>: "rc=0\n"
// when all are well-formed, else its complaints.
std::string xmllintEveryPart(const std::string& dir, const std::vector<std::string>& names, const std::string& ext) {
  // Gathers the extracted parts of all the packages, so that one xmllint run covers them.
  std::string files;
  for (const auto& name : names) {
    auto bytes = quillmere::base::readFile(dir + "/" + name + ext);
    // An early return gives a text other than "rc=0\n", so the caller's comparison fails and shows
    // the reason.
    if (!bytes.ok()) return "cannot read " + name + ext;
    int i = 0;
    for (const auto& [part, text] : qmgen::unzip(*bytes)) {
      // Relationship parts are XML too, despite their own extension; other parts, such as images,
      // are skipped.
      if (!part.ends_with(".xml") && !part.ends_with(".rels")) continue;
      // Part names contain slashes, like word/document.xml, so a running number names the file
      // instead. The count restarts for each package, and the package name in front keeps their
      // files apart.
      std::string file = dir + "/" + name + "-" + std::to_string(i++) + ".xml";
      if (!quillmere::base::writeFile(file, text).ok()) return "cannot write " + file;
      files += " '" + file + "'";
    }
  }
  // The exit status is echoed after xmllint's own output, stderr included. A warning printed with
  // status 0 therefore also makes the result differ from "rc=0\n".
  return qmtest::runCommand("xmllint --noout" + files + " 2>&1; echo \"rc=$?\"");
}

// One soffice start converts all the files of `dir` named (it is slow to start).
void convertWithLibreOffice(const std::string& dir, const std::vector<std::string>& files, const std::string& to) {
  // The filter in `to` can contain spaces and parentheses, hence the quotes around it. Paths are
  // quoted the same way and so must not contain a single quote.
  std::string cmd = qmtest::libreOfficeIn(dir) + " --convert-to '" + to + "' --outdir '" + dir + "'";
  for (const auto& f : files) cmd += " '" + f + "'";
  // The output and the exit status are dropped here; callers notice a failed conversion by the
  // missing result file.
  qmtest::runCommand(cmd + " > /dev/null 2>&1");
}

// Keeps the order of the specs.
std::vector<std::string> namesOf(const std::vector<std::pair<std::string, std::string>>& specs) {
  std::vector<std::string> out;
  for (const auto& [name, body] : specs) out.push_back(name);
  return out;
}

// Posts each spec and keeps the package as <dir>/<name>.docx.
std::string writePackages(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& specs) {
  for (const auto& [name, body] : specs) {
    // The checks below are EXPECT, because gtest's ASSERT macros can only be used in functions
    // returning void. After a refused spec the loop goes on, and the error body is stored as that
    // package.
    auto r = qmgen::post("/api/lib/doc/create", body);
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    EXPECT_TRUE(quillmere::base::writeFile(dir + "/" + name + ".docx", r.body).ok());
  }
  // Handing the directory back lets a test create it, fill it and name it in one statement.
  return dir;
}

// Built on the first call, which happens inside a running test, because docExample() needs an
// answer from the server. Later tests in the same process reuse the same bodies.
const std::vector<std::pair<std::string, std::string>>& allSpecs() {
  static const std::vector<std::pair<std::string, std::string>> specs = {
      {"report", reportSpec().dump()}, {"gov", govSpec().dump()}, {"hostile", hostileSpec().dump()},
      {"example", docExample()}};
  return specs;
}

TEST(GenerationReaders, EveryPartPassesXmllint) {
  std::string dir = writePackages(qmgen::scratchDir("generation_xmllint"), allSpecs());
  EXPECT_EQ(xmllintEveryPart(dir, namesOf(allSpecs()), ".docx"), "rc=0\n");
}

TEST(GenerationReaders, PythonDocxReadsStylesRunsCellsMarginsAndProperties) {
  std::string dir = writePackages(qmgen::scratchDir("generation_pydocx"), allSpecs());
  std::vector<std::string> paths;
  // The full paths serve twice: as arguments for the reader and as the keys of its JSON answer.
  for (const auto& [name, body] : allSpecs()) paths.push_back(dir + "/" + name + ".docx");
  std::string out;
  json all = qmtest::readWithPythonDocx(paths, &out);
  // Without a parsed answer none of the lookups below mean anything, so the test stops and prints
  // the reader's raw output.
  ASSERT_FALSE(all.is_discarded()) << out;
  // Returns a copy of one document's entry. A path absent from the answer gives null, which then
  // fails the expectations on it.
  auto doc = [&](const std::string& n) { return all[dir + "/" + n + ".docx"]; };
  using qmtest::styleOf;

  json report = doc("report");
  // Paragraphs are found by their text, and the name of their style is compared.
  EXPECT_EQ(styleOf(report, "Overview"), "Heading 1");
  EXPECT_EQ(styleOf(report, "Details"), "Heading 2");
  EXPECT_EQ(styleOf(report, "apple"), "List Paragraph");
  EXPECT_EQ(styleOf(report, "目录"), "TOC Heading");
  EXPECT_EQ(styleOf(report, "echo one\necho two"), "Code");  // the line break kept
  // Stays null if no paragraph has the joined text of both runs, so the comparison below also
  // fails when the paragraph is missing.
  json boldRuns;
  for (const auto& p : report["paragraphs"])
    if (p["text"] == "Bold part then plain") boldRuns = p["bold"];
  // Of the two runs, just the bold one may be listed; the coloured one is plain.
  EXPECT_EQ(boldRuns, json::parse(R"(["Bold part"])"));
  ASSERT_EQ(report["tables"].size(), 1u);
  EXPECT_EQ(report["tables"][0]["rows"][0], json::parse(R"(["Region","Sales"])"));
  EXPECT_EQ(report["tables"][0]["rows"][1], json::parse(R"(["North","42"])"));
  // The spec asks for no bold in the table: the builder treats the first row as a header.
  EXPECT_EQ(report["tables"][0]["firstRowBold"], json::parse("[true,true]"));
  ASSERT_EQ(report["sections"].size(), 1u);
  const json& s = report["sections"][0];
  // Lengths are read in EMU, 635 to a twip (914400 / 1440 per inch). The builder counts 567 twips
  // to a centimetre, so the top margin 2 becomes 1134 and the left margin 3 becomes 1701.
  // Fractions are cut off, not rounded: the right margin is 1.5 * 567 = 850.5 and ends as 850.
  EXPECT_EQ(s["top"], 1134 * 635);
  EXPECT_EQ(s["bottom"], 1417 * 635);  // 2.5 * 567 = 1417.5
  EXPECT_EQ(s["left"], 1701 * 635);
  EXPECT_EQ(s["right"], 850 * 635);
  // 11906 twips are the 210 mm width of A4.
  EXPECT_EQ(s["width"], 11906 * 635);
  EXPECT_EQ(report["core"]["title"], "Quarterly <Report> & more");
  EXPECT_EQ(report["core"]["author"], "Ann \"A\"");
  EXPECT_EQ(report["core"]["subject"], "sales");

  json gov = doc("gov");
  // Level 9 was sent; the builder limits it to 6.
  EXPECT_EQ(styleOf(gov, "通知"), "Heading 6");
  EXPECT_EQ(gov["sections"][0]["top"], 2098 * 635);
  EXPECT_EQ(gov["sections"][0]["left"], 1588 * 635);
  EXPECT_EQ(gov["core"]["title"], "公文");

  json example = doc("example");
  EXPECT_EQ(styleOf(example, "第一章"), "Heading 1");
  EXPECT_EQ(example["core"]["title"], "示例报告");
  EXPECT_EQ(example["core"]["author"], "Kovra");
  EXPECT_EQ(example["tables"][0]["rows"], json::parse(R"([["A","B"],["1","2"]])"));

  json hostile = doc("hostile");
  // The control character between the two letters is dropped, and the rest of the text is kept.
  EXPECT_EQ(styleOf(hostile, "xy"), "Heading 1");
  // The first cell held a lone control character and comes back empty. "&amp;" was sent as five
  // literal characters and must not turn into "&". The row without cells yields no table row.
  EXPECT_EQ(hostile["tables"][0]["rows"], json::parse(R"([["","&amp;"]])"));
}

// One soffice start for the whole batch: it is slow to start.
TEST(GenerationReaders, LibreOfficeShowsHeadingsListsCellsAndPageNumbers) {
  // A missing LibreOffice fails the test instead of skipping it.
  ASSERT_TRUE(qmtest::haveCommands("soffice")) << "LibreOffice is installed by scripts/setup";
  std::string dir = writePackages(qmgen::scratchDir("generation_lo"), allSpecs());
  std::vector<std::string> files;
  for (const auto& [name, body] : allSpecs()) files.push_back(name + ".docx");
  convertWithLibreOffice(dir, files, "pdf");
  std::map<std::string, std::string> text;
  for (const auto& [name, body] : allSpecs()) {
    // This is the first place where a failed conversion shows, since its output was thrown away.
    ASSERT_TRUE(quillmere::base::fileExists(dir + "/" + name + ".pdf")) << name;
    // With -layout the text keeps its place on the page, so the cells of a table row share a line;
    // "-" sends the text to stdout.
    text[name] = qmtest::runCommand("pdftotext -layout '" + dir + "/" + name + ".pdf' - 2>/dev/null");
  }
  // pdftotext's spacing varies: compare without blanks.
  auto squeeze = [](std::string s) {
    // Form feeds, which pdftotext puts between pages, are left in.
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
  };
  // Both sides are squeezed, so a needle may be written with or without blanks. "echo oneecho two"
  // thus matches the two code lines, whose line break has been removed.
  auto has = [&](const std::string& hay, const std::string& needle) {
    return squeeze(hay).find(squeeze(needle)) != std::string::npos;
  };
  const std::string& report = text["report"];
  for (const char* s : {"Overview", "Details", "Bold part then plain", "• apple", "• pear", "1. first step",
                        "2. second step", "Region", "North", "42", "echo oneecho two", "Header & co",
                        "目录", "Last words"})
    EXPECT_TRUE(has(report, s)) << s << "\n" << report;
  // The page break before "Last words" gives a second page; each footer
  // carries its page number after the footer text.
  EXPECT_TRUE(has(report, "Page 1")) << report;
  EXPECT_TRUE(has(report, "Page 2")) << report;
  for (const char* s : {"通知", "正文内容", "甲", "丁", "戊"}) EXPECT_TRUE(has(text["gov"], s)) << s << "\n" << text["gov"];
  // A footer of the page field alone: the page's last line is its number.
  std::string gov = text["gov"];
  while (!gov.empty() && (gov.back() == '\n' || gov.back() == ' ' || gov.back() == '\f')) gov.pop_back();
  // The loop above has cut the trailing blanks and form feeds, so what follows the last newline is
  // the last printed line. If there were no newline, rfind gives npos, and npos + 1 wraps to 0,
  // which takes the whole text.
  EXPECT_EQ(squeeze(gov.substr(gov.rfind('\n') + 1)), "1") << text["gov"];
  EXPECT_TRUE(has(text["example"], "第一章")) << text["example"];
  EXPECT_TRUE(has(text["example"], "• 项1")) << text["example"];
  // The run's text looks like markup, and it must show up on the page as ordinary characters.
  EXPECT_TRUE(has(text["hostile"], "]]><w:b/>")) << text["hostile"];
}

TEST(GenerationReaders, OpenpyxlReadsNamesStringsHeaderStylesWidthsAndPanes) {
  auto examples = ordered_json::parse(qmgen::get("/api/lib/examples").body);
  // The raw string needs its own delimiter x, because the formula's closing parenthesis and quote
  // would end a plain one.
  ordered_json wide = ordered_json::parse(R"x({"sheets": [
      {"name": "Sales", "headers": [], "rows": [["007", "1.50", 3.25, 42, true, "=SUM(C2:D2)"]], "colWidths": {"C": 20}, "freeze": "b3"},
      {"name": "Costs", "headers": ["x"], "rows": [], "freeze": "C1"}]})x");
  // 28 headers run past column Z: h26 lands in AA1 and h27 in AB1, which tests the two-letter
  // column names.
  for (int c = 0; c < 28; ++c) {
    std::string h = "h";
    h += std::to_string(c);
    wide["sheets"][0]["headers"].push_back(h);
  }
  std::vector<std::pair<std::string, std::string>> specs = {{"example", examples["xls"].dump()}, {"wide", wide.dump()}};
  std::string dir = qmgen::scratchDir("generation_openpyxl");
  for (const auto& [name, body] : specs) {
    auto r = qmgen::post("/api/lib/xls/create", body);
    // ASSERT works here, unlike in writePackages, as a test body returns void.
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(quillmere::base::writeFile(dir + "/" + name + ".xlsx", r.body).ok());
  }
  std::string cmd = "/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) + "/tests/generation/read_xlsx.py'";
  for (const auto& [name, body] : specs) cmd += " '" + dir + "/" + name + ".xlsx'";
  // stderr is merged in, so a Python traceback spoils the JSON and is printed by the check below.
  std::string out = qmtest::runCommand(cmd + " 2>&1");
  // The last argument turns exceptions off: bad input gives a discarded value instead of a throw.
  json all = json::parse(out, nullptr, false);
  ASSERT_FALSE(all.is_discarded()) << out;

  json ex = all[dir + "/example.xlsx"];
  EXPECT_EQ(ex["warnings"], json::array());
  ASSERT_EQ(ex["sheets"].size(), 1u);
  const json& s1 = ex["sheets"][0];
  EXPECT_EQ(s1["name"], "Sheet1");
  // A cell is read as its value and its kind, "s" standing for a string. The 87 below was sent as
  // a string and must stay one.
  EXPECT_EQ(s1["cells"]["A1"], json::parse(R"(["姓名","s"])"));
  EXPECT_EQ(s1["cells"]["B3"], json::parse(R"(["87","s"])"));
  // The bold map lists bold cells with their fill pattern and ARGB colour, so A2 must be absent
  // from it.
  EXPECT_EQ(s1["bold"]["A1"], json::parse(R"(["solid","FFEEEEEE"])"));
  EXPECT_EQ(s1["bold"]["B1"], json::parse(R"(["solid","FFEEEEEE"])"));
  EXPECT_FALSE(s1["bold"].contains("A2"));
  EXPECT_EQ(s1["widths"]["A"], 15);
  EXPECT_EQ(s1["widths"]["B"], 10);
  EXPECT_EQ(s1["freeze"], "A2");
  // Freezing at A2 leaves one row above the split.
  EXPECT_NE(ex["panes"][0].get<std::string>().find("ySplit=\"1\""), std::string::npos) << ex["panes"];

  json w = all[dir + "/wide.xlsx"];
  ASSERT_EQ(w["sheets"].size(), 2u);
  EXPECT_EQ(w["sheets"][0]["name"], "Sales");  // the first sheet's name is applied
  EXPECT_EQ(w["sheets"][1]["name"], "Costs");
  EXPECT_EQ(w["sheets"][0]["cells"]["AB1"], json::parse(R"(["h27","s"])"));
  // Strings that look like numbers keep their leading and trailing zeros because they are stored
  // as text.
  EXPECT_EQ(w["sheets"][0]["cells"]["A2"], json::parse(R"(["007","s"])"));
  EXPECT_EQ(w["sheets"][0]["cells"]["B2"], json::parse(R"(["1.50","s"])"));
  // JSON numbers and booleans are cells of their kind; "=" starts a formula.
  EXPECT_EQ(w["sheets"][0]["cells"]["C2"], json::parse(R"([3.25,"n"])"));
  EXPECT_EQ(w["sheets"][0]["cells"]["D2"], json::parse(R"([42,"n"])"));
  EXPECT_EQ(w["sheets"][0]["cells"]["E2"], json::parse(R"([true,"b"])"));
  EXPECT_EQ(w["sheets"][0]["cells"]["F2"], json::parse(R"x(["=SUM(C2:D2)","f"])x"));
  // The spec said "b3"; the reference comes out in upper case.
  EXPECT_EQ(w["sheets"][0]["freeze"], "B3");
  EXPECT_EQ(w["sheets"][1]["freeze"], "C1");
  const std::string pane0 = w["panes"][0], pane1 = w["panes"][1];
  // B3 is the first cell that scrolls: column A and rows 1 and 2 stay fixed, hence xSplit 1,
  // ySplit 2 and the bottom right pane as the active one.
  for (const char* a : {"xSplit=\"1\"", "ySplit=\"2\"", "topLeftCell=\"B3\"", "activePane=\"bottomRight\"", "state=\"frozen\""})
    EXPECT_NE(pane0.find(a), std::string::npos) << a << " " << pane0;
  // C1 fixes two columns and no row, so the active pane is the top right one.
  for (const char* a : {"xSplit=\"2\"", "activePane=\"topRight\""}) EXPECT_NE(pane1.find(a), std::string::npos) << a << " " << pane1;

  EXPECT_EQ(xmllintEveryPart(dir, namesOf(specs), ".xlsx"), "rc=0\n");

  // LibreOffice opens the workbooks: its CSV of each first sheet holds the cells as sent.
  ASSERT_TRUE(qmtest::haveCommands("soffice")) << "LibreOffice is installed by scripts/setup";
  std::vector<std::string> files;
  for (const auto& [name, body] : specs) files.push_back(name + ".xlsx");
  // The numbers are the filter's field separator (44, a comma), text delimiter (34, a double
  // quote) and character set (76, UTF-8).
  convertWithLibreOffice(dir, files, "csv:Text - txt - csv (StarCalc):44,34,76");
  auto csv = [&](const std::string& name) {
    auto t = quillmere::base::readFile(dir + "/" + name + ".csv");
    // The placeholder makes a missing file readable in the failure message.
    return t.ok() ? *t : std::string("(no csv)");
  };
  EXPECT_EQ(csv("example"), "姓名,分数\n张三,95\n李四,87\n");
  std::string w0 = csv("wide");
  EXPECT_EQ(w0.substr(0, w0.find('\n')), "h0,h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21,"
                                         "h22,h23,h24,h25,h26,h27");
  // The formula was sent without a result, so 3.25 + 42 = 45.25 is LibreOffice's own sum. The
  // leading newline ties the match to the start of a row.
  EXPECT_NE(w0.find("\n007,1.50,3.25,42,TRUE,45.25"), std::string::npos) << w0;  // the formula computed
}

}  // namespace
