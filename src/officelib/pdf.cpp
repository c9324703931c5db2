// POST /api/lib/pdf/create and the three print routes: specifications laid
// out by the PDF builder.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/base64.h"
#include "builders/pdfbuilder/document.h"
#include "officelib/routes.h"
#include "renderer/pdf/images.h"

namespace quillmere::officelib {

namespace pdfbuilder = builders::pdfbuilder;

namespace {

// A picture sent with the request: a data URI or bare Base64 (line breaks
// allowed), at most as large as a picture file may be.
std::optional<std::string> pictureData(std::string_view text) {
  if (text.starts_with("data:")) {
    auto bytes = renderer::pdf::loadImageBytes(text);
    if (!bytes.ok()) return std::nullopt;
    return std::move(bytes).value();
  }
  // An estimate before decoding, so that a far too long text costs no decoding: four characters
  // carry three bytes, so 8000 characters count as 6000. The extra 3 leaves room for padding and
  // rounding; the exact limit is checked on the decoded bytes below.
  if (text.size() / 4 * 3 > renderer::pdf::kMaxPictureFile + 3) return std::nullopt;
  auto bytes = base::base64Decode(text);
  if (!bytes.ok() || bytes->size() > renderer::pdf::kMaxPictureFile) return std::nullopt;
  return std::move(bytes).value();
}

// Font sizes beyond 1638 points (the largest a word-processing format
// holds, far past any page) are laid out at 1638.
std::int64_t pointSize(std::int64_t v) { return std::min<std::int64_t>(v, 1638); }

// The element kinds the PDF request and the document print lay out alike;
// false for any other kind.
template <class Element>
bool addFlowElement(pdfbuilder::Document& doc, Element& e) {
  // Fields are moved out of e only in the branch that matches. After a false result the element is
  // still whole, and the caller can go on to test its own types.
  if (e.type == "code") {
    doc.AddCodeBlock(std::move(e.language), std::move(e.code));
  } else if (e.type == "list") {
    if (e.ordered)
      doc.AddOrderedList(std::move(e.items));
    else
      doc.AddList(std::move(e.items));
  } else if (e.type == "table") {
    doc.AddTable(std::move(e.rows));
  } else if (e.type == "divider") {
    doc.AddDivider();
  } else if (e.type == "pagebreak") {
    doc.AddPageBreak();
  } else {
    return false;
  }
  return true;
}

// The paragraph starts empty so that its text arrives as runs after the settings. A value that is
// zero, negative or empty leaves the builder's setting, and the plain text counts only when there
// are no runs.
void addPdfParagraph(pdfbuilder::Document& doc, PdfElement& e) {
  auto& p = doc.AddParagraph("");
  if (!e.align.empty()) p.SetAlign(e.align);
  if (e.lineSpacing > 0) p.SetLineSpacing(e.lineSpacing);
  if (e.fontSize > 0) p.SetFontSize(pointSize(e.fontSize));
  if (e.indent > 0) p.SetIndent(e.indent);
  if (e.spaceBefore > 0) p.SetSpaceBefore(e.spaceBefore);
  if (e.spaceAfter > 0) p.SetSpaceAfter(e.spaceAfter);
  if (!e.runs.empty()) {
    for (auto& r : e.runs) {
      auto& run = p.AddRun(std::move(r.text));
      if (r.bold) run.Bold(true);
      if (r.italic) run.Italic(true);
      if (!r.color.empty()) run.Color(std::move(r.color));
      if (r.size > 0) run.Size(pointSize(r.size));
      if (!r.font.empty()) run.Font(std::move(r.font));
    }
  } else if (!e.text.empty()) {
    p.AddRun(std::move(e.text));
  }
}

pdfbuilder::PageSize pdfPageSize(std::string_view name) {
  if (name == "A3") return pdfbuilder::PageSizeA3;
  if (name == "Legal") return pdfbuilder::PageSizeLegal;
  if (name == "Letter") return pdfbuilder::PageSizeLetter;
  // Names are matched exactly, case included; an empty or unknown one gives A4.
  return pdfbuilder::PageSizeA4;
}

// 500 with the builder's message, or 200 with the file.
void sendPdf(Response& res, const pdfbuilder::Document& doc, std::string_view fileTitle, std::string_view ext) {
  // The whole file is made before anything is written to the answer, so a failure can still be
  // reported as a 500.
  auto bytes = doc.Bytes();
  if (!bytes.ok()) return res.error(500, bytes.error());
  sendFile(res, std::move(bytes).value(), fileTitle, ext, kPdfType);
}

}  // namespace

// Takes the spec by value so that its texts and tables can be moved into the document. Page
// settings come first, then the elements in request order; an unknown type is skipped.
pdfbuilder::Document buildPdf(PdfSpec spec) {
  pdfbuilder::Document doc;
  if (!spec.title.empty()) doc.SetTitle(spec.title);
  if (!spec.author.empty()) doc.SetAuthor(spec.author);
  if (!spec.subject.empty()) doc.SetSubject(spec.subject);
  doc.SetPageSize(pdfPageSize(spec.pageSize));
  // These margins go to the builder as they are, unlike those of the print routes, which
  // resolveMargins multiplies first.
  if (spec.margins) doc.SetMargins(spec.margins->top, spec.margins->bottom, spec.margins->left, spec.margins->right);
  if (spec.pageNum) doc.SetPageNumber(true);
  if (spec.fontSize > 0) doc.SetFontSize(pointSize(spec.fontSize));
  if (spec.lineHeight > 0) doc.SetLineHeight(spec.lineHeight);
  for (auto& e : spec.elements) {
    if (addFlowElement(doc, e)) continue;
    if (e.type == "image") {
      // A picture the client sent wins over a path; one that does not decode
      // as Base64 is left out like an unreadable file.
      if (!e.imageBase64.empty()) {
        if (auto data = pictureData(e.imageBase64)) doc.AddImageData(std::move(*data), e.imageWidth, e.imageHeight);
      } else if (!e.imagePath.empty()) {
        doc.AddImage(std::move(e.imagePath), e.imageWidth, e.imageHeight);
      }
    } else if (e.type == "heading") {
      auto& h = doc.AddHeading(e.level, std::move(e.text));
      if (!e.align.empty()) h.SetAlign(std::move(e.align));
    } else if (e.type == "paragraph") {
      addPdfParagraph(doc, e);
    }
  }
  return doc;
}

void handlePdfCreate(const Request& req, Response& res) {
  auto spec = decodeBody<PdfSpec>(req, res);
  if (!spec) return;
  // Copied before the spec is moved away, since the file name still needs it.
  std::string title = spec->title;
  sendPdf(res, buildPdf(std::move(*spec)), title, ".pdf");
}

// --- print ----------------------------------------------------------------------

PrintSpec defaultPrintSpec(PrintSpec p) {
  // Zero stands for "not given", so each margin of exactly 0 becomes 25; other values stay,
  // negative ones included. Orientation needs no default, because resolvePageSize treats
  // everything but "landscape" as upright.
  for (double* m : {&p.marginTop, &p.marginBottom, &p.marginLeft, &p.marginRight})
    if (*m == 0) *m = 25;
  // buildPptPrint divides by this count, so it must not stay 0.
  if (p.slidesPerPage == 0) p.slidesPerPage = 1;
  if (p.paperSize.empty()) p.paperSize = "A4";
  if (p.pptContent.empty()) p.pptContent = "full";
  return p;
}

pdfbuilder::PageSize resolvePageSize(std::string_view paperSize, std::string_view orientation) {
  pdfbuilder::PageSize s = pdfbuilder::PageSizeA4;
  if (paperSize == "A3") s = pdfbuilder::PageSizeA3;
  else if (paperSize == "A5") s = {420, 595};
  else if (paperSize == "Legal") s = pdfbuilder::PageSizeLegal;
  else if (paperSize == "Letter") s = pdfbuilder::PageSizeLetter;
  // The sizes above are upright, width first, so landscape only swaps the sides: A5 turns from 420
  // x 595 into 595 x 420.
  if (orientation == "landscape") std::swap(s.Width, s.Height);
  return s;
}

pdfbuilder::Margins resolveMargins(const PrintSpec& p) {
  // Millimetres to points: 72 / 25.4 is about 2.835, so the default margin of 25 becomes 70.875.
  return {p.marginTop * 2.835, p.marginBottom * 2.835, p.marginLeft * 2.835, p.marginRight * 2.835};
}

namespace {

// The common start of the print routes.
pdfbuilder::Document printDocument(const PrintSpec& print, std::string title) {
  // Expects a print record that has been through defaultPrintSpec; otherwise margins that were not
  // given would be laid out as 0.
  pdfbuilder::Document doc;
  doc.SetTitle(std::move(title));
  doc.SetPageSize(resolvePageSize(print.paperSize, print.orientation));
  auto m = resolveMargins(print);
  doc.SetMargins(m.Top, m.Bottom, m.Left, m.Right);
  doc.SetPageNumber(true);
  return doc;
}

}  // namespace

pdfbuilder::Document buildDocPrint(DocPrintRequest r) {
  // Only the print half of the request is moved here; the spec half is still whole and is used up
  // by the loop below.
  PrintSpec print = defaultPrintSpec(std::move(r.print));
  auto doc = printDocument(print, r.spec.title + " (打印)");
  doc.SetFontSize(12);
  for (auto& e : r.spec.elements) {
    if (addFlowElement(doc, e)) continue;
    if (e.type == "heading") {
      doc.AddHeading(e.level, std::move(e.text));
    } else if (e.type == "paragraph") {
      auto& p = doc.AddParagraph("");
      if (!e.align.empty()) p.SetAlign(e.align);
      // The indent counts characters, and one is taken as wide as the font size of 12 set above: 2
      // characters give 24.
      if (e.firstLineIndent > 0) p.SetIndent(static_cast<double>(e.firstLineIndent) * 12);
      if (!e.runs.empty()) {
        for (auto& run : e.runs) {
          auto& out = p.AddRun(std::move(run.text));
          if (run.bold) out.Bold(true);
          if (!run.color.empty()) out.Color(std::move(run.color));
          if (run.size > 0) out.Size(run.size);
        }
      } else if (!e.text.empty()) {
        p.AddRun(std::move(e.text));
      }
    }
  }
  return doc;
}

pdfbuilder::Document buildPptPrint(PptPrintRequest r) {
  PrintSpec print = defaultPrintSpec(std::move(r.print));
  auto doc = printDocument(print, r.spec.title + " (打印)");
  const auto& slides = r.spec.slides;
  // The mode is fixed for the whole document, but is tested for each slide because the layouts
  // differ in where they break pages.
  const std::string& mode = print.pptContent;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const auto& s = slides[i];
    if (mode == "notes") {
      doc.AddHeading(2, s.title);
      doc.AddParagraph(s.notes.empty() ? "(无备注)" : s.notes);
      doc.AddPageBreak();
    } else if (mode == "handout") {
      // A multiple of a negative count is a multiple of its size.
      std::int64_t n = print.slidesPerPage;
      // The count is never 0 after defaultPrintSpec. A negative one is used by its size, so -2
      // acts as 2; the smallest 64-bit value cannot be negated without overflow and becomes
      // SIZE_MAX, which no slide index reaches.
      std::size_t per = n > 0 ? static_cast<std::size_t>(n) : n == INT64_MIN ? SIZE_MAX : static_cast<std::size_t>(-n);
      // The break goes before a slide: with 2 per page, slides 3 and 5 (i = 2 and 4) start new
      // pages. Without the test for i > 0 the first slide would get one too, as 0 % per is 0.
      if (i > 0 && i % per == 0) doc.AddPageBreak();
      doc.AddParagraph("Slide " + std::to_string(i + 1) + ": " + s.title);
      if (!s.bullets.empty()) doc.AddList(s.bullets);
    } else if (mode == "outline") {
      doc.AddParagraph(std::to_string(i + 1) + ". " + s.title);
    } else {
      // Covers "full" and also any mode name not matched above.
      doc.AddHeading(1, s.title).SetAlign("center");
      if (!s.subtitle.empty()) doc.AddParagraph(s.subtitle).SetAlign("center");
      if (!s.bullets.empty()) doc.AddList(s.bullets);
      // Breaks stand only between slides, so three slides get two breaks and no empty page follows
      // the last.
      if (i + 1 < slides.size()) doc.AddPageBreak();
    }
  }
  return doc;
}

pdfbuilder::Document buildXlsPrint(XlsPrintRequest r) {
  PrintSpec print = defaultPrintSpec(std::move(r.print));
  auto doc = printDocument(print, "Spreadsheet Print");
  for (auto& sheet : r.spec.sheets) {
    doc.AddHeading(2, sheet.name);
    Rows rows;
    // The headers become the first row of the same table; a sheet without headers starts directly
    // with its data.
    if (!sheet.headers.empty()) rows.push_back(std::move(sheet.headers));
    for (auto& row : sheet.rows) {
      // The reference stays valid because no further row is added while this one is filled. A row
      // without cells is kept as an empty row.
      std::vector<std::string>& texts = rows.emplace_back();
      for (auto& cell : row) texts.push_back(std::move(cell.text));
    }
    // A sheet with neither headers nor rows shows only its name as a heading.
    if (!rows.empty()) doc.AddTable(std::move(rows));
  }
  return doc;
}

void handleDocPrint(const Request& req, Response& res) {
  auto r = decodeBody<DocPrintRequest>(req, res);
  if (!r) return;
  std::string title = r->spec.title;
  sendPdf(res, buildDocPrint(std::move(*r)), title, "_print.pdf");
}

void handlePptPrint(const Request& req, Response& res) {
  auto r = decodeBody<PptPrintRequest>(req, res);
  if (!r) return;
  std::string title = r->spec.title;
  sendPdf(res, buildPptPrint(std::move(*r)), title, "_print.pdf");
}

void handleXlsPrint(const Request& req, Response& res) {
  auto r = decodeBody<XlsPrintRequest>(req, res);
  if (!r) return;
  // The file name is fixed, so no title has to be saved before the request is moved.
  sendPdf(res, buildXlsPrint(std::move(*r)), "spreadsheet", "_print.pdf");
}

}  // namespace quillmere::officelib
