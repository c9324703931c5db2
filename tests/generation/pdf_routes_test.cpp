// The PDF create and print routes through the real server, their files read
// by poppler's tools and checked by qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/files.h"
#include "support.h"
#include "../support/readers.h"

namespace {

using nlohmann::json;

// Posts JSON specs to the PDF routes, stores each answer as a file and lets command line tools
// judge it. postPdf does the posting, the common checks and the saving, and returns a Pdf that
// starts a poppler tool again for each question asked of it. words adds the position of each word
// for the margin checks. This helper merges stderr into the output, so a tool's complaint ends up
// in the text that is searched or printed. The tests therefore assert haveTools before anything
// else.
std::string run(const std::string& cmd, int* status = nullptr) { return qmtest::runCommand(cmd + " 2>&1", status); }

bool haveTools() { return qmtest::haveCommands("qpdf pdfinfo pdftotext pdffonts pdfimages"); }

// A PDF answer saved to a file, checked by qpdf.
struct Pdf {
  // Put between single quotes in every shell command, so neither the folder nor the name may
  // contain a single quote.
  std::string path;
  // The key goes into the pattern as a regular expression, and the first match wins. A line
  // "Pages:   3" gives "3"; a key that is not found gives an empty string.
  std::string info(const std::string& key) const {
    std::string out = run("pdfinfo '" + path + "'");
    std::smatch m;
    if (std::regex_search(out, m, std::regex(key + ":\\s*([^\\n]*)"))) return m[1];
    return {};
  }
  // atoi turns a missing field into 0, so an unreadable file fails the page count checks instead
  // of throwing.
  int pages() const { return std::atoi(info("Pages").c_str()); }
  // In reading order; the layout mode would squeeze the thin spaces of "- 1 -".
  std::string text() const { return run("pdftotext -raw '" + path + "' -"); }
};

// The checks here are EXPECTs: a bad answer is reported, yet the Pdf is still returned and the
// caller goes on. The static folder is named on the first call and stays the same for the whole
// process.
Pdf postPdf(const std::string& route, const json& body, const std::string& name) {
  auto reply = qmgen::post(route, body.dump());
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.header("Content-Type"), "application/pdf");
  // One folder per test: the tests run as processes side by side.
  static std::string dir =
      qmgen::scratchDir(std::string("pdf-routes-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Pdf pdf{dir + "/" + name + ".pdf"};
  EXPECT_TRUE(quillmere::base::writeFile(pdf.path, reply.body).ok());
  int status = 0;
  // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that merely needs
  // repair fails as well.
  std::string check = run("qpdf --check '" + pdf.path + "'", &status);
  EXPECT_EQ(status, 0) << name << ": " << check;
  return pdf;
}

// Positions are in points from the top left corner of the page, with y growing downwards. The page
// is not kept: words of all pages share one list.
struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};
std::vector<Word> words(const Pdf& pdf) {
  std::string html = run("pdftotext -bbox '" + pdf.path + "' -");
  std::vector<Word> out;
  // The word's text is taken as it stands in the HTML, so an ampersand stays "&amp;".
  std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  return out;
}

}  // namespace

TEST(PdfRoutes, PageSizesAndDocumentInformation) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  // Page size names are matched exactly on this route: "a3" in lower case and "A5" both come out
  // as A4, 595.28 x 841.89.
  struct S {
    const char* name;
    const char* size;
  } sizes[] = {{"", "595.28 x 841.89"},    {"A3", "841.89 x 1190.55"}, {"Letter", "612 x 792"},
               {"Legal", "612 x 1008"},    {"a3", "595.28 x 841.89"},  {"A5", "595.28 x 841.89"}};
  for (const auto& s : sizes) {
    json spec = {{"title", "尺寸" + std::string(s.name)}, {"author", "Agent"}, {"subject", "Sizes"},
                 {"pageSize", s.name}, {"elements", json::array({{{"type", "paragraph"}, {"text", "x"}}})}};
    auto pdf = postPdf("/api/lib/pdf/create", spec, std::string("size-") + s.name);
    // A search instead of a comparison, since pdfinfo adds the unit and sometimes the paper's name
    // after the numbers.
    EXPECT_NE(pdf.info("Page size").find(s.size), std::string::npos) << s.name << ": " << pdf.info("Page size");
    EXPECT_EQ(pdf.info("Title"), "尺寸" + std::string(s.name));
    EXPECT_EQ(pdf.info("Author"), "Agent");
    EXPECT_EQ(pdf.info("Subject"), "Sizes");
  }
  auto untitled = qmgen::post("/api/lib/pdf/create", "{}");
  EXPECT_NE(untitled.header("Content-Disposition").find("filename=\"untitled.pdf\""), std::string::npos);
}

TEST(PdfRoutes, EveryTextLandsInsideTheMarginsInEmbeddedFonts) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  // Long enough to need wrapping, and numbered so that the ends can be looked for: listword29 and
  // cellword19 prove that no tail was cut off. The 200 code lines push the report onto a second
  // page, which the "- 2 -" below relies on.
  std::string longItem, longCell, code;
  for (int i = 0; i < 30; ++i) longItem += "listword" + std::to_string(i) + " ";
  for (int i = 0; i < 20; ++i) longCell += "cellword" + std::to_string(i) + " ";
  for (int i = 1; i <= 200; ++i) code += "codeline_" + std::to_string(i) + "\n";
  auto png = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/pdfwriter/dot.png");
  ASSERT_TRUE(png.ok());
  json spec = {
      {"title", "Report"},
      {"pageNum", true},
      {"elements",
       json::array({
           {{"type", "heading"}, {"level", 1}, {"text", "示例报告"}, {"align", "center"}},
           {{"type", "paragraph"}, {"text", "这是正文段落。Body text."}, {"indent", 24}},
           {{"type", "paragraph"}, {"runs", json::array({{{"text", "Sans 中文"}, {"font", "Arial Sans"}}})}},
           {{"type", "list"}, {"items", json::array({"short", longItem})}},
           {{"type", "table"}, {"rows", json::array({json::array({"表头", "B"}), json::array({longCell, "2"})})}},
           {{"type", "code"}, {"language", "text"}, {"code", code}},
           {{"type", "image"}, {"imageBase64", quillmere::base::base64Encode(*png)}, {"imagePath", "/no/such.png"}},
           {{"type", "image"}, {"imagePath", "/dev/zero"}},
           {{"type", "divider"}},
       })}};
  // The time covers the request, the saving and the qpdf check. An endless read of the device
  // would hang or overrun the minute.
  auto started = std::chrono::steady_clock::now();
  auto pdf = postPdf("/api/lib/pdf/create", spec, "report");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));  // /dev/zero is not read

  std::string text = pdf.text();
  for (const char* want : {"示例报告", "这是正文段落。", "Sans 中文", "表头", "listword29", "cellword19", "- 1 -", "- 2 -"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  // A set over all pages: 200 distinct names mean that no code line was lost at a page break. Code
  // words skip the right margin check below.
  std::set<std::string> codeLines;
  for (const auto& w : words(pdf)) {
    if (w.text.starts_with("codeline_")) {
      codeLines.insert(w.text);
      continue;
    }
    // A4 width less a 50 point margin, plus 1 point of slack: no word may end beyond 546.28.
    EXPECT_LE(w.xMax, 595.28 - 50 + 1) << w.text;
  }
  EXPECT_EQ(codeLines.size(), 200u);
  std::string fonts = run("pdffonts '" + pdf.path + "'");
  EXPECT_NE(fonts.find("NotoSerifCJK"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
  std::istringstream rows(fonts);
  std::string row;
  int listed = 0;
  while (std::getline(rows, row)) {
    // Subset fonts are listed with a tag and a plus sign, as in ABCDEF+Name.
    if (row.find('+') == std::string::npos) continue;  // header lines
    ++listed;
    // The two neighbouring columns say "embedded" and "subset".
    EXPECT_NE(row.find(" yes yes "), std::string::npos) << "not an embedded subset: " << row;
  }
  // Keeps the loop from passing without having looked at a row; the three families checked above
  // need at least three.
  EXPECT_GE(listed, 3);
  std::string images = run("pdfimages -list '" + pdf.path + "'");
  std::regex picture("\\n\\s*\\d+\\s+\\d+\\s+image\\s");  // the type column; its alpha is a second "smask" row
  // Of the two image elements only the one with embedded data is drawn. Its bad path does no harm,
  // and the device gives no picture.
  EXPECT_EQ(std::distance(std::sregex_iterator(images.begin(), images.end(), picture), std::sregex_iterator()), 1)
      << images;
}

TEST(PdfRoutes, FontSizesBeyond1638PointsAre1638) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  // The size arrives in three ways: as the document's default, on a paragraph and on a single run.
  // Each is above the limit, the second being the largest 64-bit integer.
  json spec = {{"fontSize", 1000000000},
               {"elements", json::array({
                                {{"type", "paragraph"}, {"text", "body"}},
                                {{"type", "paragraph"}, {"text", "own"}, {"fontSize", std::numeric_limits<std::int64_t>::max()}},
                                {{"type", "paragraph"}, {"runs", json::array({{{"text", "run"}, {"size", 5000}}})}},
                            })}};
  auto pdf = postPdf("/api/lib/pdf/create", spec, "huge");
  std::string plain = pdf.path + ".qdf";
  int status = 0;
  // The qdf form is uncompressed, so the font operators in the page contents can be searched as
  // plain text.
  run("qpdf --qdf --object-streams=disable '" + pdf.path + "' '" + plain + "'", &status);
  ASSERT_EQ(status, 0);
  auto bytes = quillmere::base::readFile(plain);
  ASSERT_TRUE(bytes.ok());
  std::regex tf("/F\\d+ ([0-9.]+) Tf");
  std::set<std::string> sizes;
  for (auto it = std::sregex_iterator(bytes->begin(), bytes->end(), tf); it != std::sregex_iterator(); ++it)
    sizes.insert((*it)[1]);
  // An operator such as "/F1 1638 Tf" adds "1638". Comparing the whole set fails on any other size
  // and also when no operator was found.
  EXPECT_EQ(sizes, (std::set<std::string>{"1638"}));
}

TEST(PdfRoutes, PrintRoutesPageCountsMarginsAndPaper) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  json slides = json::array();
  for (int i = 1; i <= 5; ++i)
    slides.push_back({{"title", "幻灯片" + std::to_string(i)}, {"bullets", json::array({"要点"})},
                      {"notes", i == 1 ? "讲稿" : ""}});
  // Five slides at two per handout page need 3 pages (2 + 2 + 1). A handout value of 0 gives one
  // slide per page, hence 5. The outline fits all five titles on one page.
  struct M {
    const char* mode;
    int perPage;
    int slides;
    int pages;
  } modes[] = {{"handout", 2, 5, 3}, {"handout", 0, 5, 5}, {"notes", 0, 2, 3},
               {"full", 0, 1, 1},    {"full", 0, 5, 5},    {"outline", 0, 5, 1}};
  for (const auto& m : modes) {
    json some = json::array();
    for (int i = 0; i < m.slides; ++i) some.push_back(slides[i]);
    json body = {{"spec", {{"title", "演示"}, {"slides", some}}},
                 {"print", {{"pptContent", m.mode}, {"slidesPerPage", m.perPage}}}};
    // Both handout cases produce the name ppt-handout5, so the second overwrites the first. Each
    // file must be checked before the next is posted.
    auto pdf = postPdf("/api/lib/ppt/print", body, std::string("ppt-") + m.mode + std::to_string(m.slides));
    EXPECT_EQ(pdf.pages(), m.pages) << m.mode << " " << m.perPage;
    EXPECT_EQ(pdf.info("Title"), "演示 (打印)");
    if (std::string(m.mode) == "notes") EXPECT_NE(pdf.text().find("(无备注)"), std::string::npos);
    if (std::string(m.mode) == "handout") EXPECT_NE(pdf.text().find("Slide 5: 幻灯片5"), std::string::npos);
  }

  // Margins in millimetres; A5 and landscape paper.
  json doc = {{"spec", {{"title", ""}, {"elements", json::array({{{"type", "paragraph"}, {"text", "First"}}})}}},
              {"print", {{"marginTop", 10}, {"paperSize", "A5"}}}};
  // Posted once directly because postPdf does not give back the headers, then again below for the
  // file.
  auto reply = qmgen::post("/api/lib/doc/print", doc.dump());
  EXPECT_NE(reply.header("Content-Disposition").find("filename=\"untitled_print.pdf\""), std::string::npos);
  auto a5 = postPdf("/api/lib/doc/print", doc, "doc-a5");
  EXPECT_NE(a5.info("Page size").find("420 x 595"), std::string::npos) << a5.info("Page size");
  EXPECT_EQ(a5.info("Title"), "(打印)");  // pdfinfo trims the leading space of " (打印)"
  auto first = words(a5);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].text, "First");
  // 10 mm at 2.835 points each is 28.35. The left margin is not given and falls back to a default;
  // 70.875 is 25 at the same rate.
  EXPECT_NEAR(first[0].yMin, 28.35, 2);
  EXPECT_NEAR(first[0].xMin, 70.875, 0.5);

  json sheet = {{"spec", {{"sheets", json::array({{{"name", "空表"}}, {{"name", "Data"}, {"rows", json::array({json::array({"r1", "7"})})}}})}}},
                {"print", {{"orientation", "landscape"}, {"marginLeft", -5}}}};
  auto xls = postPdf("/api/lib/xls/print", sheet, "xls-landscape");
  // Landscape swaps the sides of A4, so the longer one comes first.
  EXPECT_NE(xls.info("Page size").find("841.89 x 595.28"), std::string::npos) << xls.info("Page size");
  EXPECT_EQ(xls.info("Title"), "Spreadsheet Print");
  std::string text = xls.text();
  EXPECT_NE(text.find("空表"), std::string::npos);
  EXPECT_NE(text.find("r1"), std::string::npos);
  for (const auto& w : words(xls)) EXPECT_GE(w.xMin, -0.5) << w.text;  // a negative margin is 0
}

TEST(PdfRoutes, TheExamplesGiveValidPdfs) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  // The server's own examples are posted back to it, so a change to a route that breaks its
  // example is caught here.
  auto examples = json::parse(qmgen::get("/api/lib/examples").body);
  struct R {
    const char* key;
    const char* path;
    const char* needle;
  } routes[] = {{"pdf", "/api/lib/pdf/create", "示例报告"},
                {"print_doc", "/api/lib/doc/print", ""},
                {"print_ppt", "/api/lib/ppt/print", "Slide 1"},
                {"print_xls", "/api/lib/xls/print", ""}};
  for (const auto& r : routes) {
    const auto& ex = examples[r.key];
    // Some entries wrap the request body in "example"; others are the body themselves.
    auto pdf = postPdf(r.path, ex.contains("example") ? ex["example"] : ex, std::string("example-") + r.key);
    EXPECT_GE(pdf.pages(), 1);
    EXPECT_NE(pdf.text().find(r.needle), std::string::npos) << r.key;
    EXPECT_NE(pdf.text().find("- 1 -"), std::string::npos) << r.key;
  }
}
