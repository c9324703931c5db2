// PDF exports free what they take: a child of this program makes exports of
// every kind under LeakSanitizer (preloaded, so the code under test is the
// library as built), and the parent reads what it found.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/base64.h"
#include "base/files.h"
#include "builders/pdfbuilder/document.h"
#include "core/json.h"
#include "renderer/render.h"
#include "../support/readers.h"

namespace {

namespace pdfbuilder = quillmere::builders::pdfbuilder;

// A second round takes the paths a first export has made ready.
constexpr int kRounds = 2;

std::string fixture(const char* name) { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/pdfwriter/" + name; }

std::string dataUri(const char* mime, const char* file) {
  return std::string("data:") + mime + ";base64," + quillmere::base::base64Encode(*quillmere::base::readFile(fixture(file)));
}

void exportModel(const std::string& json) {
  auto doc = quillmere::core::DecodeDocument(json);
  ASSERT_TRUE(doc.ok());
  auto r = quillmere::renderer::RenderToBytes(doc.value(), "pdf");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->bytes.rfind("%PDF-", 0), 0u);
  // cairo keeps a block of every CID-keyed font it cuts down: what is
  // checked here is the writer that takes none.
  ASSERT_EQ(r->bytes.find("/Producer (cairo"), std::string::npos) << "written by cairo";
}

// Runs only in the child that ExportsFreeWhatTheyTake starts.
TEST(PdfExportLeaks, ChildExports) {
  if (!std::getenv("QM_PDF_LEAK_CHILD")) return;
  const std::string latin = R"({"blocks":[{"inline":[{"content":"Latin text only, in the default face."}]}]})";
  const std::string mixed = R"({"meta":{"title":"Mixed"},"blocks":[
    {"level":1,"inline":[{"content":"Quarterly report 季度报告"}]},
    {"inline":[{"content":"Bold","bold":true},{"content":" and 中文 text."}]},
    {"code":"int main() {\n  return 0;\n}"},
    {"rows":[[{"inline":[{"content":"Name"}],"isHeader":true},{"inline":[{"content":"名称"}],"isHeader":true}]]},
    {"src":")" + dataUri("image/png", "dot.png") + R"(","width":32,"height":24},
    {"src":")" + fixture("photo.jpg") + R"(","width":32,"height":32},
    {"src":")" + dataUri("image/gif", "anim.gif") + R"("},
    {"src":"/nonexistent/missing.png","width":100,"height":50},
    {"formula":"E = mc^2"},
    {"items":[[{"inline":[{"content":"one"}]}],[{"inline":[{"content":"two"}]}]],"ordered":false}
  ],"pageNumber":{"enabled":true,"format":"第 {n} 页"}})";
  // Drawn in the Liberation faces only (TrueType).
  const std::string serif = R"({"blocks":[{"inline":[{"content":"Serif text only.","font":"Arial"}]}]})";
  for (int round = 0; round < kRounds; ++round) {
    exportModel(latin);
    exportModel(mixed);
    exportModel(serif);
    pdfbuilder::Document d;
    d.SetPageNumber(true);
    d.AddHeading(1, "Heading 标题");
    d.AddParagraph("A paragraph, 中文.");
    d.AddList({"one", "two"});
    d.AddTable({{"a", "b"}, {"c", "数据"}});
    d.AddCodeBlock("c", "int x;");
    d.AddImageData(*quillmere::base::readFile(fixture("dot.png")), 32, 24);
    auto bytes = d.Bytes();
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    ASSERT_EQ(bytes->find("/Producer (cairo"), std::string::npos) << "written by cairo";
  }
}

// Every block an export takes is freed: any leak fails the child.
TEST(PdfExportLeaks, ExportsFreeWhatTheyTake) {
  if (std::getenv("QM_PDF_LEAK_CHILD")) return;
  std::string runtime = qmtest::runCommand("g++ -print-file-name=liblsan.so");
  while (!runtime.empty() && (runtime.back() == '\n' || runtime.back() == ' ')) runtime.pop_back();
  ASSERT_TRUE(!runtime.empty() && runtime[0] == '/' && ::access(runtime.c_str(), R_OK) == 0)
      << "LeakSanitizer's runtime (liblsan0) not found: " << runtime;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // The slow unwinder: the libraries are built without frame pointers, and a
  // report should say where a block was taken.
  const std::string cmd = "QM_PDF_LEAK_CHILD=1 LSAN_OPTIONS=fast_unwind_on_malloc=0:exitcode=23 LD_PRELOAD=" + runtime +
                          " '" + self + "' --gtest_filter=PdfExportLeaks.ChildExports 2>&1";
  int status = -1;
  const std::string out = qmtest::runCommand(cmd, &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status << "\n" << out;
  ASSERT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

}  // namespace
