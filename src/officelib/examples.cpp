/*
 * Fills in sample request records and encodes them into a single JSON text. The create samples are
 * encoded as they are, while the print samples pass through printExample, which wraps each with
 * its description and endpoint. ExamplesJSON runs all the builders on its first call and keeps the
 * result for later ones. The samples use the record types themselves, so a changed field shows up
 * here at compile time or in the encoded text.
 */
#include "officelib/examples.h"

#include "core/json.h"

namespace quillmere::officelib {
namespace {

// The type string must match exactly what buildDocument and buildDocPrint compare with, since they
// skip a type they don't know.
DocElement heading(std::string text, std::int64_t level) {
  DocElement e;
  e.type = "heading";
  e.text = std::move(text);
  e.level = level;
  return e;
}

DocElement paragraph(std::string text) {
  DocElement e;
  e.type = "paragraph";
  e.text = std::move(text);
  return e;
}

// Shared by the document and the PDF sample. The table is built during static initialisation, so
// the sample builders must not be called from another file's static initialiser.
const Rows kSampleTable = {{"A", "B"}, {"1", "2"}};
constexpr const char* kSampleLanguage = "python";
constexpr const char* kSampleCode = "print('Hello, Quillmere')";

PptSlide slide(std::string layout, std::string title) {
  PptSlide s;
  s.layout = std::move(layout);
  s.title = std::move(title);
  return s;
}

// {"desc", "endpoint", "example": {"print", "spec"}}
template <class T>
std::string printExample(const char* endpoint, const char* desc, const T& request) {
  // The object is written by hand to fix the order of its keys. The two plain texts go through
  // AppendJsonString for quoting and escaping; T needs only the members print and spec, each with
  // an Encode overload.
  std::string out = "{\"desc\":";
  core::AppendJsonString(out, desc);
  out += ",\"endpoint\":";
  core::AppendJsonString(out, endpoint);
  out += ",\"example\":{\"print\":";
  out += Encode(request.print);
  out += ",\"spec\":";
  out += Encode(request.spec);
  out += "}}";
  return out;
}

}  // namespace

// Holds one element of each type that buildDocument handles, so a new type there calls for a new
// element here.
DocSpec ExampleDocSpec() {
  DocSpec s;
  s.title = "示例报告";
  s.author = "Kovra";
  s.elements.push_back(heading("第一章", 1));
  DocElement p;
  p.type = "paragraph";
  // Three runs that read as one sentence with only the middle one bold. The spaces sit inside the
  // outer runs because nothing is added between runs.
  p.runs = {DocRun{.text = "这是 "}, DocRun{.text = "加粗", .bold = true}, DocRun{.text = " 文本"}};
  s.elements.push_back(std::move(p));
  DocElement list;
  list.type = "list";
  list.items = {"项1", "项2"};
  s.elements.push_back(std::move(list));
  DocElement table;
  table.type = "table";
  table.rows = kSampleTable;
  s.elements.push_back(std::move(table));
  DocElement code;
  code.type = "code";
  code.language = kSampleLanguage;
  code.code = kSampleCode;
  s.elements.push_back(std::move(code));
  DocElement toc;
  toc.type = "toc";
  toc.maxLevel = 3;
  s.elements.push_back(std::move(toc));
  return s;
}

XlsSpec ExampleXlsSpec() {
  XlsSheetSpec sheet;
  sheet.name = "Sheet1";
  sheet.headers = {"姓名", "分数"};
  sheet.rows = {{"张三", "95"}, {"李四", "87"}};
  sheet.colWidths = {{"A", 15}, {"B", 10}};
  // In the usual spreadsheet sense, freezing at A2 keeps row 1, here the headers, in view while
  // the rest scrolls.
  sheet.freeze = "A2";
  XlsSpec s;
  s.sheets.push_back(std::move(sheet));
  return s;
}

PdfSpec ExamplePdfSpec() {
  PdfSpec s;
  s.title = "示例 PDF 报告";
  s.author = "Kovra";
  s.pageSize = "A4";
  s.pageNum = true;
  s.fontSize = 12;
  // buildPdf applies a line height only above 0, so this keeps the builder's own.
  s.lineHeight = 0;
  PdfElement h;
  h.type = "heading";
  h.text = "示例报告";
  h.level = 1;
  h.align = "center";
  s.elements.push_back(std::move(h));
  PdfElement p;
  p.type = "paragraph";
  p.text = "这是正文段落。";
  // Twice the font size of 12 set above; a document print with firstLineIndent 2 arrives at the
  // same 24.
  p.indent = 24;
  p.lineSpacing = 1.6;
  s.elements.push_back(std::move(p));
  PdfElement list;
  list.type = "list";
  list.items = {"项1", "项2"};
  s.elements.push_back(std::move(list));
  PdfElement table;
  table.type = "table";
  table.rows = kSampleTable;
  s.elements.push_back(std::move(table));
  PdfElement code;
  code.type = "code";
  code.language = kSampleLanguage;
  code.code = kSampleCode;
  s.elements.push_back(std::move(code));
  // A divider needs no field but its type. It is handled by addFlowElement, so a document print
  // accepts it too, whereas buildDocument does not know it.
  PdfElement divider;
  divider.type = "divider";
  s.elements.push_back(std::move(divider));
  return s;
}

PptSpec ExamplePptSpec() {
  PptSpec s;
  s.title = "示例演示";
  s.author = "Kovra";
  PptSlide first = slide("title", "标题页");
  first.subtitle = "副标题";
  s.slides.push_back(std::move(first));
  PptSlide second = slide("content", "内容页");
  second.bullets = {"要点1", "要点2"};
  second.transition = "fade";
  s.slides.push_back(std::move(second));
  return s;
}

// The margins left unset here stay 0 and become 25 in defaultPrintSpec, the same value that
// marginTop states openly.
DocPrintRequest ExampleDocPrint() {
  DocPrintRequest r;
  r.spec.title = "打印报告";
  r.spec.author = "Agent";
  r.spec.elements.push_back(heading("报告标题", 1));
  r.spec.elements.push_back(paragraph("正文内容"));
  r.print.copies = 3;
  r.print.orientation = "portrait";
  r.print.paperSize = "A4";
  r.print.marginTop = 25;
  r.print.duplex = "long";
  r.print.color = "color";
  return r;
}

PptPrintRequest ExamplePptPrint() {
  PptPrintRequest r;
  r.spec.title = "打印演示";
  r.spec.slides.push_back(slide("title", "标题页"));
  PptSlide content = slide("content", "内容页");
  content.bullets = {"要点1"};
  r.spec.slides.push_back(std::move(content));
  r.print.paperSize = "A4";
  r.print.pptContent = "handout";
  // With two slides to a page, both sample slides share the first page; a break would come only
  // before a third.
  r.print.slidesPerPage = 2;
  return r;
}

XlsPrintRequest ExampleXlsPrint() {
  XlsPrintRequest r;
  XlsSheetSpec sheet;
  sheet.name = "Sheet1";
  sheet.headers = {"A", "B"};
  sheet.rows = {{"1", "2"}};
  r.spec.sheets.push_back(std::move(sheet));
  // resolvePageSize swaps the sides of the A4 page for this value.
  r.print.orientation = "landscape";
  r.print.paperSize = "A4";
  r.print.printGridlines = true;
  return r;
}

const std::string& ExamplesJSON() {
  // A function-local static is initialised once even when several threads make the first call, and
  // the returned reference stays valid for later callers. The keys are appended in alphabetical
  // order by hand, so a new one has to be put in its place.
  static const std::string text = [] {
    std::string out = "{\"doc\":" + Encode(ExampleDocSpec());
    out += ",\"pdf\":" + Encode(ExamplePdfSpec());
    out += ",\"ppt\":" + Encode(ExamplePptSpec());
    out += ",\"print_doc\":" +
           printExample("POST /api/lib/doc/print", "智能体 Word 打印 — 接收 DocSpec + PrintSpec, 返回打印就绪 PDF",
                        ExampleDocPrint());
    out += ",\"print_ppt\":" +
           printExample("POST /api/lib/ppt/print", "智能体 PPT 打印 — 支持 full/handout/notes/outline 四种模式",
                        ExamplePptPrint());
    out += ",\"print_xls\":" +
           printExample("POST /api/lib/xls/print", "智能体 Excel 打印 — 每个 sheet 渲染为表格", ExampleXlsPrint());
    out += ",\"xls\":" + Encode(ExampleXlsSpec());
    out += "}";
    return out;
  }();
  return text;
}

}  // namespace quillmere::officelib
