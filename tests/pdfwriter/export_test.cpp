// Whole documents to PDF files, checked with poppler's tools and qpdf.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/files.h"
#include "core/json.h"
#include "renderer/pdf/canvas.h"
#include "renderer/pdf/fonts.h"
#include "renderer/pdf/images.h"
#include "renderer/render.h"
#include "../support/readers.h"

namespace {

using quillmere::base::base64Encode;
using quillmere::base::readFile;

// QM_SOURCE_DIR comes from the build as an absolute or build-relative root, so fixtures are found
// by that root and not by a path relative to tests/pdfwriter.
std::string fixture(const char* name) {
  return std::string(QM_SOURCE_DIR) + "/tests/fixtures/pdfwriter/" + name;
}

// Owns one scratch directory for the length of a test. Declare it before anything that writes
// below `path`: the destructor deletes the whole tree, including files a failed ASSERT left behind
// when it returned early.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qm-pdfwriter-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Folds stderr into the returned text, so a tool's complaints show up in the assertion messages
// that print it. The redirection binds to the last command only, should `cmd` ever be a pipeline.
std::string run(const std::string& cmd, int* status = nullptr) { return qmtest::runCommand(cmd + " 2>&1", status); }

// Takes JSON through decoding and rendering to a file at `path`, and also returns the bytes. It
// checks with EXPECT because gtest's ASSERT macros need a void function; a failed render therefore
// returns an empty string and writes no file, and the tool run on `path` afterwards fails as well.
std::string exportPdf(const std::string& json, const std::string& path) {
  auto doc = quillmere::core::DecodeDocument(json);
  EXPECT_TRUE(doc.ok());
  auto r = quillmere::renderer::RenderToBytes(doc.value(), "PDF");
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  if (!r.ok()) return {};
  EXPECT_EQ(r->ext, ".pdf");
  EXPECT_TRUE(quillmere::base::writeFile(path, r->bytes).ok());
  return r->bytes;
}

// The value of a "Key:   value" line of pdfinfo.
std::string infoField(const std::string& info, const std::string& key) {
  // The leading line feed and the colon pin the match to a whole key at the start of a line:
  // "Pages" cannot match inside another key, nor be taken for "Page size".
  std::size_t at = info.find("\n" + key + ":");
  // The first line has no line feed before it, so it is tried separately; rfind with position 0 is
  // a plain prefix test.
  if (at == std::string::npos) at = info.rfind(key + ":", 0) == 0 ? 0 : std::string::npos;
  if (at == std::string::npos) return {};
  // `at` may stand on the line feed or on the key itself; searching for the colon from there
  // serves both. "Pages:   3" then gives "3" once the blanks are skipped.
  at = info.find(':', at) + 1;
  while (at < info.size() && info[at] == ' ') ++at;
  // On a last line without a line feed, find gives npos; the count is then huge and substr cuts it
  // to the end of the text.
  return info.substr(at, info.find('\n', at) - at);
}

// The "type" column of pdfimages -list, one entry per picture object.
std::vector<std::string> imageTypes(const std::string& list) {
  std::vector<std::string> types;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    std::string line = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char type[32] = {0}, enc[32] = {0};
    int page = 0, num = 0, w = 0, h = 0, comp = 0, bpc = 0;
    char color[32] = {0};
    // Only a line that converts in all nine fields is a picture row. The column titles and the
    // dashes under them already fail at the first %d, so they drop out without being counted off.
    // %31s leaves room for the terminator in the 32-byte buffers.
    if (std::sscanf(line.c_str(), "%d %d %31s %d %d %31s %d %d %31s", &page, &num, type, &w, &h, color, &comp, &bpc,
                    enc) == 9)
      types.push_back(std::string(type) + "/" + enc);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return types;
}

// Dereferences the read result without a check, so the fixture has to exist.
std::string dataUri(const char* mime, const char* file) {
  return std::string("data:") + mime + ";base64," + base64Encode(*readFile(fixture(file)));
}

// One document with most block kinds, judged by outside tools rather than by the renderer's own
// data. The blocks carry no "type" key, so decoding has only their fields ("level", "code",
// "rows", "src") to tell them apart.
TEST(PdfExport, MixedDocumentThroughPopplerAndQpdf) {
  TempDir dir;
  const std::string out = dir.path + "/mixed.pdf";
  std::string items;
  // Each pass adds one list item, itself an array of blocks, with a comma before all but the
  // first. The hundred items carry the document over to the three pages expected below.
  for (int i = 1; i <= 100; ++i)
    items += std::string(i > 1 ? "," : "") + R"([{"inline":[{"content":"item )" + std::to_string(i) + R"("}]}])";
  const std::string json = R"({"meta":{"title":"Mixed"},"blocks":[
    {"level":1,"inline":[{"content":"Quarterly report 季度报告"}]},
    {"inline":[{"content":"The quick brown fox jumps over the lazy dog. 中文与 English 混排的段落。"}]},
    {"code":"int main() {\n  return 0;\n}"},
    {"rows":[[{"inline":[{"content":"Name"}],"isHeader":true},{"inline":[{"content":"名称"}],"isHeader":true}],
             [{"inline":[{"content":"alpha"}]},{"blocks":[{"inline":[{"content":"cell block text"}]}]}]]},
    {"src":")" + dataUri("image/png", "dot.png") + R"(","width":32,"height":24},
    {"src":")" + fixture("photo.jpg") + R"(","width":32,"height":32},
    {"src":")" + dataUri("image/gif", "anim.gif") + R"("},
    {"src":"/nonexistent/missing.png","width":100,"height":50},
    {"formula":"E = mc^2"},
    {"items":[)" + items + R"(],"ordered":false}
  ],"pageNumber":{"enabled":true,"format":"Page {n} of {total}"}})";
  const std::string bytes = exportPdf(json, out);
  // QM_PDFWRITER_KEEP=file keeps the result for a look (pdftoppm -png).
  if (const char* keep = std::getenv("QM_PDFWRITER_KEEP")) (void)quillmere::base::writeFile(keep, bytes);

  const std::string info = run("pdfinfo '" + out + "'");
  EXPECT_EQ(infoField(info, "Page size"), "595.28 x 841.89 pts (A4)") << info;
  EXPECT_EQ(infoField(info, "Pages"), "3") << info;
  EXPECT_EQ(infoField(info, "Title"), "Mixed") << info;

  const std::string text = run("pdftotext -layout '" + out + "' -");
  // Each text is searched from where the one before was found, so the loop checks reading order as
  // well as presence. A miss has to end the test, since `pos` would no longer mean anything.
  std::size_t pos = 0;
  for (const char* want : {"Quarterly report 季度报告", "The quick brown fox jumps over the lazy dog.",
                           "中文与 English 混排的段落。", "int main() {", "return 0;", "Name", "名称", "alpha",
                           "cell block text", "[Image: /nonexistent/missing.png]", "E = mc^2", "item 1",
                           "item 57", "item 100", "Page 3 of 3"}) {
    std::size_t at = text.find(want, pos);
    ASSERT_NE(at, std::string::npos) << want << "\n" << text;
    pos = at;
  }
  EXPECT_NE(text.find("Page 1 of 3"), std::string::npos);

  const std::string fonts = run("pdffonts '" + out + "'");
  EXPECT_NE(fonts.find("NotoSerifCJKsc-Regular"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
  // Every font is an embedded subset ("ABCDEF+" prefix, emb yes, sub yes).
  int lines = 0;
  // A subset's name has a plus sign after its six-letter tag, so counting plus signs counts the
  // subset fonts.
  for (std::size_t at = fonts.find('+'); at != std::string::npos; at = fonts.find('+', at + 1)) ++lines;
  EXPECT_GE(lines, 2);
  // pdffonts pads "no" to the width of "yes", so a "no" in its emb, sub or uni column reads as "
  // no  ".
  EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;

  // Rows come in document order. The missing file adds none, because it is drawn as the "[Image:
  // ...]" text checked above.
  const std::string images = run("pdfimages -list '" + out + "'");
  // PNG (with its transparency as a soft mask), JPEG passed through, GIF.
  EXPECT_EQ(imageTypes(images), (std::vector<std::string>{"image/image", "smask/image", "image/jpeg", "image/image",
                                                           "smask/image"}))
      << images;

  int status = -1;
  // qpdf exits with 0 only when it has neither errors nor warnings. Starting `status` at -1 keeps
  // an unset value from passing.
  const std::string check = run("qpdf --check '" + out + "'", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
}

TEST(PdfExport, EmptyDocumentIsOneBlankA4Page) {
  TempDir dir;
  const std::string out = dir.path + "/empty.pdf";
  exportPdf(R"({"blocks":[]})", out);
  const std::string info = run("pdfinfo '" + out + "'");
  EXPECT_EQ(infoField(info, "Pages"), "1") << info;
  EXPECT_EQ(infoField(info, "Page size"), "595.28 x 841.89 pts (A4)") << info;
  int status = -1;
  run("qpdf --check '" + out + "'", &status);
  EXPECT_EQ(status, 0);
}

// Sources that must be refused come first, each with its exact message, then the accepted forms.
// The error for a wrong type repeats all that stands between "data:" and the comma, parameters
// included.
TEST(PdfExport, PictureSourcesAreBounded) {
  namespace pdf = quillmere::renderer::pdf;
  TempDir dir;
  struct Case {
    std::string src, error;
  };
  const std::string big = dir.path + "/big.png";
  // truncate does not create files, so -1 shows the name is still free; the fopen below makes the
  // file.
  ASSERT_EQ(::truncate(big.c_str(), 0), -1);  // not there yet
  { FILE* f = std::fopen(big.c_str(), "wb"); std::fclose(f); }
  // 20 << 20 is 20971520, the limit named in the message; one byte more is the smallest size that
  // must be refused. Extending by truncate writes no data.
  ASSERT_EQ(::truncate(big.c_str(), (20 << 20) + 1), 0);
  for (const auto& c : {Case{"  ", "empty image src"}, Case{"data:image/png;base64", "bad data url"},
                        Case{"data:text/plain;base64,AAAA", "not an image mime: text/plain;base64"},
                        Case{dir.path, "read " + dir.path + ": is a directory"},
                        Case{"/dev/zero", "read /dev/zero: not a regular file"},
                        Case{big, "read " + big + ": file too large (more than 20971520 bytes)"}}) {
    auto r = pdf::loadImageBytes(c.src);
    ASSERT_FALSE(r.ok()) << c.src;
    EXPECT_EQ(r.error(), c.error);
  }
  // data URIs with line breaks and without ";base64"; file:// paths.
  auto png = *readFile(fixture("dot.png"));
  std::string b64 = base64Encode(png);
  // Breaks the base64 after ten characters with a carriage return, a line feed and a space; the
  // decoded bytes must still equal the fixture's.
  b64.insert(10, "\r\n ");
  auto uri = pdf::loadImageBytes("data:image/png," + b64);
  ASSERT_TRUE(uri.ok());
  EXPECT_EQ(*uri, png);
  auto file = pdf::loadImageBytes("file://" + fixture("dot.png"));
  ASSERT_TRUE(file.ok());
  auto pic = pdf::decodePicture(*file);
  ASSERT_TRUE(pic.ok());
  // This is the picture's own pixel width, unrelated to the 32 the mixed document draws it at.
  EXPECT_EQ(pic.value()->width, 8);
  EXPECT_FALSE(pic.value()->opaque);
  EXPECT_FALSE(pdf::decodePicture("not a picture").ok());
}

}  // namespace

namespace {

// Faux bold keeps its look (a second stroke 0.6 pt to the right) but the text
// is in the file once: copying, searching and text extraction see it once.
TEST(PdfExport, BoldTextIsInTheFileOnce) {
  TempDir dir;
  const std::string out = dir.path + "/bold.pdf";
  exportPdf(R"({"blocks":[{"level":1,"inline":[{"content":"Receipts Summary"}]},
    {"inline":[{"content":"Totals "},{"content":"in bold","bold":true},{"content":" and 3\u2009000 plain."}]}]})",
            out);
  const std::string raw = run("pdftotext -raw '" + out + "' -");
  EXPECT_NE(raw.find("Receipts Summary\n"), std::string::npos) << raw;
  // Searches again from one character past the first hit; a second stroke written as text would be
  // found here.
  EXPECT_EQ(raw.find("Receipts Summary", raw.find("Receipts Summary") + 1), std::string::npos) << raw;
  // The sentence is three runs, the middle one bold, and must come out as one line with its spaces
  // intact.
  EXPECT_NE(raw.find("Totals in bold and 3 000 plain."), std::string::npos) << raw;
  int status = -1;
  run("qpdf --check '" + out + "'", &status);
  EXPECT_EQ(status, 0);
}

// A line break inside a run, as the .docx reader gives it, starts a new line.
TEST(PdfExport, LineBreaksInARunStartNewLines) {
  TempDir dir;
  const std::string out = dir.path + "/lines.pdf";
  // The \n here is a JSON escape inside a raw string and becomes a line feed only on decoding; the
  // expected text below holds real line feeds.
  exportPdf(R"({"blocks":[{"inline":[{"content":"Address: 12 Mill Lane\nNorthford\nNF3 2AB"}]}]})", out);
  const std::string text = run("pdftotext -layout '" + out + "' -");
  EXPECT_NE(text.find("Address: 12 Mill Lane\nNorthford\nNF3 2AB"), std::string::npos) << text;
}

}  // namespace

namespace {

// cairo keeps an error in a face it failed with (here FreeType refusing a
// size no layout gives it): the process's faces are made again, so the
// next file is written.
TEST(PdfExport, AFailedFileDoesNotReachTheNext) {
  namespace pdf = quillmere::renderer::pdf;
  // Holding on to the old book keeps its faces alive for the recording, and keeps its address from
  // being reused, which the comparison after the failure relies on.
  const auto before = *pdf::FontBook::shared();
  {
    // Records the text directly, because going through a document would leave the size to the
    // layout.
    pdf::Recording rec;
    rec.addPage();
    rec.text(50, 100, "Huge", before->song(), 1e6, pdf::kBlack);
    auto failed = pdf::WritePdf(rec);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("write pdf: ", 0), 0u) << failed.error();
  }
  EXPECT_NE(pdf::FontBook::shared()->get(), before.get());
  TempDir dir;
  const std::string out = dir.path + "/after.pdf";
  exportPdf(R"({"blocks":[{"inline":[{"content":"Written after a failure"}]}]})", out);
  EXPECT_NE(run("pdftotext '" + out + "' -").find("Written after a failure"), std::string::npos);
}

}  // namespace

namespace {

// What the model holds reaches the file's text: note texts kept only in
// their references, list numbers from `start`, every line of a table row
// taller than a page, mathematical letters and characters no face has.
TEST(PdfExport, TheDocumentsTextIsAllInTheFile) {
  // `inOrder` texts must follow one another without overlap; `absent` texts may stand nowhere in
  // the file.
  struct Case {
    std::string what, json;
    std::vector<std::string> inOrder, absent;
  };
  // In the notes case, note 2 is cited before note 1 yet listed after it, and the second reference
  // to 1 loses its text to the first. In the last case the surrogate pairs are U+1D6FC, U+1D446
  // and U+1D7D0, which come out as α, S and 2, while U+10900 becomes the box; "end" shows that the
  // text goes on after it.
  const std::vector<Case> cases = {
      {"notes in their references only, in number order after the body",
       R"({"blocks":[{"inline":[{"content":"Body text"},{"type":"footnote","num":2,"content":"Second note text"},
          {"content":" and more"},{"type":"footnote","num":1,"content":"First note text"}]},
          {"rows":[[{"inline":[{"content":"cell"},{"type":"footnote","num":3,"content":"Note from a cell"}]}]]},
          {"inline":[{"content":"Last paragraph"},{"type":"footnote","num":1,"content":"Not this one"}]}]})",
       {"Body text[2] and more[1]", "Last paragraph[1]", "[1] First note text", "[2] Second note text",
        "[3] Note from a cell"},
       {"Not this one"}},
      {"a footnote section wins over the references' texts",
       R"({"blocks":[{"inline":[{"content":"Body"},{"type":"footnote","num":1,"content":"Reference text"}]},
          {"type":"footnote_section","items":[{"num":1,"inline":[{"content":"Section text"}]}]}]})",
       {"Body[1]", "[1] Section text"},
       {"Reference text"}},
      {"ordered lists count from their start",
       R"({"blocks":[{"items":[[{"inline":[{"content":"fifth"}]}],[{"inline":[{"content":"sixth"}]}]],"ordered":true,"start":5},
          {"items":[[{"inline":[{"content":"first"}]}]],"ordered":true},
          {"items":[[{"inline":[{"content":"ref"}]}]],"ordered":true,"start":12,"style":"references"}]})",
       {"5. fifth", "6. sixth", "1. first", "[12] ref"},
       {}},
      {"mathematical letters as plain letters, other characters no face has as a box",
       R"({"blocks":[{"inline":[{"content":"\ud835\udefc + \ud835\udc46 = \ud835\udfd0 \ud802\udd00 end"}]}]})",
       {"α + S = 2 □ end"},
       {}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string out = dir.path + "/case.pdf";
    exportPdf(c.json, out);
    const std::string text = run("pdftotext -raw '" + out + "' -");
    std::size_t pos = 0;
    for (const auto& want : c.inOrder) {
      std::size_t at = text.find(want, pos);
      // Reports the miss and leaves only this case, so the remaining cases still run.
      if (at == std::string::npos) {
        ADD_FAILURE() << c.what << ": " << want << "\n" << text;
        break;
      }
      pos = at + want.size();
    }
    for (const auto& no : c.absent) EXPECT_EQ(text.find(no), std::string::npos) << c.what << ": " << no << "\n" << text;
  }

  // One cell of 3 000 numbered words, beside a short cell, between two short
  // rows: every word is on a page, in order, and the rows after it follow.
  std::string words;
  for (int i = 1; i <= 3000; ++i) words += "w" + std::to_string(i) + " ";
  const std::string out = dir.path + "/tall.pdf";
  exportPdf(R"({"blocks":[{"rows":[[{"inline":[{"content":"first row"}]},{"inline":[{"content":"x"}]}],
      [{"inline":[{"content":")" + words + R"("}]},{"inline":[{"content":"beside"}]}],
      [{"inline":[{"content":"last row"}]},{"inline":[{"content":"y"}]}]]},
      {"inline":[{"content":"After the table"}]}]})",
            out);
  const std::string text = run("pdftotext -raw '" + out + "' -");
  std::size_t pos = text.find("first row");
  ASSERT_NE(pos, std::string::npos) << text;
  for (int i = 1; i <= 3000; ++i) {
    // The blank after the number keeps "w1" from matching "w10". A word at the end of a line may
    // have a line feed there instead, hence the second search.
    const std::string w = "w" + std::to_string(i) + " ";
    std::size_t at = text.find(w, pos);
    if (at == std::string::npos) at = text.find("w" + std::to_string(i) + "\n", pos);
    ASSERT_NE(at, std::string::npos) << "w" << i;
    pos = at;
  }
  EXPECT_NE(text.find("last row", pos), std::string::npos);
  EXPECT_NE(text.find("After the table", pos), std::string::npos);
  // Searched from the start, since the short cell's text may be extracted before or among the tall
  // cell's words.
  EXPECT_NE(text.find("beside"), std::string::npos);
  // Makes sure the row really was split over pages, without which the word check would prove
  // little.
  EXPECT_GE(std::stoi(infoField(run("pdfinfo '" + out + "'"), "Pages")), 3);
}

}  // namespace
