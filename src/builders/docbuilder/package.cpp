// The package parts. Element children follow the schema's order (other
// programs refuse a package whose pPr, rPr, tcPr or sectPr children are out
// of order), and every caller-given value passes through the XML writer's
// escaping or a vocabulary check before it reaches an attribute.
#include <algorithm>
#include <array>
#include <limits>

#include "base/ascii.h"
#include "base/log.h"
#include "builders/docbuilder/document.h"
#include "renderer/docx/parts.h"
#include "xml/writer.h"
#include "zip/zip.h"

namespace quillmere::builders::docbuilder {
namespace {

using renderer::docx::kCtBase;
using renderer::docx::kDecl;
using renderer::docx::kNsR;
using renderer::docx::kNsW;
using renderer::docx::kPackageRelNs;
using renderer::docx::kRelBase;
using xml::appendAttr;
using xml::appendText;

// Lengths scaled from caller units, kept inside the 32-bit range the
// format's decimal numbers allow (and free of overflow).
std::int64_t scaled(std::int64_t v, std::int64_t factor) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  if (v > kMax / factor) return kMax;
  if (v < kMin / factor) return kMin;
  return v * factor;
}
std::int64_t scaled(double v, double factor) {
  double r = v * factor;
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483648LL;
  return static_cast<std::int64_t>(r);  // toward zero
}

std::int64_t clamp32(std::int64_t v) { return scaled(v, 1); }

// The largest font size a run may have: 1638 points, in half points.
constexpr std::int64_t kMaxHalfPoints = 3276;

std::string num(std::int64_t v) { return std::to_string(v); }

// Values that only a fixed vocabulary may carry into an attribute.

// The w:jc word for an alignment, or empty when there is none.
std::string_view justificationWord(std::string_view align) {
  static constexpr std::array<std::string_view, 7> kWords = {"left", "center", "right", "both",
                                                            "start", "end", "distribute"};
  if (align == "justify") return "both";
  for (auto w : kWords)
    if (align == w) return w;
  return {};
}

// Six hexadecimal digits after at most one leading "#", or empty.
std::string_view hexColor(std::string_view color) {
  if (!color.empty() && color.front() == '#') color.remove_prefix(1);
  return base::isHexColor6(color) ? color : std::string_view();
}

std::string_view highlightName(std::string_view name) {
  static constexpr std::array<std::string_view, 17> kNames = {
      "black",    "blue",        "cyan",    "green",     "magenta",    "red",      "yellow",
      "white",    "darkBlue",    "darkCyan", "darkGreen", "darkMagenta", "darkRed", "darkYellow",
      "darkGray", "lightGray",   "none"};
  for (auto n : kNames)
    if (name == n) return n;
  return {};
}

}  // namespace

struct PartWriter {
  const Document& doc;
  bool hasHeader() const { return !doc.header_.empty(); }
  bool hasFooter() const { return !doc.footer_.empty() || doc.pageNumber_; }
  std::int64_t contentWidth() const { return doc.pageWidth_ - doc.margins_.left - doc.margins_.right; }

  static void textRun(std::string& out, std::string_view text) {
    out += "<w:r><w:t xml:space=\"preserve\">";
    appendText(out, text);
    out += "</w:t></w:r>";
  }

  std::string contentTypes() const {
    std::string out = kDecl;
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n";
    out += "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n";
    out += "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n";
    out += "  <Default Extension=\"png\" ContentType=\"image/png\"/>\n";
    auto over = [&](const char* part, const std::string& type) {
      out += std::string("  <Override PartName=\"") + part + "\" ContentType=\"" + type + "\"/>\n";
    };
    over("/word/document.xml", std::string(kCtBase) + "document.main+xml");
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    over("/word/styles.xml", std::string(kCtBase) + "styles+xml");
    over("/word/numbering.xml", std::string(kCtBase) + "numbering+xml");
    if (hasHeader()) over("/word/header1.xml", std::string(kCtBase) + "header+xml");
    if (hasFooter()) over("/word/footer1.xml", std::string(kCtBase) + "footer+xml");
    out += "</Types>\n";
    return out;
  }

  std::string coreProps(const std::string& now) const {
    std::string out = kDecl;
    out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"\n"
           "  xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "  xmlns:dcterms=\"http://purl.org/dc/terms/\"\n"
           "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    out += "  <dc:title>";
    appendText(out, doc.title_);
    out += "</dc:title><dc:creator>";
    appendText(out, doc.author_);
    out += "</dc:creator><dc:subject>";
    appendText(out, doc.subject_);
    out += "</dc:subject>\n";
    out += "  <dcterms:created xsi:type=\"dcterms:W3CDTF\">";
    appendText(out, now);
    out += "</dcterms:created>\n  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
    appendText(out, now);
    out += "</dcterms:modified>\n</cp:coreProperties>";
    return out;
  }

  std::string documentRels() const {
    std::string out = kDecl;
    out += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">\n";
    auto rel = [&](const char* id, const char* type, const char* target) {
      out += std::string("<Relationship Id=\"") + id + "\" Type=\"" + kRelBase + type + "\" Target=\"" + target +
             "\"/>";
    };
    if (hasHeader()) rel("rIdHdr", "header", "header1.xml");
    if (hasFooter()) rel("rIdFtr", "footer", "footer1.xml");
    rel("rIdStyles", "styles", "styles.xml");
    rel("rIdNumbering", "numbering", "numbering.xml");
    out += "\n</Relationships>";
    return out;
  }

  // --- body ---------------------------------------------------------------

  static void heading(std::string& out, const Heading& h) {
    out += "<w:p><w:pPr><w:pStyle w:val=\"Heading" + num(std::clamp<std::int64_t>(h.Level, 1, 6)) +
           "\"/></w:pPr>";
    textRun(out, h.Text);
    out += "</w:p>\n";
  }

  static void paragraphProps(std::string& out, const Paragraph& p) {
    std::string pPr;
    if (p.pageBreakBefore_) pPr += "<w:pageBreakBefore/>";
    if (p.redBottomLine_) pPr += "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"24\" w:space=\"1\" w:color=\"FF0000\"/></w:pBdr>";
    std::string spacing;
    if (p.spaceBefore_ >= 1 || p.spaceAfter_ >= 1)
      spacing += " w:before=\"" + num(scaled(p.spaceBefore_, 20)) + "\" w:after=\"" + num(scaled(p.spaceAfter_, 20)) + "\"";
    if (p.lineSpacingExact_ >= 1)
      spacing += " w:line=\"" + num(scaled(p.lineSpacingExact_, 20)) + "\" w:lineRule=\"exact\"";
    else if (p.lineSpacing_ > 0)
      spacing += " w:line=\"" + num(scaled(p.lineSpacing_, 240.0)) + "\" w:lineRule=\"auto\"";
    if (!spacing.empty()) pPr += "<w:spacing" + spacing + "/>";
    if (p.indent_ >= 1 || p.firstLineIndent_ >= 1) {
      pPr += "<w:ind";
      if (p.indent_ >= 1) pPr += " w:left=\"" + num(scaled(p.indent_, 720)) + "\"";
      if (p.firstLineIndent_ >= 1)
        pPr += " w:firstLineChars=\"" + num(scaled(p.firstLineIndent_, 100)) + "\" w:firstLine=\"" +
               num(scaled(p.firstLineIndent_, 480)) + "\"";
      pPr += "/>";
    }
    if (auto jc = justificationWord(p.align_); !jc.empty()) pPr += "<w:jc w:val=\"" + std::string(jc) + "\"/>";
    if (!pPr.empty()) out += "<w:pPr>" + pPr + "</w:pPr>";
  }

  // Written straight into `out`: a document holds many runs.
  static void run(std::string& out, const Run& r, std::int64_t charSpacing) {
    out += "<w:r>";
    const size_t mark = out.size();
    out += "<w:rPr>";
    const size_t start = out.size();
    auto val = [&](const char* open, std::string_view v) {
      out += open;
      out += v;
      out += "\"/>";
    };
    if (!r.font_.empty()) {
      out += "<w:rFonts w:ascii=\"";
      appendAttr(out, r.font_);
      out += "\" w:hAnsi=\"";
      appendAttr(out, r.font_);
      out += "\" w:eastAsia=\"";
      appendAttr(out, r.font_);
      out += "\"/>";
    }
    if (r.bold_) out += "<w:b/>";
    if (r.italic_) out += "<w:i/>";
    if (r.strike_) out += "<w:strike/>";
    if (auto c = hexColor(r.color_); !c.empty()) val("<w:color w:val=\"", c);
    if (charSpacing >= 1) val("<w:spacing w:val=\"", num(clamp32(charSpacing)));
    if (r.size_ >= 1) val("<w:sz w:val=\"", num(std::min<std::int64_t>(scaled(r.size_, 2), kMaxHalfPoints)));
    if (auto h = highlightName(r.highlight_); !h.empty()) val("<w:highlight w:val=\"", h);
    if (r.underline_) out += "<w:u w:val=\"single\"/>";
    // One vertical alignment only: superscript wins.
    if (r.superscript_)
      out += "<w:vertAlign w:val=\"superscript\"/>";
    else if (r.subscript_)
      out += "<w:vertAlign w:val=\"subscript\"/>";
    if (out.size() == start)
      out.resize(mark);
    else
      out += "</w:rPr>";
    out += "<w:t xml:space=\"preserve\">";
    appendText(out, r.text_);
    out += "</w:t></w:r>";
  }

  static void paragraph(std::string& out, const Paragraph& p) {
    out += "<w:p>";
    paragraphProps(out, p);
    for (const auto& r : p.runs_) run(out, r, p.charSpacing_);
    out += "</w:p>\n";
  }

  static void list(std::string& out, const List& l) {
    const char* numId = l.IsOrdered() ? "2" : "1";
    for (const auto& item : l.Items()) {
      out += "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"";
      out += numId;
      out += "\"/></w:numPr></w:pPr>";
      textRun(out, item);
      out += "</w:p>\n";
    }
  }

  // The grid has one column per cell of the widest row; widths the caller set
  // come first, the content width shared evenly gives the rest.
  void table(std::string& out, const Table& t) const {
    size_t columns = 0;
    for (const auto& row : t.Rows()) columns = std::max(columns, row.size());
    if (columns == 0) return;  // no cell to hold: a table without rows is not allowed
    std::int64_t share = std::max<std::int64_t>(contentWidth() / static_cast<std::int64_t>(columns), 0);
    out += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/></w:tblPr>";
    out += "<w:tblGrid>";
    const auto& widths = t.ColWidths();
    for (size_t c = 0; c < columns; ++c) {
      std::int64_t w = c < widths.size() && widths[c] >= 0 ? clamp32(widths[c]) : share;
      out += "<w:gridCol w:w=\"" + num(w) + "\"/>";
    }
    out += "</w:tblGrid>";
    std::string style = t.BorderStyle() == "dashed" || t.BorderStyle() == "double" ? t.BorderStyle() : "single";
    std::string borders = "<w:tcBorders>";
    for (const char* side : {"top", "left", "bottom", "right"})
      borders += std::string("<w:") + side + " w:val=\"" + style + "\" w:sz=\"4\"/>";
    borders += "</w:tcBorders>";
    bool first = true;
    for (const auto& row : t.Rows()) {
      if (row.empty()) continue;  // a row needs a cell; nothing is lost by leaving it out
      bool head = first && t.HasHeader();
      first = false;
      out += "<w:tr>";
      // A short row says how much of the grid it leaves empty; no cell is added.
      if (row.size() < columns) out += "<w:trPr><w:gridAfter w:val=\"" + num(static_cast<std::int64_t>(columns - row.size())) + "\"/></w:trPr>";
      for (const auto& cell : row) {
        out += "<w:tc><w:tcPr>";
        out += borders;
        if (head) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EEEEEE\"/>";
        out += "</w:tcPr><w:p><w:r>";
        if (head) out += "<w:rPr><w:b/></w:rPr>";
        out += "<w:t xml:space=\"preserve\">";
        appendText(out, cell);
        out += "</w:t></w:r></w:p></w:tc>";
      }
      out += "</w:tr>";
    }
    out += "</w:tbl>\n";
  }

  // One paragraph, its lines kept apart by line breaks (empty lines too), so
  // the code reads as it was written.
  static void codeBlock(std::string& out, const CodeBlock& c) {
    out += "<w:p><w:pPr><w:pStyle w:val=\"Code\"/></w:pPr>";
    std::string_view code = c.Code;
    size_t start = 0;
    for (bool first = true; start <= code.size(); first = false) {
      size_t nl = code.find('\n', start);
      std::string_view line = code.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      if (!first || !line.empty()) {
        out += "<w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr>";
        if (!first) out += "<w:br/>";
        if (!line.empty()) {
          out += "<w:t xml:space=\"preserve\">";
          appendText(out, line);
          out += "</w:t>";
        }
        out += "</w:r>";
      }
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
    out += "</w:p>\n";
  }

  static void tableOfContents(std::string& out, const TableOfContents& toc) {
    std::int64_t level = toc.MaxLevel < 1 ? 3 : std::min<std::int64_t>(toc.MaxLevel, 6);
    out += "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>目录</w:t></w:r></w:p>\n";
    out += "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">TOC \\o \"1-" +
           num(level) +
           "\" \\h \\z \\u</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
           "<w:r><w:t>右键更新域以生成目录</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
  }

  std::string sectionProps() const {
    const Margins& m = doc.margins_;
    std::string out = "<w:sectPr>\n";
    if (hasHeader()) out += "<w:headerReference w:type=\"default\" r:id=\"rIdHdr\"/>";
    if (hasFooter()) out += "<w:footerReference w:type=\"default\" r:id=\"rIdFtr\"/>";
    out += "<w:pgSz w:w=\"" + num(doc.pageWidth_) + "\" w:h=\"" + num(doc.pageHeight_) + "\"/>\n";
    out += "<w:pgMar w:top=\"" + num(m.top) + "\" w:right=\"" + num(m.right) + "\" w:bottom=\"" + num(m.bottom) +
           "\" w:left=\"" + num(m.left) + "\" w:header=\"" + num(m.header) + "\" w:footer=\"" + num(m.footer) +
           "\" w:gutter=\"0\"/>";
    // The standard has no attribute for a character pitch of its own: the
    // line pitch is written, with character spacing 0 on the line-and-char grid.
    if (doc.grid_)
      out += "<w:docGrid w:type=\"linesAndChars\" w:linePitch=\"" + num(doc.grid_->LineHeight) +
             "\" w:charSpace=\"0\"/>";
    out += "</w:sectPr>\n";
    return out;
  }

  // Markup around each element plus its text: one allocation for most bodies.
  size_t estimatedSize() const {
    size_t n = 4096;
    for (const auto& e : doc.elements_) {
      std::visit(
          [&](const auto& el) {
            using T = std::decay_t<decltype(el)>;
            if constexpr (std::is_same_v<T, Paragraph>) {
              n += 160;
              for (const auto& r : el.runs_) n += 140 + r.text_.size() + 3 * r.font_.size();
            } else if constexpr (std::is_same_v<T, List>) {
              for (const auto& i : el.Items()) n += 200 + i.size();
            } else if constexpr (std::is_same_v<T, Table>) {
              for (const auto& row : el.Rows())
                for (const auto& c : row) n += 300 + c.size();
            } else if constexpr (std::is_same_v<T, CodeBlock>) {
              n += 200 + 2 * el.Code.size();
            } else {
              n += 600;
            }
          },
          e);
    }
    return n;
  }

  std::string documentXML() const {
    std::string out = kDecl;
    out += std::string("<w:document xmlns:w=\"") + kNsW + "\"\n  xmlns:r=\"" + kNsR + "\"\n"
           "  xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"\n"
           "  xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\n<w:body>\n";
    out.reserve(estimatedSize());
    for (const auto& e : doc.elements_) {
      std::visit(
          [&](const auto& el) {
            using T = std::decay_t<decltype(el)>;
            if constexpr (std::is_same_v<T, Heading>) heading(out, el);
            else if constexpr (std::is_same_v<T, Paragraph>) paragraph(out, el);
            else if constexpr (std::is_same_v<T, List>) list(out, el);
            else if constexpr (std::is_same_v<T, Table>) table(out, el);
            else if constexpr (std::is_same_v<T, CodeBlock>) codeBlock(out, el);
            else if constexpr (std::is_same_v<T, TableOfContents>) tableOfContents(out, el);
          },
          e);
    }
    out += sectionProps();
    out += "</w:body>\n</w:document>";
    return out;
  }

  std::string headerXML() const {
    std::string out = kDecl;
    out += std::string("<w:hdr xmlns:w=\"") + kNsW + "\">\n<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    textRun(out, doc.header_);
    out += "</w:p>\n</w:hdr>";
    return out;
  }

  std::string footerXML() const {
    std::string out = kDecl;
    out += std::string("<w:ftr xmlns:w=\"") + kNsW + "\">\n<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    if (!doc.footer_.empty()) textRun(out, doc.footer_);
    if (doc.pageNumber_) {
      if (!doc.footer_.empty()) textRun(out, " ");
      out += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">PAGE"
             "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    }
    out += "</w:p>\n</w:ftr>";
    return out;
  }
};

Result<std::string> Document::Bytes() const {
  PartWriter w{*this};
  const std::string now = clock_ ? clock_() : base::rfc3339Now();
  zip::Writer zw;
  auto add = [&](std::string_view name, std::string&& data) -> Status { return zw.addOwned(name, std::move(data)); };
  Status st = add("[Content_Types].xml", w.contentTypes());
  if (st.ok()) st = add("_rels/.rels", std::string(renderer::docx::PackageRelsXML()));
  if (st.ok()) st = add("docProps/core.xml", w.coreProps(now));
  if (st.ok()) st = add("word/document.xml", w.documentXML());
  if (st.ok()) st = add("word/_rels/document.xml.rels", w.documentRels());
  if (st.ok()) st = add("word/styles.xml", renderer::docx::StylesXML());
  if (st.ok()) st = add("word/numbering.xml", std::string(renderer::docx::NumberingXML()));
  if (st.ok() && w.hasHeader()) st = add("word/header1.xml", w.headerXML());
  if (st.ok() && w.hasFooter()) st = add("word/footer1.xml", w.footerXML());
  if (!st.ok()) return makeError("zip: " + st.error());
  auto bytes = zw.finish();
  if (!bytes.ok()) return makeError("close zip: " + bytes.error());
  return std::move(bytes).value();
}

}  // namespace quillmere::builders::docbuilder
