// The package walk of the .docx reader: the main part, the optional parts
// around it, and the body.
#include "parser/docx/reader.h"

#include "base/ascii.h"
#include "ole/compound.h"
#include "parser/docx/internal.h"

namespace quillmere::parser::docx {
namespace {

// Only negative numbers are rewritten, so footnote references, which are positive, pass through,
// and a second run would change nothing. With 3 footnotes, a reference read as -2 becomes 3 - (-2)
// = 5. Hyperlinks hold inlines of their own, hence the recursion.
void numberEndnotes(std::vector<core::Inline>& inlines, int64_t footnotes) {
  for (auto& in : inlines) {
    if (auto* ref = in.as<core::FootnoteRef>(); ref && ref->num < 0) ref->num = footnotes - ref->num;
    else if (auto* link = in.as<core::Hyperlink>()) numberEndnotes(link->text, footnotes);
  }
}

// The endnote references read with -k become note footnotes + k.
void numberEndnotes(std::vector<core::Block>& blocks, int64_t footnotes) {
  // Each kind of block that can hold text needs a branch here. A reference inside a kind that is
  // not handled would keep its negative number and match no item in the note section.
  for (auto& b : blocks) {
    if (auto* p = b.as<core::Paragraph>()) numberEndnotes(p->inlines, footnotes);
    else if (auto* h = b.as<core::Heading>()) numberEndnotes(h->inlines, footnotes);
    else if (auto* l = b.as<core::BulletList>())
      for (auto& item : l->items) numberEndnotes(item, footnotes);
    else if (auto* t = b.as<core::Table>())
      for (auto& row : t->rows)
        for (auto& cell : row) {
          // A cell carries its content either as inlines or as blocks, so both are walked.
          numberEndnotes(cell.inlines, footnotes);
          numberEndnotes(cell.blocks, footnotes);
        }
  }
}

}  // namespace

namespace {

// The target of the package's officeDocument relationship (_rels/.rels), as
// a part name; empty when there is none.
std::string officeDocumentPart(zip::Reader& files) {
  auto rels = files.read("_rels/.rels");
  if (!rels) return {};
  xml::Tokenizer tz(*rels);
  xml::Token tok;
  while (tz.next(tok)) {
    // The type is matched by its ending because the transitional and strict forms of the format
    // use different URI prefixes for the same relationship.
    if (!tok.isStart("Relationship") || !base::endsWith(tok.attr("Type"), "/officeDocument")) continue;
    // An external target names something outside the package, so it cannot be a part to read.
    if (base::equalsFoldAscii(tok.attr("TargetMode"), "External")) continue;
    std::string_view target = tok.attr("Target");
    if (!target.empty()) return zip::resolvePartName("", target);
  }
  return {};
}

}  // namespace

Result<ParseResult> readDocx(std::string_view data) {
  // This test comes before the zip is opened: an encrypted package is an OLE compound file, not a
  // zip, and would otherwise be reported as a broken archive.
  if (ole::isEncryptedPackage(data)) return makeError(std::string(kEncryptedError));
  auto opened = zip::Reader::open(data);
  if (!opened) return makeError("open zip: " + opened.error());
  zip::Reader& files = *opened;

  std::vector<core::Warning> warnings;
  std::string mainPart = "word/document.xml";
  if (!files.contains(mainPart)) {
    // The package says where its main part is; a name ending in
    // "document.xml" serves when it does not.
    mainPart = officeDocumentPart(files);
    // A relationship can name a part that the package does not hold. Clearing the name lets the
    // search below run; there the first matching entry in archive order wins.
    if (!mainPart.empty() && !files.contains(mainPart)) mainPart.clear();
    for (const auto& e : files.entries()) {
      if (!mainPart.empty()) break;
      if (base::endsWith(e.name, "document.xml")) mainPart = e.name;
    }
    if (mainPart.empty()) return makeError("missing word/document.xml");
    warnings.push_back(core::makeWarning("warn", "unzip", "document.xml path is non-standard: " + mainPart));
  }

  ParseResult result;
  core::Document& doc = result.document;
  doc.blocks.markFilled();
  doc.raw = core::Json::object();

  // The optional parts are read only when present; a missing one leaves its defaults and adds no
  // warning.
  if (auto core = files.read("docProps/core.xml")) parseCoreProps(*core, doc.meta);
  if (auto protect = files.read("docProps/quillmere_protect.xml")) doc.protect = parseProtect(*protect);

  // The context must be complete before the body walk, which is handed the note texts, media,
  // numbering and styles through it. The walk also records in it which notes the body refers to.
  BodyContext ctx;
  ctx.footnoteTexts = parseFootnotes(files);
  ctx.endnoteTexts = parseEndnotes(files);
  doc.comments = parseComments(files);
  ctx.media = loadDocMedia(files, mainPart);
  if (auto numbering = files.read("word/numbering.xml")) ctx.numbering = parseNumbering(*numbering);
  if (auto styles = files.read("word/styles.xml")) {
    ctx.styleHeadings = parseStyleHeadings(*styles);
    ctx.listParagraphStyles = parseListParagraphStyles(*styles);
    doc.styles = parseStyles(*styles);
  }

  auto body = files.read(mainPart);
  if (!body) return makeError("open document.xml: " + body.error());
  BodyResult walked = parseDocumentXMLCtx(ctx, *body);
  if (!walked.error.empty()) return makeError(walked.error);
  // The walked blocks replace the list marked at the start, so the mark is set again.
  doc.blocks = std::move(walked.blocks);
  doc.blocks.markFilled();
  for (auto& w : walked.warnings) warnings.push_back(std::move(w));

  // Endnotes are numbered after the footnotes and listed with them: the
  // model has one kind of note.
  int64_t footnoteCount = static_cast<int64_t>(ctx.noteId.size());
  // Both id tables are read only after the walk, since the offset for endnotes is the final count
  // of footnotes.
  if (!ctx.endnoteId.empty()) {
    numberEndnotes(doc.blocks, footnoteCount);
    warnings.push_back(core::makeWarning(
        "info", "map", "endnotes (" + std::to_string(ctx.endnoteId.size()) + ") became footnotes, numbered after them"));
  }
  if (!ctx.noteId.empty() || !ctx.endnoteId.empty()) {
    core::FootnoteSection section;
    // An id without text still gets an item with empty text, so every number used in the body has
    // its entry in the section.
    auto add = [&](int64_t num, const std::map<std::string, std::string>& texts, const std::string& id) {
      core::FootnoteItem item;
      item.num = num;
      core::Text text;
      auto it = texts.find(id);
      if (it != texts.end()) text.content = it->second;
      item.inlines.push_back(core::Inline(std::move(text)));
      section.items.push_back(std::move(item));
    };
    // Ids are looked up by number from 1 up to the table's size, so the numbering must have no
    // gaps. With 3 footnotes and 2 endnotes the items run 1 to 3, then 4 and 5.
    for (int64_t k = 1; k <= footnoteCount; ++k) add(k, ctx.footnoteTexts, ctx.noteId[k]);
    for (int64_t k = 1; k <= static_cast<int64_t>(ctx.endnoteId.size()); ++k)
      add(footnoteCount + k, ctx.endnoteTexts, ctx.endnoteId[k]);
    doc.blocks.emplace_back(std::move(section));
  }

  doc.pageNumber = extractPageNumber(files);
  // The title-page setting comes from the main part, not from where the page number was found, and
  // matters only when there is a page number.
  if (doc.pageNumber && parseTitlePage(*body)) doc.pageNumber->firstPageDifferent = true;
  auto [header, footer] = extractHeaderFooter(files);
  doc.header = std::move(header);
  doc.footer = std::move(footer);
  doc.pageSetup = parsePageSetup(*body);

  result.warnings = std::move(warnings);
  return result;
}

}  // namespace quillmere::parser::docx
