// Tables, pictures and text boxes of word/document.xml.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ascii.h"
#include "renderer/docx/internal.h"
#include "xml/writer.h"

namespace quillmere::renderer::docx {
namespace {

// Appends WordprocessingML for tables, pictures and text boxes to a growing string. Pictures are
// looked up in the map filled by collectImages, and each drawing takes the next number from a
// counter in the Context. Tables and text boxes hand their nested blocks back to renderBlock,
// raising ctx.depth around the call and switching to plain text at the limit. Tables additionally
// carry vertical merges from row to row, so their rows must be written in order.
constexpr const char* kNsA = "http://schemas.openxmlformats.org/drawingml/2006/main";

std::string num(std::int64_t v) { return std::to_string(v); }

// Converts points to the eighths of a point that w:sz expects: 1.5 gives 12. Zero or negative
// input gives 4, half a point, and very thin lines are raised to 2, so 0.1 does not vanish as 0.
std::int64_t borderSize(double points) {
  if (points <= 0) return 4;
  return std::max<std::int64_t>(2, truncInt(points * 8));
}

// Cell content must end with a paragraph.
void closeWithParagraph(std::string& out, size_t contentStart) {
  // contentStart is the length of the output when the content began, so equality means nothing was
  // written. The suffix must match the exact ending renderTable writes, newline included; change
  // one and the other has to follow.
  if (out.size() == contentStart || base::endsWith(out, "</w:tbl>\n")) out += "<w:p/>";
}

// Splits avail into n column widths that add up to exactly avail. n must be at least 1, which
// renderTable ensures. Widths {1, 3} over 9000 give 2250 and 6750.
std::vector<std::int64_t> gridWidths(const core::Table& t, std::int64_t n, std::int64_t avail) {
  std::vector<std::int64_t> cols(static_cast<size_t>(n), 0);
  double positive = 0;
  for (double w : t.width)
    if (w > 0) positive += w;
  bool ok = false;
  if (!t.width.empty() && positive > 0) {
    // Weights as assigned to the columns (a missing or non-positive entry
    // weighs the average), scaled by their own sum.
    std::vector<double> weights(static_cast<size_t>(n));
    double sum = 0;
    for (std::int64_t k = 0; k < n; ++k) {
      // A width list shorter than the grid is repeated from its start: {1, 2} over three columns
      // weighs 1, 2, 1.
      double w = t.width[static_cast<size_t>(k) % t.width.size()];
      // With {2, 0, 4} over three columns the middle one weighs 6 / 3 = 2.
      weights[static_cast<size_t>(k)] = w > 0 ? w : positive / static_cast<double>(n);
      sum += weights[static_cast<size_t>(k)];
    }
    std::int64_t used = 0;
    ok = true;
    for (std::int64_t k = 0; k + 1 < n; ++k) {
      cols[static_cast<size_t>(k)] = truncInt(weights[static_cast<size_t>(k)] * static_cast<double>(avail) / sum);
      used += cols[static_cast<size_t>(k)];
      if (cols[static_cast<size_t>(k)] < 1) ok = false;
    }
    // The last column takes the remainder, so what truncation cut from the others is not lost.
    cols[static_cast<size_t>(n - 1)] = avail - used;
    if (cols[static_cast<size_t>(n - 1)] < 1) ok = false;
  }
  if (!ok) {
    // Equal widths are the fallback when no usable weight exists or some column would fall below
    // 1. For 100 over three columns this gives 33, 33 and 34.
    for (auto& c : cols) c = avail / n;
    cols[static_cast<size_t>(n - 1)] += avail % n;
  }
  return cols;
}

// Writes one cell. width is the sum of the grid columns it covers and span their number, both
// already clipped by renderTable. The children of w:tcPr have a fixed order in the schema, so new
// properties must be inserted at their proper place.
void renderTableCell(std::string& out, const core::TableCell& cell, std::int64_t width, std::int64_t span,
                     Context& ctx) {
  out += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(width) + "\" w:type=\"dxa\"/>";
  if (span > 1) out += "<w:gridSpan w:val=\"" + num(span) + "\"/>";
  // Only opens the vertical merge; the cells beneath it are written by the continuation step in
  // renderTable.
  if (cell.rowSpan > 1) out += "<w:vMerge w:val=\"restart\"/>";
  // Four marks in the order top, right, bottom, left, with '1' for a line. "1000" draws only the
  // top and sets the rest to nil, which overrides the table's own borders. With any other length
  // those table borders apply.
  if (cell.borders.size() == 4) {
    std::string_view c = base::trimAscii(cell.borderColor);
    if (!c.empty() && c.front() == '#') c.remove_prefix(1);
    std::string color = c.empty() ? std::string("CBD5E1") : base::toUpperAscii(c);
    std::string size = num(borderSize(cell.borderW));
    static const char* kSides[4] = {"top", "right", "bottom", "left"};
    auto side = [&](int k) {
      out += "<w:";
      out += kSides[k];
      if (cell.borders[static_cast<size_t>(k)] == '1') {
        out += " w:val=\"single\" w:sz=\"" + size + "\" w:space=\"0\" w:color=\"";
        xml::appendAttr(out, color);
        out += "\"/>";
      } else {
        out += " w:val=\"nil\"/>";
      }
    };
    out += "<w:tcBorders>";
    for (int k : {0, 3, 2, 1}) side(k);  // the schema's order: top, left, bottom, right
    out += "</w:tcBorders>";
  }
  if (cell.isHeader) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"D9E2F3\"/>";
  if (!base::trimAscii(cell.vAlign).empty()) {
    const char* v = cell.vAlign == "bottom" ? "bottom"
                    : (cell.vAlign == "center" || cell.vAlign == "middle") ? "center"
                                                                            : "top";
    out += "<w:vAlign w:val=\"";
    out += v;
    out += "\"/>";
  }
  out += "</w:tcPr>";
  size_t start = out.size();
  if (!cell.blocks.empty()) {
    // At the depth limit the blocks are flattened to plain text instead of recursing further, so
    // the text of deep nesting is still passed on.
    if (ctx.depth >= kMaxBlockDepth) {
      for (const auto& b : cell.blocks) renderPlainText(out, b);
    } else {
      ++ctx.depth;
      for (const auto& b : cell.blocks) {
        const auto* p = b.as<core::Paragraph>();
        // The cell's alignment is handed down only to paragraphs that have none of their own.
        if (p && !cell.align.empty() && base::trimAscii(p->align).empty())
          renderParagraph(out, *p, ctx, width, cell.align);
        else
          renderBlock(out, b, ctx, width);
      }
      --ctx.depth;
    }
  } else if (!cell.inlines.empty()) {
    out += "<w:p>";
    renderInlines(out, cell.inlines, std::string(), ctx);
    out += "</w:p>\n";
  }
  // Runs for all three cases above, so a cell without content still gets its paragraph.
  closeWithParagraph(out, start);
  out += "</w:tc>";
}

// Builds the picture element that inline and anchored drawings share. The relationship id points
// to the image data, and the id here is that of the picture, not of its placement. With numbered
// set, the name reads "image3.", otherwise just "image".
std::string graphicXML(const EmbedImage& img, std::int64_t cx, std::int64_t cy, bool numbered) {
  std::string out = std::string("<a:graphic xmlns:a=\"") + kNsA +
                    "\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                    "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                    "<pic:nvPicPr><pic:cNvPr id=\"" + num(img.id) + "\" name=\"image";
  if (numbered) out += num(img.id) + ".";
  out += "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + img.relId +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"" + num(cx) + "\" cy=\"" + num(cy) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
         "</a:graphic>";
  return out;
}

std::string extentXML(std::int64_t cx, std::int64_t cy) {
  return "<wp:extent cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\"/>";
}

std::string docPrXML(std::int64_t id, std::string_view name) {
  return "<wp:docPr id=\"" + num(id) + "\" name=\"" + std::string(name) + " " + num(id) + "\"/>";
}

const char* kFrameLocks =
    "<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>";
const char* kNoEffect = "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";

// Turns EMU into points, 12700 to the point, without trailing zeros: 19050 gives "1.5pt", 12700
// gives "1pt" and 0 gives "0pt".
std::string ptText(std::int64_t emu) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(emu) / 12700.0);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s + "pt";
}

}  // namespace

// Converts pixels at 96 per inch to EMU, 914400 per inch, so one pixel is 9525. Each side falls
// back separately when it is not finite or not positive: a width of 200 without a height becomes
// 200 by 300 pixels.
std::pair<std::int64_t, std::int64_t> pictureExtent(double width, double height) {
  auto emu = [](double px, double fallback) {
    double v = std::isfinite(px) && px > 0 ? px : fallback;
    return v * 914400 / 96;
  };
  double cx = emu(width, 400), cy = emu(height, 300);
  // Too large for Word: scaled down as a whole, so the picture keeps its shape.
  double big = std::max(cx, cy);
  if (big > static_cast<double>(kMaxExtent)) {
    double f = static_cast<double>(kMaxExtent) / big;
    cx *= f;
    cy *= f;
  }
  // Truncation could turn a tiny side into 0, so each side is kept at 1 or more.
  auto fit = [](double v) { return std::clamp<std::int64_t>(truncInt(v), 1, kMaxExtent); };
  return {fit(cx), fit(cy)};
}

void renderTable(std::string& out, const core::Table& t, Context& ctx, std::int64_t width) {
  // The grid is as wide as the widest row, counting column spans. Starting from 1 keeps n valid
  // for gridWidths even when the table has no rows.
  std::int64_t n = 1;
  for (const auto& row : t.rows) {
    std::int64_t sum = 0;
    for (const auto& c : row) sum += std::max<std::int64_t>(1, c.colSpan);
    n = std::max(n, sum);
  }
  std::int64_t avail = width < 1 ? kDefaultContentWidth : width;
  std::vector<std::int64_t> cols = gridWidths(t, n, avail);
  std::string size = num(borderSize(t.border));
  // The pct type counts fiftieths of a percent, so 5000 is the full width.
  out += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/>";
  if (t.align == "center" || t.align == "right") out += "<w:jc w:val=\"" + t.align + "\"/>";
  out += "<w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    out += std::string("<w:") + side + " w:val=\"single\" w:sz=\"" + size + "\" w:space=\"0\" w:color=\"CBD5E1\"/>";
  out += "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (auto w : cols) out += "<w:gridCol w:w=\"" + num(w) + "\"/>";
  out += "</w:tblGrid>\n";

  // Per grid column: rows still covered by a merge from above, and at the
  // merge's first column the number of columns it spans (0 elsewhere).
  std::vector<std::int64_t> pending(static_cast<size_t>(n), 0), pendingSpan(static_cast<size_t>(n), 0);
  // Callers must keep c + s within n, since the columns are indexed without a check.
  auto spanWidth = [&](std::int64_t c, std::int64_t s) {
    std::int64_t w = 0;
    for (std::int64_t k = c; k < c + s; ++k) w += cols[static_cast<size_t>(k)];
    return w;
  };
  // Writes the empty cell that continues a merge from above and moves c past it. A w:vMerge
  // without a value means "continue"; the cell must repeat the span of the one that opened the
  // merge. Each covered column then has one row less to wait for.
  auto continuation = [&](std::int64_t& c) {
    std::int64_t s = std::max<std::int64_t>(1, pendingSpan[static_cast<size_t>(c)]);
    s = std::min(s, n - c);
    out += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(spanWidth(c, s)) + "\" w:type=\"dxa\"/>";
    if (s > 1) out += "<w:gridSpan w:val=\"" + num(s) + "\"/>";
    out += "<w:vMerge/></w:tcPr><w:p/></w:tc>";
    for (std::int64_t k = c; k < c + s; ++k) --pending[static_cast<size_t>(k)];
    c += s;
  };
  for (size_t j = 0; j < t.rows.size(); ++j) {
    const auto& row = t.rows[j];
    out += "<w:tr>";
    // Row height is written in twentieths of a point: 20 becomes 300, which is 15 points. Missing
    // or non-positive heights leave the row to size itself.
    if (j < t.rowHeights.size() && t.rowHeights[j] > 0)
      out += "<w:trPr><w:trHeight w:val=\"" + num(truncInt(t.rowHeights[j] * 15)) + "\"/></w:trPr>";
    std::int64_t c = 0;
    size_t written = 0;
    for (const auto& cell : row) {
      // Columns still covered from above are filled before the next cell is placed, because the
      // source rows do not list them.
      while (c < n && pending[static_cast<size_t>(c)] > 0) {
        continuation(c);
        ++written;
      }
      if (c >= n) break;
      // A span reaching past the right edge is cut to the columns that remain.
      std::int64_t span = std::min(std::max<std::int64_t>(1, cell.colSpan), n - c);
      if (cell.rowSpan > 1) {
        for (std::int64_t k = c; k < c + span; ++k) {
          // A cell spanning 2 rows and 2 columns at column 0 sets pending to 1, 1 and pendingSpan
          // to 2, 0. The next row then writes one continuation two columns wide and starts its own
          // cells at column 2. A row span longer than the table simply leaves a count unused.
          pending[static_cast<size_t>(k)] = cell.rowSpan - 1;
          pendingSpan[static_cast<size_t>(k)] = k == c ? span : 0;
        }
      }
      renderTableCell(out, cell, spanWidth(c, span), span, ctx);
      ++written;
      c += span;
    }
    // Merges to the right of the row's last cell still need their continuation cells.
    while (c < n && pending[static_cast<size_t>(c)] > 0) {
      continuation(c);
      ++written;
    }
    if (written == 0) {
      // A row needs a cell: an empty one over the whole grid.
      out += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(avail) + "\" w:type=\"dxa\"/>";
      if (n > 1) out += "<w:gridSpan w:val=\"" + num(n) + "\"/>";
      out += "</w:tcPr><w:p/></w:tc>";
    }
    out += "</w:tr>\n";
  }
  out += "</w:tbl>\n";
}

// Writes a block picture as a paragraph of its own. If collectImages recorded nothing for the
// source, a visible note naming it takes the picture's place.
void renderImage(std::string& out, const core::Image& img, Context& ctx) {
  auto it = ctx.pictureBySrc.find(img.src);
  if (it == ctx.pictureBySrc.end()) {
    out += "<w:p><w:r><w:t xml:space=\"preserve\">[Image: ";
    xml::appendText(out, img.src);
    out += "]</w:t></w:r></w:p>";
    return;
  }
  const EmbedImage& pic = *it->second;
  auto [cx, cy] = pictureExtent(img.width, img.height);
  // The counter advances for each placement, so a picture used twice has two drawing ids but
  // shares one picture id and one relationship.
  std::int64_t id = ctx.nextDrawingId++;
  const std::string& f = img.floatSide;
  // These five values float the picture; any other value, the empty one included, sets it in line
  // with the text, where the paragraph's alignment applies.
  bool anchored = f == "left" || f == "right" || f == "topBottom" || f == "behind" || f == "front";
  out += "<w:p>";
  if (!anchored) {
    const char* jc = img.align == "left" ? "left" : img.align == "right" ? "right" : "center";
    out += std::string("<w:pPr><w:jc w:val=\"") + jc + "\"/></w:pPr>";
  }
  out += "<w:r><w:drawing>";
  if (!anchored) {
    out += "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">" + extentXML(cx, cy) + kNoEffect +
           docPrXML(id, "Picture") + kFrameLocks + graphicXML(pic, cx, cy, true) + "</wp:inline>";
  } else {
    const char* wrap = "<wp:wrapNone/>";
    const char* align = "center";
    // relativeHeight sets the stacking among floating objects. Pictures behind the text use 0,
    // ordinary ones 251658240, text boxes 251659264, and those in front 503316480, so a front
    // picture lies over a text box.
    const char* height = "251658240";
    const char* behind = "0";
    if (f == "left" || f == "right") {
      wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
      align = f == "left" ? "left" : "right";
    } else if (f == "topBottom") {
      wrap = "<wp:wrapTopAndBottom/>";
    } else if (f == "behind") {
      height = "0";
      behind = "1";
    } else {
      height = "503316480";
    }
    out += std::string("<wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
                       "relativeHeight=\"") + height + "\" behindDoc=\"" + behind +
           "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
           "<wp:positionH relativeFrom=\"column\"><wp:align>" + align + "</wp:align></wp:positionH>"
           "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>" +
           extentXML(cx, cy) + kNoEffect + wrap + docPrXML(id, "Picture") + kFrameLocks +
           graphicXML(pic, cx, cy, true) + "</wp:anchor>";
  }
  out += "</w:drawing></w:r></w:p>\n";
}

// Emits only a run, since the surrounding paragraph is already open; the placeholder is a run for
// the same reason.
void renderInlineImage(std::string& out, const core::InlineImage& img, Context& ctx) {
  auto it = ctx.pictureBySrc.find(img.src);
  if (it == ctx.pictureBySrc.end()) {
    out += "<w:r><w:t xml:space=\"preserve\">[img]</w:t></w:r>";
    return;
  }
  const EmbedImage& pic = *it->second;
  auto [cx, cy] = pictureExtent(img.width, img.height);
  std::int64_t id = ctx.nextDrawingId++;
  out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">" + extentXML(cx, cy) +
         docPrXML(id, "Picture") + graphicXML(pic, cx, cy, false) + "</wp:inline></w:drawing></w:r>";
}

// Writes a text box twice over: as a drawing shape and as VML, both from the same measurements,
// colours and content.
void renderTextbox(std::string& out, const core::Textbox& box, Context& ctx) {
  // A box inside a box is reduced to plain text, so text boxes are not nested in the output.
  if (ctx.inTextbox) {
    for (const auto& b : box.blocks) renderPlainText(out, b);
    return;
  }
  // Sizes are in centimetres, 360000 EMU each, so 2.5 gives 900000. A missing size defaults to
  // 9.525 by 4.725 cm, and negative offsets become 0.
  std::int64_t cx = box.w > 0 ? truncInt(box.w * 360000) : 3429000;
  std::int64_t cy = box.h > 0 ? truncInt(box.h * 360000) : 1701000;
  std::int64_t x = box.x > 0 ? truncInt(box.x * 360000) : 0;
  std::int64_t y = box.y > 0 ? truncInt(box.y * 360000) : 0;
  // dash and preset go into the XML unescaped, so both are picked from fixed lists with a
  // fallback. The colours are free text and pass through appendAttr instead.
  std::string dash = (box.lineStyle == "dot" || box.lineStyle == "dash" || box.lineStyle == "dashDot")
                         ? box.lineStyle
                         : std::string("solid");
  std::string_view bc = box.borderColor;
  if (!bc.empty() && bc.front() == '#') bc.remove_prefix(1);
  std::string lineColor = bc.empty() ? std::string("000000") : std::string(bc);
  // Line width is in points, 12700 EMU each: 1.5 gives 19050.
  std::int64_t lineW = truncInt(box.borderW * 12700);
  std::string_view fc = box.bgColor;
  if (!fc.empty() && fc.front() == '#') fc.remove_prefix(1);
  std::string fill(fc);
  const std::string& s = box.shape;
  std::string preset = (s == "heart" || s == "star5" || s == "diamond" || s == "ellipse" || s == "triangle" ||
                        s == "roundRect" || s == "rightArrow")
                           ? s
                           : std::string("rect");
  // The corner rounding is a fraction of the shorter side in 100000ths, a quarter by default. The
  // radius is in points and 28.35 points make a centimetre: radius 10 on a 5 by 2 cm box gives 10
  // / 56.7, so 17636. A width of 0 defers to the height.
  std::int64_t adj = 25000;
  if (preset == "roundRect") {
    double m = box.h;
    if (box.w != 0 && !(box.w > box.h)) m = box.w;
    if (box.radius > 0 && m > 0) {
      std::int64_t v = truncInt(box.radius / (28.35 * m) * 100000);
      if (v > 0) adj = v;
    }
  }

  // The content once, shared by the shape and its fallback.
  std::string content;
  if (box.blocks.empty()) {
    content = "<w:p/>";
  } else if (ctx.depth >= kMaxBlockDepth) {
    for (const auto& b : box.blocks) renderPlainText(content, b);
  } else {
    ++ctx.depth;
    // The flag and the depth hold only while the children are rendered and must both be reset
    // afterwards, or later boxes would be flattened as if nested.
    ctx.inTextbox = true;
    for (const auto& b : box.blocks) renderBlock(content, b, ctx, 0);
    ctx.inTextbox = false;
    --ctx.depth;
    // The content has its own string, so it starts at 0.
    closeWithParagraph(content, 0);
  }

  // Taken after the content is rendered, so drawings inside the box have lower ids than the box
  // itself.
  std::int64_t id = ctx.nextDrawingId++;
  std::string geom = "<a:prstGeom prst=\"" + preset + "\"><a:avLst>";
  if (preset == "roundRect") geom += "<a:gd name=\"adj\" fmla=\"val " + num(adj) + "\"/>";
  geom += "</a:avLst></a:prstGeom>";
  std::string spPr = "<wps:spPr><a:xfrm><a:off x=\"" + num(x) + "\" y=\"" + num(y) + "\"/><a:ext cx=\"" + num(cx) +
                     "\" cy=\"" + num(cy) + "\"/></a:xfrm>" + geom;
  if (!fill.empty()) {
    spPr += "<a:solidFill><a:srgbClr val=\"";
    xml::appendAttr(spPr, fill);
    spPr += "\"/></a:solidFill>";
  } else {
    spPr += "<a:noFill/>";
  }
  spPr += "<a:ln w=\"" + num(lineW) + "\"><a:solidFill><a:srgbClr val=\"";
  xml::appendAttr(spPr, lineColor);
  spPr += "\"/></a:solidFill><a:prstDash val=\"" + dash + "\"/></a:ln></wps:spPr>";

  // Readers that understand the wps namespace take the Choice branch; others use the Fallback.
  out += "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
         "<wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
         "relativeHeight=\"251659264\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
         "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>" + num(x) +
         "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>" + num(y) +
         "</wp:posOffset></wp:positionV>" + extentXML(cx, cy) + kNoEffect + "<wp:wrapTopAndBottom/>" +
         docPrXML(id, "Text Box") + "<wp:cNvGraphicFramePr/>" +
         "<a:graphic xmlns:a=\"" + kNsA + "\"><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/"
         "wordprocessingShape\"><wps:wsp><wps:cNvSpPr txBox=\"1\"/>" + spPr +
         "<wps:txbx><w:txbxContent>" + content + "</w:txbxContent></wps:txbx>"
         "<wps:bodyPr rot=\"0\" vert=\"horz\" wrap=\"square\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" "
         "bIns=\"45720\" anchor=\"t\" anchorCtr=\"0\"><a:noAutofit/></wps:bodyPr></wps:wsp></a:graphicData>"
         "</a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict>";
  // VML: the same box for readers without drawing shapes.
  const char* vshape = preset == "roundRect" ? "v:roundrect" : preset == "ellipse" ? "v:oval" : "v:rect";
  // VML spells this style in lower case; the other names are the same in both formats.
  std::string vDash = dash == "dashDot" ? "dashdot" : dash;
  out += std::string("<") + vshape + " style=\"position:absolute;margin-left:" + ptText(x) + ";margin-top:" +
         ptText(y) + ";width:" + ptText(cx) + ";height:" + ptText(cy) +
         ";z-index:251659264;mso-wrap-style:square;mso-position-horizontal-relative:text;"
         "mso-position-vertical-relative:text\"";
  // VML counts the same fraction in 65536ths: the default 25000 becomes 16384f, and 17636 becomes
  // 11557f.
  if (preset == "roundRect") out += " arcsize=\"" + num(adj * 65536 / 100000) + "f\"";
  if (!fill.empty()) {
    out += " filled=\"t\" fillcolor=\"#";
    xml::appendAttr(out, fill);
    out += "\"";
  } else {
    out += " filled=\"f\"";
  }
  out += " strokecolor=\"#";
  xml::appendAttr(out, lineColor);
  out += "\" strokeweight=\"" + ptText(lineW) + "\"><v:stroke dashstyle=\"" + vDash +
         "\"/><v:textbox><w:txbxContent>" + content + "</w:txbxContent></v:textbox></" + vshape + ">";
  out += "</w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>\n";
}

}  // namespace quillmere::renderer::docx
