// The package: which parts are written, in which order, with their fixed
// content; section properties, headers, footers and document properties.
#include <unordered_set>

#include "base/ascii.h"
#include "base/log.h"
#include "renderer/docx/internal.h"
#include "renderer/docx/parts.h"
#include "xml/writer.h"
#include "zip/zip.h"

namespace quillmere::renderer::docx {
namespace {

using xml::appendAttr;
using xml::appendText;

std::string num(std::int64_t v) { return std::to_string(v); }

// Colours go into w:color as bare hex digits; the page writes "#RRGGBB".
std::string_view dropHash(std::string_view c) { return !c.empty() && c.front() == '#' ? c.substr(1) : c; }

// The part name is an absolute path with a leading slash, unlike the zip entry names in Render,
// which have none. Both strings go in unescaped, so they must be plain attribute text.
void override(std::string& out, const char* part, const std::string& type) {
  out += std::string("  <Override PartName=\"") + part + "\" ContentType=\"" + type + "\"/>\n";
}

// The flags must be the ones Render adds the parts by and also gives to renderDocRels. A header,
// footer or comments part left out here would fall back to the application/xml default of its
// extension and not be known for what it is.
std::string renderContentTypes(const Context& ctx, bool hasFooters, bool hasHeader, bool firstHeader, bool hasComments) {
  std::string out = kDecl;
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n";
  out += "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n";
  out += "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n";
  std::unordered_set<std::string> seen;
  for (const auto& p : ctx.pictures) {
    // An extension may have one Default only, so three png pictures give a single line.
    if (!seen.insert(p->ext).second) continue;
    out += "  <Default Extension=\"" + p->ext + "\" ContentType=\"" + imageContentType(p->ext) + "\"/>\n";
  }
  std::string ct = kCtBase;
  if (hasFooters) {
    override(out, "/word/footer1.xml", ct + "footer+xml");
    override(out, "/word/footer2.xml", ct + "footer+xml");
  }
  if (hasHeader) override(out, "/word/header1.xml", ct + "header+xml");
  if (firstHeader) override(out, "/word/header2.xml", ct + "header+xml");
  override(out, "/word/footnotes.xml", ct + "footnotes+xml");
  if (hasComments) override(out, "/word/comments.xml", ct + "comments+xml");
  override(out, "/word/numbering.xml", ct + "numbering+xml");
  override(out, "/word/styles.xml", ct + "styles+xml");
  override(out, "/word/document.xml", ct + "document.main+xml");
  override(out, "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  override(out, "/docProps/quillmere_protect.xml", "application/vnd.quillmere.protect+xml");
  out += "</Types>";
  return out;
}


// The target is escaped because a link's address may hold an ampersand; id and type are written as
// they are. Targets inside the package are relative to the word folder, so media/image3.png means
// word/media/image3.png. A link must be marked external, or its address would be looked up as a
// part of the package.
void rel(std::string& out, std::string_view id, const char* type, std::string_view target, bool external = false) {
  out += "  <Relationship Id=\"";
  out += id;
  out += "\" Type=\"";
  out += kRelBase;
  out += type;
  out += "\" Target=\"";
  appendAttr(out, target);
  out += external ? "\" TargetMode=\"External\"/>\n" : "\"/>\n";
}

// The ids tie the parts together: rIdHeader1, rIdHeader2, rIdFooter1 and rIdFooter2 are the ones
// sectPrXML refers to, so a change of name has to be made in both places. A reference in the body
// without its relationship here makes the document invalid.
std::string renderDocRels(const Context& ctx, bool hasFooters, bool hasHeader, bool firstHeader, bool hasComments) {
  std::string out = kDecl;
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";
  for (const auto& p : ctx.pictures) rel(out, p->relId, "image", "media/" + p->fileName);
  if (hasFooters) {
    rel(out, "rIdFooter1", "footer", "footer1.xml");
    rel(out, "rIdFooter2", "footer", "footer2.xml");
  }
  if (hasHeader) rel(out, "rIdHeader1", "header", "header1.xml");
  if (firstHeader) rel(out, "rIdHeader2", "header", "header2.xml");
  rel(out, "rIdNumbering", "numbering", "numbering.xml");
  rel(out, "rIdStyles", "styles", "styles.xml");
  rel(out, "rIdFootnotes", "footnotes", "footnotes.xml");
  if (hasComments) rel(out, "rIdComments", "comments", "comments.xml");
  for (const auto& [id, url] : ctx.links) rel(out, id, "hyperlink", url, true);
  out += "</Relationships>";
  return out;
}

// An empty creation or modification time becomes the time of writing. Times from the model are
// written as given, so they must already have the W3CDTF form that the xsi:type attribute
// declares.
std::string renderCoreProps(const core::Meta& m, const std::string& now) {
  std::string out = kDecl;
  out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"\n"
         "  xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\"\n"
         "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  // Writes the element even for an empty value; the text between the tags is the one part that
  // needs escaping.
  auto el = [&](const char* open, const std::string& v, const char* close) {
    out += open;
    appendText(out, v);
    out += close;
  };
  el("  <dc:title>", m.title, "</dc:title>");
  el("<dc:creator>", m.author, "</dc:creator>");
  el("<dc:subject>", m.subject, "</dc:subject>");
  el("<dc:description>", m.description, "</dc:description>");
  el("<dc:language>", m.language, "</dc:language>");
  el("<dcterms:created xsi:type=\"dcterms:W3CDTF\">", m.createdAt.empty() ? now : m.createdAt, "</dcterms:created>");
  el("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">", m.modifiedAt.empty() ? now : m.modifiedAt,
     "</dcterms:modified>");
  out += "</cp:coreProperties>";
  return out;
}

// Render writes this part whenever the document has a protect record, so a record that is switched
// off keeps its hash and says false.
std::string renderProtect(const core::DocumentProtect& p) {
  std::string out = kDecl;
  out += "<qmProtect xmlns=\"urn:quillmere:protect\">\n  <enabled>";
  out += p.enabled ? "true" : "false";
  out += "</enabled>\n  <hash>";
  appendText(out, p.hash);  // the page's digest, but text from outside all the same
  out += "</hash>\n</qmProtect>";
  return out;
}

// numId 1: bullets; numId 2: the decimal definition's own instance; each
// ordered list of the body, and each list inside another, then gets an
// instance of its own (3, 4, ...), started at its first number at its level,
// so one list never continues another's count.
std::string renderNumbering(const Context& ctx) {
  // A copy, since NumberingXML() returns a view of text shared by all calls.
  std::string out(NumberingXML());
  std::string more;
  for (size_t i = 0; i < ctx.listInstances.size(); ++i) {
    // The position in listInstances decides the numId: entry 0 is 3, entry 1 is 4. The body must
    // refer to its lists by the same count, so entries may not be reordered or dropped. A numbered
    // list at level 1 that starts at 5, as the first entry, gives numId 3 with abstractNumId 1 and
    // a start override of 5 at level 1.
    const ListInstance& l = ctx.listInstances[i];
    more += "  <w:num w:numId=\"" + std::to_string(kFirstOrderedNumId + static_cast<std::int64_t>(i)) +
            "\"><w:abstractNumId w:val=\"" + std::to_string(l.abstractId) + "\"/><w:lvlOverride w:ilvl=\"" +
            std::to_string(l.level) + "\"><w:startOverride w:val=\"" + std::to_string(l.start) +
            "\"/></w:lvlOverride></w:num>\n";
  }
  // The instances go in just before the closing tag, because the schema wants w:num elements after
  // the definitions. The fixed text must therefore keep that exact tag: without it rfind finds
  // nothing and insert throws.
  out.insert(out.rfind("</w:numbering>"), more);
  return out;
}

// What the sections of one document have in common. The setup is a pointer into the document,
// which must outlive this struct; the flags must match the parts Render writes, as sectPrXML
// refers to headers and footers by them.
struct SectionParts {
  const std::optional<core::PageSetup>* pageSetup;
  bool hasFooters;
  bool hasHeader;
  bool titlePg;
};

// Anything below 1 counts as not given, so 0 and negative lengths take the default.
std::int64_t orDefault(std::int64_t v, std::int64_t def) { return v < 1 ? def : v; }

// One section's properties. `start` > 0: the section began at a numbering
// restart and counts from there.
std::string sectPrXML(const SectionParts& s, std::int64_t start) {
  const core::PageSetup ps = s.pageSetup->value_or(core::PageSetup{});
  std::int64_t w = orDefault(ps.widthTwips, 11906), h = orDefault(ps.heightTwips, 16838);
  bool landscape = ps.orientation == "landscape";
  // The longer side becomes the width whether the setup holds upright or already turned sizes:
  // 11906 x 16838 and 16838 x 11906 both give 16838 x 11906. Word wants the turned size as well as
  // the orient attribute. Other orientations keep the sizes as given.
  if (landscape) {
    std::int64_t big = std::max(w, h), small = std::min(w, h);
    w = big;
    h = small;
  }
  // In the order the schema gives: references, size, margins, numbering, columns, title page.
  std::string out = "<w:sectPr>\n";
  if (s.hasHeader) out += "<w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/>\n";
  // The same condition as firstHeader in Render, which decides whether header2.xml and its
  // relationship exist.
  if (s.hasHeader && s.titlePg) out += "<w:headerReference w:type=\"first\" r:id=\"rIdHeader2\"/>\n";
  // Both footers are referred to whether or not the first page differs, so Render has to supply
  // both parts. Word uses the first-page one only where w:titlePg is set.
  if (s.hasFooters)
    out += "<w:footerReference w:type=\"default\" r:id=\"rIdFooter1\"/>\n"
           "<w:footerReference w:type=\"first\" r:id=\"rIdFooter2\"/>\n";
  out += "<w:pgSz w:w=\"" + num(w) + "\" w:h=\"" + num(h) + "\"" + (landscape ? " w:orient=\"landscape\"" : "") +
         "/>\n";
  out += "<w:pgMar w:top=\"" + num(orDefault(ps.marginTop, 1440)) + "\" w:right=\"" +
         num(orDefault(ps.marginRight, 1440)) + "\" w:bottom=\"" + num(orDefault(ps.marginBottom, 1440)) +
         "\" w:left=\"" + num(orDefault(ps.marginLeft, 1440)) + "\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>\n";
  // Without this element the section carries on the page count of the one before it.
  if (start > 0) out += "<w:pgNumType w:start=\"" + num(start) + "\"/>\n";
  if (ps.cols > 1) out += "<w:cols w:num=\"" + num(ps.cols) + "\" w:space=\"720\"/>\n";
  if (s.titlePg) out += "<w:titlePg/>\n";
  out += "</w:sectPr>\n";
  return out;
}

// The text width between the margins, with the same defaults and the same landscape rule as
// sectPrXML; the two must change together, or content would be sized for another page than the one
// declared. The default page gives 11906 - 1440 - 1440 = 9026, and the same page in landscape
// 16838 - 2880 = 13958. A result below 2000 is not used: a width of 4000 with default margins
// leaves 1120, so 9026 is returned.
std::int64_t contentWidth(const std::optional<core::PageSetup>& setup) {
  if (!setup) return kDefaultContentWidth;
  std::int64_t w = orDefault(setup->widthTwips, 11906);
  if (setup->orientation == "landscape") w = std::max(w, orDefault(setup->heightTwips, 16838));
  std::int64_t r = w - orDefault(setup->marginLeft, 1440) - orDefault(setup->marginRight, 1440);
  return r > 1999 ? r : kDefaultContentWidth;
}

std::string renderDocumentXML(const core::Document& doc, Context& ctx, const SectionParts& sect) {
  std::string out = kDecl;
  out += std::string("<w:document xmlns:w=\"") + kNsW +
         "\"\n  xmlns:r=\"" + kNsR +
         "\"\n  xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
         "\n  xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
         "\n  xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
         "\n  xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
         "\n  xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\""
         "\n  xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
         "\n  xmlns:v=\"urn:schemas-microsoft-com:vml\">\n<w:body>\n";
  // Set before the first block is written, because it is the width handed to each top-level block.
  ctx.contentWidth = contentWidth(*sect.pageSetup);
  // A numbering restart ends the section before the break with that
  // section's own properties; the restart number belongs to the next one.
  std::int64_t sectionStart = 0;
  for (const auto& b : doc.blocks) {
    const auto* br = b.as<core::PageBreak>();
    if (br && br->restart) {
      // Section properties inside a paragraph make it the last one of its section. A section
      // starts on a new page by default, so the break itself is not written as well. With the
      // blocks A, restart at 5, B, the properties after A carry no start number and the closing
      // ones carry 5.
      out += "<w:p><w:pPr>" + sectPrXML(sect, sectionStart) + "</w:pPr></w:p>\n";
      // Kept at 1 or more, since sectPrXML reads 0 as no restart and would let the count run on.
      sectionStart = br->startNumber < 1 ? 1 : br->startNumber;
      continue;
    }
    renderBlock(out, b, ctx, ctx.contentWidth);
  }
  // The last section's properties stand directly in the body and must be its final element.
  out += sectPrXML(sect, sectionStart);
  out += "</w:body>\n</w:document>";
  return out;
}

// Writes the page number's text as runs, cutting the format at its placeholders. The format "Page
// {N} of {total}" gives the text "Page ", a PAGE field, the text " of " and a NUMPAGES field, all
// with the same run properties.
void numberRuns(std::string& out, const core::PageNumberConfig& pn) {
  std::string f = pn.format.empty() ? std::string(core::kDefaultPageNumberFormat) : pn.format;
  std::string rpr = "<w:rPr>";
  if (pn.bold) rpr += "<w:b/>";
  if (pn.italic) rpr += "<w:i/>";
  std::int64_t sz = truncInt(pn.fontSize);
  // The size is in half-points, so the fallback of 18 is 9 pt.
  rpr += "<w:sz w:val=\"" + num(sz < 1 ? 18 : sz) + "\"/>";
  if (!pn.fontColor.empty()) {
    rpr += "<w:color w:val=\"";
    appendAttr(rpr, dropHash(pn.fontColor));
    rpr += "\"/>";
  }
  rpr += "</w:rPr>";
  // The preserve attribute keeps spaces at the ends, such as the one after "Page", which would
  // otherwise be lost next to a field.
  auto textRun = [&](const std::string& t) {
    out += "<w:r>" + rpr + "<w:t xml:space=\"preserve\">";
    appendText(out, t);
    out += "</w:t></w:r>";
  };
  auto fieldRun = [&](const char* instr) {
    out += "<w:r>" + rpr + "<w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>" + rpr +
           "<w:instrText xml:space=\"preserve\"> " + instr + " </w:instrText></w:r><w:r>" + rpr +
           "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r>" + rpr + "<w:t>1</w:t></w:r><w:r>" + rpr +
           "<w:fldChar w:fldCharType=\"end\"/></w:r>";
  };
  // "{n}" is the page, "{total}" and "{NUMPAGES}" the page count, in any letter case.
  std::string lower = base::toLowerAscii(f), text;
  // Placeholders are looked for in the lower-cased copy while the text is taken from the original,
  // so both must have the same byte positions. Near the end compare looks at the bytes that
  // remain, so a cut-off "{to" is no match and stays text.
  for (size_t i = 0; i < f.size();) {
    const char* instr = nullptr;
    size_t len = 0;
    if (lower.compare(i, 3, "{n}") == 0) instr = "PAGE", len = 3;
    else if (lower.compare(i, 7, "{total}") == 0) instr = "NUMPAGES", len = 7;
    else if (lower.compare(i, 10, "{numpages}") == 0) instr = "NUMPAGES", len = 10;
    if (!instr) {
      // Single bytes are gathered, but a run is written only at a placeholder or at the end, so a
      // multi-byte character stays in one piece.
      text += f[i++];
      continue;
    }
    // Text gathered so far has to go out before the field, or it would end up behind it.
    if (!text.empty()) textRun(text);
    text.clear();
    fieldRun(instr);
    i += len;
  }
  if (!text.empty()) textRun(text);
  // A format without placeholders still numbers its pages, after its text.
  if (lower.find("{n}") == std::string::npos && lower.find("{total}") == std::string::npos &&
      lower.find("{numpages}") == std::string::npos)
    fieldRun("PAGE");
}

// One paragraph with a single run for the whole text; headers also get a line below. The alignment
// is passed on as given, so it must be a value w:jc knows, and an empty one means centred.
void renderHFParagraph(std::string& out, const core::HeaderFooter& hf, bool isHeader) {
  out += "\n<w:p><w:pPr>";
  if (isHeader) out += "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>";
  out += "<w:jc w:val=\"";
  appendAttr(out, hf.align.empty() ? std::string("center") : hf.align);
  out += "\"/></w:pPr><w:r><w:rPr>";
  if (hf.bold) out += "<w:b/>";
  if (hf.italic) out += "<w:i/>";
  // Without a size no w:sz is written and the style's size applies. The size is doubled into
  // half-points before truncation, so 10.5 gives 21 and the half point is kept.
  if (hf.fontSize > 0) {
    std::string s = num(truncInt(hf.fontSize * 2));
    out += "<w:sz w:val=\"" + s + "\"/><w:szCs w:val=\"" + s + "\"/>";
  }
  if (!hf.color.empty()) {
    out += "<w:color w:val=\"";
    appendAttr(out, dropHash(hf.color));
    out += "\"/>";
  }
  if (!hf.fontFamily.empty()) {
    out += "<w:rFonts w:ascii=\"";
    appendAttr(out, hf.fontFamily);
    out += "\" w:eastAsia=\"";
    appendAttr(out, hf.fontFamily);
    out += "\"/>";
  }
  out += "</w:rPr><w:t xml:space=\"preserve\">";
  appendText(out, hf.text);
  out += "</w:t></w:r></w:p>";
}

// Opens the root element only; the caller closes it with the same tag.
std::string hfRoot(const char* tag) {
  return std::string(kDecl) + "<" + tag + " xmlns:w=\"" + kNsW + "\"\n  xmlns:r=\"" + kNsR + "\">";
}

std::string renderFooterXML(const core::Document& doc, bool firstPage) {
  std::string out = hfRoot("w:ftr");
  // The first page of a "first page different" set-up drops the number only.
  if (doc.footer && !doc.footer->text.empty()) renderHFParagraph(out, *doc.footer, false);
  // Written even when there is no number to show, because a footer must hold at least one
  // paragraph. The footer text, if there is one, stands in its own paragraph above.
  out += "\n<w:p>";
  if (firstPage || !doc.pageNumber || !doc.pageNumber->enabled) {
    out += "<w:pPr><w:pBdr/></w:pPr>";
  } else {
    out += "<w:pPr><w:jc w:val=\"";
    appendAttr(out, doc.pageNumber->align.empty() ? std::string("center") : doc.pageNumber->align);
    out += "\"/></w:pPr>";
    numberRuns(out, *doc.pageNumber);
  }
  out += "</w:p>\n</w:ftr>";
  return out;
}

std::string renderHeaderXML(const core::HeaderFooter& header) {
  std::string out = hfRoot("w:hdr");
  renderHFParagraph(out, header, true);
  out += "\n</w:hdr>";
  return out;
}

}  // namespace

namespace {
// Where a reader starts: the targets are relative to the package root and lead to the main
// document and the core properties. The text can be fixed because Render writes both parts for
// every document.
const char* const kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "  <Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/>\n"
    "  <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
    "core-properties\" Target=\"docProps/core.xml\"/>\n"
    "</Relationships>";

// The two definitions, nine levels each: 720 twips more indent per level;
// bullets cycle through three marks, numbers through decimal, letters and
// roman numerals ("1.", "a.", "i.").
std::string numberingDefinitions() {
  // Both tables are indexed by level modulo 3, so level 4 uses entry 1: the second bullet, or
  // letters.
  static const char* const kBullets[3] = {"\u2022", "\u25E6", "\u25AA"};
  static const char* const kFormats[3] = {"decimal", "lowerLetter", "lowerRoman"};
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n";
  // The loop index becomes the abstractNumId, and ListInstance.abstractId relies on it: 0 is
  // bullets, 1 is numbers.
  for (int def = 0; def < 2; ++def) {
    out += "  <w:abstractNum w:abstractNumId=\"" + std::to_string(def) +
           "\">\n    <w:multiLevelType w:val=\"hybridMultilevel\"/>\n";
    for (std::int64_t lvl = 0; lvl <= kMaxListLevel; ++lvl) {
      std::string l = std::to_string(lvl);
      out += "    <w:lvl w:ilvl=\"" + l + "\">\n      <w:start w:val=\"1\"/>\n";
      if (def == 0) {
        out += "      <w:numFmt w:val=\"bullet\"/>\n      <w:lvlText w:val=\"" + std::string(kBullets[lvl % 3]) + "\"/>\n";
      } else {
        // The %N in the level text stands for the number of level N counted from 1, hence lvl + 1:
        // level 0 has "%1." and shows 1., 2., 3.
        out += "      <w:numFmt w:val=\"" + std::string(kFormats[lvl % 3]) + "\"/>\n      <w:lvlText w:val=\"%" +
               std::to_string(lvl + 1) + ".\"/>\n";
      }
      // The mark hangs 360 twips to the left of the text: at level 0 the text stands at 720 and
      // the mark at 360.
      out += "      <w:lvlJc w:val=\"left\"/>\n      <w:pPr><w:ind w:left=\"" + std::to_string(listIndent(lvl)) +
             "\" w:hanging=\"360\"/></w:pPr>\n";
      // The round bullet is the Symbol font's; the other marks come from the text's font.
      if (def == 0 && lvl % 3 == 0)
        out += "      <w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr>\n";
      out += "    </w:lvl>\n";
    }
    out += "  </w:abstractNum>\n";
  }
  out +=
      "  <w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>\n"
      "  <w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>\n"
      "</w:numbering>";
  return out;
}
}  // namespace

// Built on the first call and kept until the program ends, so the view stays valid. Initialising a
// local static is thread-safe, so renders may run side by side.
std::string_view NumberingXML() {
  static const std::string numbering = numberingDefinitions();
  return numbering;
}

std::string_view PackageRelsXML() { return kPackageRels; }


// Picks the writer by the block's type at compile time. A type without a branch still compiles and
// writes nothing, so a new block type needs its own branch here. Restart breaks at the top level
// do not arrive: renderDocumentXML turns them into section ends first.
void renderBlock(std::string& out, const core::Block& block, Context& ctx, std::int64_t width) {
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, core::Paragraph>) renderParagraph(out, b, ctx, width);
        else if constexpr (std::is_same_v<T, core::Heading>) renderHeading(out, b, ctx);
        else if constexpr (std::is_same_v<T, core::BulletList>) renderBulletList(out, b, ctx, 0);
        else if constexpr (std::is_same_v<T, core::CodeBlock>) renderCodeBlock(out, b);
        else if constexpr (std::is_same_v<T, core::Table>) renderTable(out, b, ctx, width);
        else if constexpr (std::is_same_v<T, core::Image>) renderImage(out, b, ctx);
        else if constexpr (std::is_same_v<T, core::Textbox>) renderTextbox(out, b, ctx);
        else if constexpr (std::is_same_v<T, core::Math>) renderMath(out, b);
        else if constexpr (std::is_same_v<T, core::PageBreak>) {
          // Inside cells and boxes a restart cannot end a section: a plain break.
          out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";
        }
      },
      block.variant());
}

// Collects pictures, links, notes and comments into the context, writes the body with it, then
// builds the parts that depend on both and zips them. The order matters: the body fills in lists
// and notes that later parts print. The result is the bytes of the finished file, or an error if
// the archive cannot be written.
Result<std::string> Renderer::Render(const core::Document& doc, const Options& opts) const {
  Context ctx;
  collectImages(doc, opts, ctx);
  collectHyperlinks(doc, ctx);
  collectFootnotes(doc, ctx);
  collectComments(doc, ctx);
  // Read once, so the properties, the comments and the tracked changes of one file carry the same
  // time. A clock in the options replaces the system time, which makes the output repeatable.
  const std::string now = opts.clock ? opts.clock() : base::rfc3339Now();
  ctx.now = now;

  bool hasFooters = (doc.pageNumber && doc.pageNumber->enabled) || (doc.footer && !doc.footer->text.empty());
  bool hasHeader = doc.header && !doc.header->text.empty();
  bool hasComments = !doc.comments.empty();
  std::string footer1, footer2;
  if (hasFooters) {
    footer1 = renderFooterXML(doc, false);
    // Without a different first page the second footer is a copy of the first. The part is still
    // needed, since sectPrXML refers to both.
    footer2 = doc.pageNumber && doc.pageNumber->firstPageDifferent ? renderFooterXML(doc, true) : footer1;
  }
  SectionParts sect{&doc.pageSetup, hasFooters, hasHeader, doc.pageNumber && doc.pageNumber->firstPageDifferent};
  // The first page's own header (with the title page set) repeats the header.
  bool firstHeader = hasHeader && sect.titlePg;

  // The body first: it numbers the notes it refers to and the ordered lists.
  std::string body = renderDocumentXML(doc, ctx, sect);

  zip::Writer zw;
  auto add = [&](const std::string& name, std::string_view data) -> Status { return zw.add(name, data); };
  std::vector<std::pair<std::string, std::string>> parts;
  // The flags given here, to renderDocRels and in the conditions below have to agree, or the
  // package would name parts it lacks or hold parts without a relationship.
  parts.emplace_back("[Content_Types].xml", renderContentTypes(ctx, hasFooters, hasHeader, firstHeader, hasComments));
  parts.emplace_back("_rels/.rels", std::string(PackageRelsXML()));
  parts.emplace_back("docProps/core.xml", renderCoreProps(doc.meta, now));
  if (doc.protect) parts.emplace_back("docProps/quillmere_protect.xml", renderProtect(*doc.protect));
  parts.emplace_back("word/_rels/document.xml.rels", renderDocRels(ctx, hasFooters, hasHeader, firstHeader, hasComments));
  // Has to come after renderDocumentXML, because listInstances is complete only once the body is
  // written; earlier, the lists of the body would point at missing instances. The notes part below
  // depends on the body in the same way.
  parts.emplace_back("word/numbering.xml", renderNumbering(ctx));
  parts.emplace_back("word/styles.xml", renderStylesXML(doc.styles));
  parts.emplace_back("word/footnotes.xml", renderFootnotesXML(ctx));
  if (hasComments) parts.emplace_back("word/comments.xml", renderCommentsXML(doc, ctx, now));
  // The body was written first but is stored here; it is moved, not copied, and must not be used
  // after this.
  parts.emplace_back("word/document.xml", std::move(body));
  if (hasFooters) {
    parts.emplace_back("word/footer1.xml", std::move(footer1));
    parts.emplace_back("word/footer2.xml", std::move(footer2));
  }
  if (hasHeader) parts.emplace_back("word/header1.xml", renderHeaderXML(*doc.header));
  if (firstHeader) parts.emplace_back("word/header2.xml", renderHeaderXML(*doc.header));
  // The first failure ends the render, and the unfinished archive goes away with zw.
  for (const auto& [name, text] : parts) {
    Status st = add(name, text);
    if (!st.ok()) return makeError(st.error());
  }
  // Picture data goes straight from the context to the zip writer instead of through parts, which
  // spares a copy of each. The entry name must be word/ plus the target that renderDocRels writes.
  for (const auto& p : ctx.pictures) {
    Status st = add("word/media/" + p->fileName, p->data);
    if (!st.ok()) return makeError(st.error());
  }
  auto bytes = zw.finish();
  if (!bytes.ok()) return makeError("close zip: " + bytes.error());
  return std::move(bytes).value();
}

}  // namespace quillmere::renderer::docx
