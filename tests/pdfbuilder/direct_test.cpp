// The builder's own PDF writer against cairo's, on the same recordings: poppler
// and qpdf must find the same pages, text at the same places, embedded font
// subsets and pictures, and the pages must look the same when rasterised.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "builders/pdfbuilder/document.h"
#include "core/json.h"
#include "renderer/pdf/direct.h"
#include "renderer/pdf/fonts.h"
#include "renderer/pdf/images.h"
#include "renderer/pdf/layout.h"
#include "../support/readers.h"

namespace pb = quillmere::builders::pdfbuilder;
namespace pdf = quillmere::renderer::pdf;

namespace {

// Error output is merged in, so what qpdf complains about lands in the returned text and in the
// failure message. In a pipeline the redirection applies to the last command only.
std::string run(const std::string& cmd, int* status = nullptr) { return qmtest::runCommand(cmd + " 2>&1", status); }

bool haveTools() { return qmtest::haveCommands("qpdf pdfinfo pdftotext pdffonts pdfimages pdftoppm"); }

// Owns a fresh directory and deletes it with its contents on leaving the scope, early returns from
// ASSERT included. A copy would delete the directory while the original still uses it.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qm-pdfdirect-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

std::string fixture(const char* name) {
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/pdfwriter/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};
// Collects the words of all pages into one list, in the order pdftotext prints them; page borders
// are not kept. Entities in the text stay as printed, which does not matter while both files are
// read the same way.
std::vector<Word> words(const std::string& path) {
  std::string html = run("pdftotext -bbox '" + path + "' -");
  std::vector<Word> out;
  std::regex re("<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  return out;
}

// The font names pdffonts lists, subset tags dropped; every row must be an
// embedded subset. (cairo may cut one face into two subsets.)
std::set<std::string> fontNames(const std::string& path) {
  std::istringstream rows(run("pdffonts '" + path + "'"));
  std::string row;
  std::set<std::string> names;
  while (std::getline(rows, row)) {
    // The heading rows have no plus sign and are passed over here.
    auto plus = row.find('+');
    if (plus == std::string::npos) continue;
    EXPECT_NE(row.find(" yes yes "), std::string::npos) << "not an embedded subset: " << row;
    // In "ABCDEF+LiberationSans ..." the plus is at 6 and the first space at 21, so 21 - 6 - 1 =
    // 14 characters are taken: "LiberationSans".
    names.insert(row.substr(plus + 1, row.find(' ') - plus - 1));
  }
  return names;
}

// The type and pixel size columns of pdfimages -list ("image 20x20").
std::vector<std::string> imageTypes(const std::string& path) {
  std::istringstream rows(run("pdfimages -list '" + path + "'"));
  std::string row;
  std::vector<std::string> types;
  // Page and image number, then the three columns that are kept. Heading rows do not start with
  // digits and so do not match. Soft masks have rows of their own, so they are compared along with
  // the pictures.
  std::regex re("^\\s*\\d+\\s+\\d+\\s+(\\w+)\\s+(\\d+)\\s+(\\d+)\\s");
  std::smatch m;
  while (std::getline(rows, row))
    if (std::regex_search(row, m, re))
      types.push_back(std::string(m[1]) + " " + std::string(m[2]) + "x" + std::string(m[3]));
  return types;
}

// Grey pixels of every page at 50 dpi.
struct Raster {
  // At 50 dpi a page of 612 by 396 points becomes 425 by 275 pixels, one byte each.
  int width = 0, height = 0;
  std::string pixels;
};
// Reads the numbered page files until a number is missing. The prefix must be unused, or pages
// left from an earlier run would be read as well.
std::vector<Raster> rasterise(const std::string& path, const std::string& prefix) {
  run("pdftoppm -r 50 -gray '" + path + "' '" + prefix + "'");
  std::vector<Raster> pages;
  for (int n = 1;; ++n) {
    std::string name;
    // pdftoppm pads the page number to the width of the highest one: page 1 is "-1" in a short
    // file, "-01" from ten pages on and "-001" from a hundred.
    for (const char* fmt : {"%s-%d.pgm", "%s-%02d.pgm", "%s-%03d.pgm"}) {
      char buf[512];
      std::snprintf(buf, sizeof buf, fmt, prefix.c_str(), n);
      if (::access(buf, R_OK) == 0) name = buf;
    }
    if (name.empty()) break;
    auto bytes = quillmere::base::readFile(name);
    if (!bytes.ok()) break;
    Raster r;
    int maxval = 0, used = 0;
    // %n stores how far the header reached and is not counted in the return value, hence 3. For
    // "P5\n425 275\n255\n" it gives 14; one whitespace byte follows, so the pixels start at 15. A
    // space after the last %d would also swallow leading pixels that happen to have whitespace
    // values.
    if (std::sscanf(bytes->c_str(), "P5 %d %d %d%n", &r.width, &r.height, &maxval, &used) != 3) break;
    r.pixels = bytes->substr(static_cast<std::size_t>(used) + 1);
    pages.push_back(std::move(r));
  }
  return pages;
}

struct Written {
  std::string cairo, direct;
};

// Writes the recording both ways, checks each file with qpdf, and compares
// what poppler reads from them.
void compare(const pdf::Recording& rec, const pdf::PdfInfo& info, const std::string& name) {
  TempDir dir;
  const std::string a = dir.path + "/cairo.pdf", b = dir.path + "/direct.pdf";
  auto cairo = pdf::WritePdf(rec, info);
  auto direct = pdf::WritePdfDirect(rec, info);
  // A failed ASSERT leaves compare only; the calling test goes on, with its next model if it has
  // one.
  ASSERT_TRUE(cairo.ok() && direct.ok()) << name;
  ASSERT_TRUE(quillmere::base::writeFile(a, *cairo).ok());
  ASSERT_TRUE(quillmere::base::writeFile(b, *direct).ok());
  int status = 0;
  std::string check = run("qpdf --check '" + b + "'", &status);
  EXPECT_EQ(status, 0) << name << ": " << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << name << ": " << check;
  // Had the direct writer's file come from cairo, every comparison below would be cairo against
  // itself and would prove nothing.
  EXPECT_EQ(run("pdfinfo '" + b + "' | grep -E '^Producer'").find("cairo"), std::string::npos)
      << name << ": written by cairo";

  // A key missing from the output gives "", so a field that both files leave out compares equal.
  auto field = [](const std::string& path, const std::string& key) {
    std::string info = run("pdfinfo '" + path + "'");
    std::smatch m;
    return std::regex_search(info, m, std::regex("\\n" + key + ":\\s*([^\\n]*)")) ? std::string(m[1]) : "";
  };
  for (const char* key : {"Pages", "Page size", "Title", "Author", "Subject", "Creator"})
    EXPECT_EQ(field(b, key), field(a, key)) << name << ": " << key;

  auto wa = words(a), wb = words(b);
  ASSERT_EQ(wa.size(), wb.size()) << name;
  // Two files without words would agree on everything in the loop below, so a recording passed to
  // compare must contain some text.
  ASSERT_FALSE(wa.empty()) << name;
  for (std::size_t i = 0; i < wa.size(); ++i) {
    EXPECT_EQ(wb[i].text, wa[i].text) << name << " word " << i;
    // Positions may differ by half a point on each side, which allows for the two writers rounding
    // coordinates differently.
    EXPECT_NEAR(wb[i].xMin, wa[i].xMin, 0.5) << name << ": " << wa[i].text;
    EXPECT_NEAR(wb[i].xMax, wa[i].xMax, 0.5) << name << ": " << wa[i].text;
    EXPECT_NEAR(wb[i].yMin, wa[i].yMin, 0.5) << name << ": " << wa[i].text;
    EXPECT_NEAR(wb[i].yMax, wa[i].yMax, 0.5) << name << ": " << wa[i].text;
  }
  EXPECT_EQ(fontNames(b), fontNames(a)) << name;
  EXPECT_EQ(imageTypes(b), imageTypes(a)) << name;

  auto ra = rasterise(a, dir.path + "/a"), rb = rasterise(b, dir.path + "/b");
  ASSERT_EQ(ra.size(), rb.size()) << name;
  ASSERT_FALSE(ra.empty()) << name;
  for (std::size_t p = 0; p < ra.size(); ++p) {
    ASSERT_EQ(ra[p].width, rb[p].width);
    ASSERT_EQ(ra[p].height, rb[p].height);
    // The loop below indexes both buffers with one counter, so their sizes have to match first.
    ASSERT_EQ(ra[p].pixels.size(), rb[p].pixels.size());
    std::size_t off = 0, inked = 0;
    for (std::size_t i = 0; i < ra[p].pixels.size(); ++i) {
      // char may be signed, in which case white, 255, would read as -1 without the casts.
      const int x = static_cast<unsigned char>(ra[p].pixels[i]), y = static_cast<unsigned char>(rb[p].pixels[i]);
      if (x < 250) ++inked;
      if (std::abs(x - y) > 64) ++off;
    }
    // Edges may round to the neighbouring pixel; nothing more may differ.
    EXPECT_LE(off, inked / 50 + 4) << name << " page " << p + 1 << ": " << off << " of " << inked << " pixels";
  }
}

}  // namespace

TEST(DirectPdf, TheBuildersPagesReadAsCairosDo) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  pb::Document d;
  // Parentheses and backslashes have a meaning of their own in PDF strings, and the Chinese and
  // Greek letters need more than one byte, so the metadata tests escaping and encoding together.
  d.SetTitle("方向 Report (1)").SetAuthor("Agent \\ Ω").SetSubject("Both writers").SetPageNumber(true);
  d.AddHeading(1, "示例报告 Heading").SetAlign("center");
  d.AddHeading(5, "Second level, café");
  d.AddParagraph("这是正文段落。Body text with “quotes”, é, ß and a long enough line to wrap at least once here.")
      .SetIndent(24);
  d.AddParagraph("").AddRun("Sans 中文 mixed").Font("Arial Sans");
  d.AddParagraph("").AddRun("mono_code(x) {}").Font("Consolas");
  d.AddParagraph("Right aligned").SetAlign("right");
  d.AddParagraph("Centred 居中").SetAlign("center");
  d.AddList({"first item", "第二项", "a third item that is long enough to wrap onto a second line of the list"});
  d.AddOrderedList({"one", "two"});
  d.AddTable({{"表头", "Header B", "C"}, {"cell 1", "单元格", "wrapping cell text that goes on and on"}, {"short"}});
  std::string code;
  for (int i = 1; i <= 70; ++i) code += "line_" + std::to_string(i) + " = call(" + std::to_string(i) + ");\n";
  d.AddCodeBlock("c", code);
  d.AddImageData(fixture("dot.png"), 0, 0);
  d.AddImageData(fixture("photo.jpg"), 120, 80);
  d.AddImageData(fixture("anim.gif"), 0, 0);
  d.AddDivider();
  d.AddPageBreak();
  d.AddParagraph("After the break, with an emoji 😀 that no face draws.");
  auto layout = d.Lay();
  ASSERT_TRUE(layout.ok());
  // compare writes from the recorded pages and never sees the builder's document, so title,
  // author, subject and page size have to be carried over here. The page size comes from the
  // layout that placed the content.
  pdf::PdfInfo info;
  info.title = d.Title();
  info.author = "Agent \\ Ω";
  info.subject = "Both writers";
  info.creator = "pdfbuilder";
  info.pageWidth = layout->size.Width;
  info.pageHeight = layout->size.Height;
  compare(layout->pages, info, "builder");
}

// The document export's pages: headings and bold runs (each glyph painted a
// second time as a shape, in the CJK face and in TrueType faces), a dashed
// rounded text box, tables, pictures and page numbers.
TEST(DirectPdf, DocumentExportsReadAsCairosDo) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  const auto& book = **pdf::FontBook::shared();
  auto golden = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/model/golden.json");
  ASSERT_TRUE(golden.ok());
  const std::vector<std::pair<std::string, std::string>> models = {
      {"golden model", *golden},
      {"bold runs", R"({"meta":{"title":"Bold"},"blocks":[
        {"level":1,"inline":[{"content":"季度报告 Quarterly"}]},
        {"level":3,"inline":[{"content":"Third level"}]},
        {"inline":[{"content":"Plain, "},{"content":"bold 粗体","bold":true,"color":"#C00000"},
          {"content":" bold mono","bold":true,"font":"Consolas","fontSize":14},{"content":" and plain again."}]},
        {"rows":[[{"inline":[{"content":"Header"}],"isHeader":true},{"inline":[{"content":"表头"}],"isHeader":true}],
          [{"inline":[{"content":"cell"}]},{"inline":[{"content":"单元格","bold":true}]}]]}
      ],"pageNumber":{"enabled":true,"format":"第 {n} 页"}})"},
  };
  for (const auto& [name, json] : models) {
    auto doc = quillmere::core::DecodeDocument(json);
    ASSERT_TRUE(doc.ok()) << name;
    // A new recording for each model; otherwise the second would be laid out into the pages of the
    // first.
    pdf::Recording rec;
    pdf::layoutDocument(*doc, rec, book);
    pdf::PdfInfo info;
    info.title = doc->meta.title;
    compare(rec, info, name);
  }
}

TEST(DirectPdf, ShapesColoursAndPageSizes) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  const auto& book = **pdf::FontBook::shared();
  pdf::Recording rec;
  rec.addPage();
  rec.rect(40, 40, 200, 100, pdf::Color{200, 230, 255}, pdf::Stroke{pdf::Color{0, 0, 128}, 2}, 12);
  rec.rect(260, 40, 120, 60, std::nullopt, pdf::Stroke{pdf::Color{255, 0, 0}, 1.5, {4, 2}, 1});
  rec.rect(400, 40, 100, 100, pdf::Color{20, 120, 20}, std::nullopt, 80);  // radius beyond half a side
  rec.line(40, 200, 500, 260, pdf::Stroke{pdf::Color{0, 0, 0}, 3, {6, 3}, 0});
  rec.line(40, 280, 500, 280, pdf::Stroke{pdf::Color{90, 90, 90}, 0});
  rec.text(40, 330, "Red words", book.face(pdf::Family::LiberationSans), 18, pdf::Color{200, 0, 0});
  rec.text(40, 360, "灰色的字", book.song(), 16, pdf::Color{100, 100, 100});
  rec.text(40, 390, "", book.song(), 16, pdf::kBlack);
  rec.addPage();
  rec.text(60, 80, "Second page", book.face(pdf::Family::LiberationMono), 11, pdf::kBlack);
  pdf::PdfInfo info;
  info.title = "Shapes";
  // Wider than high, so a writer that swaps the sides is caught by the page size field and by the
  // raster dimensions.
  info.pageWidth = 612;
  info.pageHeight = 396;
  compare(rec, info, "shapes");
}

TEST(DirectPdf, OutlinedGlyphsAndEmptyRecordingsStayValid) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  const auto& book = **pdf::FontBook::shared();
  TempDir dir;
  pdf::Recording outlined;
  outlined.text(50, 50, "Bold", book.song(), 12, pdf::kBlack);
  outlined.text(50.3, 50, "Bold", book.song(), 12, pdf::kBlack, true);
  // Nothing is recorded here, not even a page, yet the file must pass qpdf and report exactly one
  // page.
  pdf::Recording empty;
  for (const auto* rec : {&outlined, &empty}) {
    auto bytes = pdf::WritePdfDirect(*rec, {});
    ASSERT_TRUE(bytes.ok());
    const std::string path = dir.path + "/out.pdf";
    ASSERT_TRUE(quillmere::base::writeFile(path, *bytes).ok());
    int status = 0;
    std::string check = run("qpdf --check '" + path + "'", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_TRUE(std::regex_search(run("pdfinfo '" + path + "'"), std::regex("\\nPages:\\s+1\\n")));
    // Outlines are not text: the word is found once.
    if (rec == &outlined) {
      std::string text = run("pdftotext '" + path + "' -");
      // Needed before the next check: if the word were missing, find and rfind would both return
      // npos and compare equal.
      EXPECT_NE(text.find("Bold"), std::string::npos);
      EXPECT_EQ(text.find("Bold"), text.rfind("Bold")) << text;
    }
  }
}

// A few glyphs of the CJK face (65 535 glyphs, its ideographs numbered high)
// make a file of a few kilobytes, not one that carries a slot per glyph.
TEST(DirectPdf, AFewGlyphsOfALargeFaceMakeASmallFile) {
  ASSERT_TRUE(haveTools()) << "poppler-utils and qpdf are installed by scripts/setup";
  const auto& book = **pdf::FontBook::shared();
  pdf::Recording rec;
  rec.text(50, 80, "龘鼎 中文", book.song(), 12, pdf::kBlack);
  rec.text(50, 100, "Plain", book.face(pdf::Family::LiberationSans), 12, pdf::kBlack);
  auto bytes = pdf::WritePdfDirect(rec, {});
  ASSERT_TRUE(bytes.ok());
  // Even one uncompressed byte for each of the 65535 glyphs would take about 64 KiB, well past
  // this limit.
  EXPECT_LT(bytes->size(), 24u * 1024) << bytes->size();
  TempDir dir;
  const std::string path = dir.path + "/small.pdf";
  ASSERT_TRUE(quillmere::base::writeFile(path, *bytes).ok());
  int status = 0;
  const std::string check = run("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << check;
  const std::string text = run("pdftotext '" + path + "' -");
  // The glyphs must map back to their characters, rare ideographs included, and the two text calls
  // must come out as separate lines in this order.
  EXPECT_NE(text.find("龘鼎 中文\nPlain"), std::string::npos) << text;
  // Both faces must appear and no other. The first is the name under which pdffonts lists
  // book.song(), so replacing that font means changing this line.
  EXPECT_EQ(fontNames(path), (std::set<std::string>{"NotoSerifCJKsc-Regular", "LiberationSans"}));
}
