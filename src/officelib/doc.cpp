// POST /api/lib/doc/create: a DocSpec through the .docx builder.
#include <cmath>

#include "builders/docbuilder/document.h"
#include "officelib/routes.h"

namespace quillmere::officelib {

namespace docbuilder = builders::docbuilder;

namespace {

// Centimetres to twips, truncated toward zero; beyond any page is as far as
// the format can say.
std::int64_t cmToTwips(double cm) {
  // A centimetre is 1440 / 2.54, or about 567 twips: 2.54 cm gives 1440.18, cut to 1440.
  double t = std::trunc(cm * 567);
  // The cap is tested before the cast because converting a double outside the range of the integer
  // type is undefined. Callers pass only values above zero, so no lower bound is needed.
  return t >= 2147483647.0 ? 2147483647 : static_cast<std::int64_t>(t);
}

// Starts from an empty paragraph and sets only what the request gives: an empty string, or a
// number that is zero or less, leaves the builder's own setting. Texts are moved out of e, so it
// must not be read again afterwards.
void addParagraph(docbuilder::Document& doc, DocElement& e) {
  auto& p = doc.AddParagraph("");
  if (!e.align.empty()) p.SetAlign(e.align);
  if (e.lineSpacing > 0) p.SetLineSpacing(e.lineSpacing);
  if (e.lineSpacingExact > 0) p.SetLineSpacingExact(e.lineSpacingExact);
  if (e.firstLineIndent > 0) p.SetFirstLineIndent(e.firstLineIndent);
  if (e.spaceBefore > 0) p.SetSpaceBefore(e.spaceBefore);
  if (e.spaceAfter > 0) p.SetSpaceAfter(e.spaceAfter);
  if (e.charSpacing > 0) p.SetCharSpacing(e.charSpacing);
  if (e.redBottomLine) p.SetRedBottomLine(true);
  if (e.pageBreakBefore) p.SetPageBreakBefore(true);
  // Runs win over the plain text, which is used only when there are no runs.
  if (!e.runs.empty()) {
    for (auto& r : e.runs) {
      auto& run = p.AddRun(std::move(r.text));
      if (r.bold) run.Bold(true);
      if (r.italic) run.Italic(true);
      if (!r.color.empty()) run.Color(std::move(r.color));
      if (r.size > 0) run.Size(r.size);
      if (!r.font.empty())
        run.Font(r.font);
      else if (!e.font.empty())
        run.Font(e.font);
      // The paragraph's size fills in only where a run has none: in a paragraph of size 12, runs
      // of size 0 and 18 come out at 12 and 18.
      if (r.size == 0 && e.fontSize > 0) run.Size(e.fontSize);
    }
  } else if (!e.text.empty()) {
    auto& run = p.AddRun(std::move(e.text));
    if (!e.font.empty()) run.Font(e.font);
    if (e.fontSize > 0) run.Size(e.fontSize);
  }
}

}  // namespace

docbuilder::Document buildDocument(DocSpec spec) {
  docbuilder::Document doc;
  if (!spec.title.empty()) doc.SetTitle(spec.title);
  if (!spec.author.empty()) doc.SetAuthor(spec.author);
  if (!spec.subject.empty()) doc.SetSubject(spec.subject);
  if (!spec.header.empty()) doc.SetHeader(spec.header);
  if (!spec.footer.empty()) doc.SetFooter(spec.footer);
  if (spec.pageNum) doc.SetPageNumber(true);
  // This preset comes before pageMargins and docGrid, so that values the request spells out are
  // set last.
  if (spec.govDoc) {
    doc.SetGovMargins();
    doc.SetDocGrid(28, 22);
    doc.SetRedHeaderLine(true);
  }
  if (spec.pageMargins) {
    // A side that is not given takes the builder's default, also after the govDoc preset: top = 3
    // alone sets 1701 twips (3 * 567) and three default sides.
    docbuilder::Margins m = docbuilder::DefaultPageMargins();
    if (spec.pageMargins->top > 0) m.top = cmToTwips(spec.pageMargins->top);
    if (spec.pageMargins->bottom > 0) m.bottom = cmToTwips(spec.pageMargins->bottom);
    if (spec.pageMargins->left > 0) m.left = cmToTwips(spec.pageMargins->left);
    if (spec.pageMargins->right > 0) m.right = cmToTwips(spec.pageMargins->right);
    doc.SetMargins(m);
  }
  if (spec.docGrid) doc.SetDocGrid(spec.docGrid->charsPerLine, spec.docGrid->linesPerPage);
  if (spec.redHeaderLine) doc.SetRedHeaderLine(true);

  // Elements go in one by one in the order of the request; an unknown type adds nothing and raises
  // no error.
  for (auto& e : spec.elements) {
    if (e.type == "heading") {
      doc.AddHeading(e.level, std::move(e.text));
    } else if (e.type == "paragraph") {
      addParagraph(doc, e);
    } else if (e.type == "list") {
      if (e.ordered)
        doc.AddOrderedList(std::move(e.items));
      else
        doc.AddList(std::move(e.items));
    } else if (e.type == "table") {
      doc.AddTable(std::move(e.rows));
    } else if (e.type == "code") {
      doc.AddCodeBlock(std::move(e.language), std::move(e.code));
    } else if (e.type == "toc") {
      doc.AddTableOfContents(e.maxLevel);
    }
  }
  return doc;
}

void handleDocCreate(const Request& req, Response& res) {
  auto spec = decodeBody<DocSpec>(req, res);
  if (!spec) return;
  // Copied first, because the spec is moved into the builder before the file name is made from its
  // title.
  std::string title = spec->title;
  auto bytes = buildDocument(std::move(*spec)).Bytes();
  if (!bytes.ok()) return res.error(500, bytes.error());
  sendFile(res, std::move(bytes).value(), title, ".docx", kDocxType);
}

}  // namespace quillmere::officelib
