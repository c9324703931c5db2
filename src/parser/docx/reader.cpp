// The package walk of the .docx reader: the main part, the optional parts
// around it, and the body.
#include "parser/docx/reader.h"

#include "base/ascii.h"
#include "ole/compound.h"
#include "parser/docx/internal.h"

namespace quillmere::parser::docx {

namespace {

// The target of the package's officeDocument relationship (_rels/.rels), as
// a part name; empty when there is none.
std::string officeDocumentPart(zip::Reader& files) {
  auto rels = files.read("_rels/.rels");
  if (!rels) return {};
  xml::Tokenizer tz(*rels);
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart("Relationship") || !base::endsWith(tok.attr("Type"), "/officeDocument")) continue;
    if (base::equalsFoldAscii(tok.attr("TargetMode"), "External")) continue;
    std::string_view target = tok.attr("Target");
    if (!target.empty()) return zip::resolvePartName("", target);
  }
  return {};
}

}  // namespace

Result<ParseResult> readDocx(std::string_view data) {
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

  if (auto core = files.read("docProps/core.xml")) parseCoreProps(*core, doc.meta);
  if (auto protect = files.read("docProps/quillmere_protect.xml")) doc.protect = parseProtect(*protect);

  BodyContext ctx;
  ctx.footnoteTexts = parseFootnotes(files);
  doc.comments = parseComments(files);
  ctx.media = loadDocMedia(files, mainPart);
  if (auto numbering = files.read("word/numbering.xml")) ctx.numbering = parseNumbering(*numbering);
  if (auto styles = files.read("word/styles.xml")) {
    ctx.styleHeadings = parseStyleHeadings(*styles);
    doc.styles = parseStyles(*styles);
  }

  auto body = files.read(mainPart);
  if (!body) return makeError("open document.xml: " + body.error());
  BodyResult walked = parseDocumentXMLCtx(ctx, *body);
  if (!walked.error.empty()) return makeError(walked.error);
  doc.blocks = std::move(walked.blocks);
  doc.blocks.markFilled();
  for (auto& w : walked.warnings) warnings.push_back(std::move(w));

  if (!ctx.noteId.empty()) {
    core::FootnoteSection section;
    for (int64_t k = 1; k <= static_cast<int64_t>(ctx.noteId.size()); ++k) {
      core::FootnoteItem item;
      item.num = k;
      core::Text text;
      auto it = ctx.footnoteTexts.find(ctx.noteId[k]);
      if (it != ctx.footnoteTexts.end()) text.content = it->second;
      item.inlines.push_back(core::Inline(std::move(text)));
      section.items.push_back(std::move(item));
    }
    doc.blocks.emplace_back(std::move(section));
  }

  doc.pageNumber = extractPageNumber(files);
  if (doc.pageNumber && parseTitlePage(*body)) doc.pageNumber->firstPageDifferent = true;
  auto [header, footer] = extractHeaderFooter(files);
  doc.header = std::move(header);
  doc.footer = std::move(footer);
  doc.pageSetup = parsePageSetup(*body);

  result.warnings = std::move(warnings);
  return result;
}

}  // namespace quillmere::parser::docx
