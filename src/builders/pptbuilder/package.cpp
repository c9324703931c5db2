// The package: every part written as text. Beside the deck's own parts it
// carries the theme, slide master, blank layout and notes master (from the
// shared fixed parts) with the relationships and content types other
// programs require; the presentation's relationships keep rId1 free and
// number the slides from rId2.
//
// Values reach the XML through the XML writer's escaping; colours must be six
// hexadecimal digits (else the field's default), sizes and lengths are kept
// inside the ranges the format allows.
#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/log.h"
#include "builders/pptbuilder/presentation.h"
#include "renderer/pptx/skeleton.h"
#include "xml/writer.h"
#include "zip/zip.h"

namespace quillmere::builders::pptbuilder {
namespace {

namespace sk = renderer::pptx::skeleton;
using xml::appendAttr;
using xml::appendText;

// Turns a deck into a finished .pptx archive held in a string. Presentation::Bytes builds the
// content types, properties, presentation and relationships, then adds them with the slide and
// notes parts to a zip writer. The helpers before it mostly append XML fragments to a string
// passed along, and slideXml joins background, titles and shapes into one slide. Part names and
// relationship ids are worked out from slide positions in several places, which must agree or the
// file will not open properly. The deck itself is not changed.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kNsP14 = " xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\"";

// The format's coordinate ranges (ST_Coordinate, ST_PositiveCoordinate, ST_LineWidth).
constexpr std::int64_t kMaxCoord = 27273042316900;
constexpr std::int64_t kMinCoord = -27273042329600;
constexpr std::int64_t kMaxLineWidth = 20116800;

// Offsets may be negative, so a shape can hang over the slide's left or top edge; extents and
// radii go through length, which turns a negative into 0.
std::int64_t coord(std::int64_t v) { return std::clamp(v, kMinCoord, kMaxCoord); }
std::int64_t length(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, kMaxCoord); }
// Font sizes 1 to 4000 points; 0 or below is the default.
std::int64_t fontSize(std::int64_t v, std::int64_t dflt) { return v <= 0 ? dflt : std::clamp<std::int64_t>(v, 100, 400000); }

std::string num(std::int64_t v) { return std::to_string(v); }

// Six hexadecimal digits after any leading "#" signs, or empty.
std::string_view hex6(std::string_view c) {
  while (!c.empty() && c.front() == '#') c.remove_prefix(1);
  // An empty result means "no usable colour", and callers test for it. The view points into the
  // caller's string, which must outlive it.
  return base::isHexColor6(c) ? c : std::string_view();
}
// The default passes through hex6 as well, so it may start with "#", but it must itself be valid
// or an empty colour is written. For example "#6366F1" gives "6366F1", while "red" gives the
// default.
std::string_view colorOr(std::string_view c, std::string_view dflt) {
  auto v = hex6(c);
  return v.empty() ? hex6(dflt) : v;
}

// Only the format's alignment and anchoring words reach the part.
std::string_view alignOr(std::string_view a, std::string_view dflt) {
  // The match is exact, so "center" or "CTR" falls back to the default.
  static constexpr std::array<std::string_view, 7> kWords = {"l", "ctr", "r", "just", "justLow", "dist", "thaiDist"};
  return std::find(kWords.begin(), kWords.end(), a) != kWords.end() ? a : dflt;
}
std::string_view anchorOr(std::string_view a, std::string_view dflt) {
  static constexpr std::array<std::string_view, 5> kWords = {"t", "ctr", "b", "just", "dist"};
  return std::find(kWords.begin(), kWords.end(), a) != kWords.end() ? a : dflt;
}

// An untouched Shape supplies the fallbacks, so a bad colour or size draws as if it had never been
// set.
const Shape kDefaults{};

// Neither hex nor inner is escaped: hex must come from hex6 or a literal, and inner must be
// finished XML.
void srgb(std::string& out, std::string_view hex, std::string_view inner = {}) {
  out += "<a:srgbClr val=\"";
  out += hex;
  if (inner.empty()) {
    out += "\"/>";
  } else {
    out += "\">";
    out += inner;
    out += "</a:srgbClr>";
  }
}
void solidFill(std::string& out, std::string_view hex, std::string_view inner = {}) {
  out += "<a:solidFill>";
  srgb(out, hex, inner);
  out += "</a:solidFill>";
}
// In thousandths of a percent: 100000 is opaque and 40000 is 40 % opaque.
std::string alpha(std::int64_t val) { return "<a:alpha val=\"" + num(val) + "\"/>"; }

// rot is in 60000ths of a degree and is left out when 0.
void xfrm(std::string& out, std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy,
          std::int64_t rot = 0) {
  out += "<a:xfrm";
  if (rot != 0) out += " rot=\"" + num(rot) + "\"";
  out += "><a:off x=\"" + num(coord(x)) + "\" y=\"" + num(coord(y)) + "\"/><a:ext cx=\"" + num(length(cx)) +
         "\" cy=\"" + num(length(cy)) + "\"/></a:xfrm>";
}

void nvSpPr(std::string& out, std::int64_t id, std::string_view name) {
  out += "<p:nvSpPr><p:cNvPr id=\"" + num(id) + "\" name=\"";
  appendAttr(out, name);
  out += "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>";
}

// The same face is named for Latin and East Asian text, so Chinese characters take it too. An
// empty name writes nothing and leaves the choice to the inherited fonts.
void typefaces(std::string& out, std::string_view font) {
  if (font.empty()) return;
  for (const char* tag : {"<a:latin typeface=\"", "<a:ea typeface=\""}) {
    out += tag;
    appendAttr(out, font);
    out += "\"/>";
  }
}

void textElement(std::string& out, std::string_view text) {
  out += "<a:t>";
  appendText(out, text);
  out += "</a:t>";
}

// Title, subtitle and bullets: boxes without fill or outline.
void placeholderBox(std::string& out, std::int64_t id, std::string_view name, const std::array<std::int64_t, 4>& box,
                    std::string_view anchor, std::string_view paragraphs) {
  // paragraphs is inserted as it stands, so its text must already be escaped, and it needs at
  // least one paragraph because a text body may not be without one.
  out += "<p:sp>";
  nvSpPr(out, id, name);
  out += "<p:spPr>";
  xfrm(out, box[0], box[1], box[2], box[3]);
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap=\"square\" anchor=\"";
  out += anchor;
  out += "\"/><a:lstStyle/>";
  out += paragraphs;
  out += "</p:txBody></p:sp>";
}

// An empty bold leaves the attribute out, so the weight is inherited; "1" sets it.
std::string run(std::string_view text, std::int64_t sz, std::string_view bold, std::string_view color = {}) {
  std::string out = "<a:r><a:rPr lang=\"zh-CN\" sz=\"" + num(sz) + "\"";
  if (!bold.empty()) out += " b=\"" + std::string(bold) + "\"";
  // Without a valid colour no fill is written and the text inherits its colour, unlike the text of
  // slide shapes, which falls back to a fixed one.
  if (auto c = hex6(color); !c.empty()) {
    out += ">";
    solidFill(out, c);
    out += "</a:rPr>";
  } else {
    out += "/>";
  }
  textElement(out, text);
  return out + "</a:r>";
}

// Boxes are in EMU on the 12192000 wide slide and centred across it: 2 x 1838400 + 8515200 =
// 12192000, and 2 x 914400 + 10363200 gives the same. On a title slide the title ends at 2286000 +
// 1828800 = 4114800, just where the subtitle starts. Empty texts produce no box, and ids 1 to 3
// stay below the shapes' ids, which start at 101.
void titleShapes(std::string& out, const Slide& s) {
  bool titleSlide = s.layout == LayoutTitle;
  if (!s.title.empty()) {
    std::string p = std::string("<a:p><a:pPr algn=\"") + (titleSlide ? "ctr" : "l") + "\"/>" +
                    run(s.title, titleSlide ? 4000 : 2800, "1", s.titleColor) + "</a:p>";
    placeholderBox(out, 1, "Title",
                   titleSlide ? std::array<std::int64_t, 4>{1838400, 2286000, 8515200, 1828800}
                              : std::array<std::int64_t, 4>{914400, 457200, 10363200, 1143000},
                   titleSlide ? "ctr" : "t", p);
  }
  if (!s.subtitle.empty()) {
    std::string p = "<a:p><a:pPr algn=\"ctr\"/>" + run(s.subtitle, 1800, "", s.subtitleColor) + "</a:p>";
    placeholderBox(out, 2, "Subtitle",
                   titleSlide ? std::array<std::int64_t, 4>{1838400, 4114800, 8515200, 1143000}
                              : std::array<std::int64_t, 4>{914400, 1828800, 10363200, 1143000},
                   "ctr", p);
  }
  // All bullets share one box, one paragraph each, with 6 pt of space before it (600 hundredths).
  if (!s.bullets.empty()) {
    std::string p;
    for (const auto& b : s.bullets)
      p += "<a:p><a:pPr><a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:buFont typeface=\"Arial\"/>"
           "<a:buChar char=\"\xE2\x80\xA2\"/></a:pPr>" +
           run(b, 1600, "", s.bulletColor) + "</a:p>";
    placeholderBox(out, 3, "Content", {914400, 2057400, 10363200, 4114800}, "t", p);
  }
}

// A gradient of exactly two valid colours "A,B", or nothing.
std::optional<std::pair<std::string_view, std::string_view>> twoColors(std::string_view g) {
  // Exactly one comma is accepted: "#6366F1,#22D3EE" gives both colours, while one colour, three
  // colours or a bad one gives nothing, and the shape then uses its solid fill. The views point
  // into g.
  size_t comma = g.find(',');
  if (comma == std::string_view::npos || g.find(',', comma + 1) != std::string_view::npos) return std::nullopt;
  auto a = hex6(g.substr(0, comma)), b = hex6(g.substr(comma + 1));
  if (a.empty() || b.empty()) return std::nullopt;
  return std::make_pair(a, b);
}

void gradientStops(std::string& out, std::string_view a, std::string_view b) {
  out += "<a:gsLst><a:gs pos=\"0\">";
  srgb(out, a);
  out += "</a:gs><a:gs pos=\"100000\">";
  srgb(out, b);
  out += "</a:gs></a:gsLst>";
}

// The format fixes the order inside the shape properties: position, geometry, fill, outline,
// effects. Moving a block can make the part invalid. k counts from 0, so the first shape has id
// 101 and the name "Shape 1".
void slideShape(std::string& out, const Shape& s, size_t k) {
  out += "<p:sp>";
  nvSpPr(out, 101 + static_cast<std::int64_t>(k), "Shape " + std::to_string(k + 1));
  out += "<p:spPr>";
  // The double remainder brings negative turns into 0 to 359: -90 becomes 270, written as
  // 16200000, and 450 becomes 90.
  std::int64_t deg = ((s.Rotation % 360) + 360) % 360;
  xfrm(out, s.X, s.Y, s.W, s.H, deg * 60000);
  std::string_view preset = ShapePreset(s.Type);
  out += "<a:prstGeom prst=\"";
  out += preset;
  if (preset == "roundRect" && s.CornerRadius > 0)
    out += "\"><a:avLst><a:gd name=\"adj\" fmla=\"val " + num(s.CornerRadius / 1000) + "\"/></a:avLst></a:prstGeom>";
  else
    out += "\"><a:avLst/></a:prstGeom>";
  // A valid gradient wins over Fill, and the glass transparency applies only to the solid fill.
  if (auto g = twoColors(s.Gradient)) {
    out += "<a:gradFill>";
    gradientStops(out, g->first, g->second);
    out += "</a:gradFill>";
  } else {
    // GlassAlpha is a percentage of opacity capped at 100: 30 gives 30000. At 0 or below no alpha
    // is written, so the fill stays opaque.
    solidFill(out, colorOr(s.Fill, kDefaults.Fill),
              s.Glass && s.GlassAlpha > 0 ? alpha(std::min<std::int64_t>(s.GlassAlpha, 100) * 1000) : std::string());
  }
  out += "<a:ln w=\"" + num(std::clamp<std::int64_t>(s.StrokeW, 0, kMaxLineWidth)) + "\">";
  solidFill(out, colorOr(s.Stroke, kDefaults.Stroke));
  out += "</a:ln>";
  auto glow = hex6(s.GlowColor);
  // A glow without a valid colour is dropped, where fill and outline would take a default.
  bool withGlow = s.Glow && !glow.empty();
  // The list is opened only when it will hold something, and its members must come in the format's
  // order: blur, glow, outer shadow.
  if (s.Glass || withGlow || s.Shadow) {
    out += "<a:effectLst>";
    if (s.Glass) out += "<a:blur rad=\"" + num(s.GlassBlur <= 0 ? 20000 : length(s.GlassBlur)) + "\"/>";
    if (withGlow) {
      out += "<a:glow rad=\"" + num(length(s.GlowRadius)) + "\">";
      srgb(out, glow);
      out += "</a:glow>";
    }
    if (s.Shadow) {
      // The direction is in 60000ths of a degree clockwise from the right, so 5400000 is 90
      // degrees, straight down.
      out += "<a:outerShdw blurRad=\"40000\" dist=\"20000\" dir=\"5400000\" rotWithShape=\"0\">";
      srgb(out, "000000", alpha(40000));
      out += "</a:outerShdw>";
    }
    out += "</a:effectLst>";
  }
  out += "</p:spPr>";

  // MultiText wins over Text, and a shape with neither gets no text body. The defaults differ:
  // several runs start at the top left, while a single text is centred both ways.
  if (!s.MultiText.empty()) {
    out += "<p:txBody><a:bodyPr wrap=\"square\" anchor=\"";
    out += anchorOr(s.TextAnchor, "t");
    out += "\" lIns=\"91440\" tIns=\"91440\" rIns=\"91440\" bIns=\"91440\"/><a:lstStyle/>";
    std::string_view algn = alignOr(s.TextAlign, "l");
    for (const auto& r : s.MultiText) {
      // The size is used again for the paragraph's end mark, so an empty line is as tall as a
      // filled one.
      std::string sz = num(fontSize(r.Size, 1200));
      out += "<a:p><a:pPr algn=\"";
      out += algn;
      out += "\" indent=\"0\"/><a:r><a:rPr lang=\"zh-CN\" sz=\"" + sz + "\" b=\"" + (r.Bold ? "1" : "0") +
             "\" i=\"" + (r.Italic ? "1" : "0") + "\">";
      solidFill(out, colorOr(r.Color, "F8FAFC"));
      typefaces(out, r.Font);
      out += "</a:rPr>";
      textElement(out, r.Text);
      out += "</a:r><a:endParaRPr lang=\"zh-CN\" sz=\"" + sz + "\"/></a:p>";
    }
    out += "</p:txBody>";
  } else if (!s.Text.empty()) {
    out += "<p:txBody><a:bodyPr wrap=\"square\" anchor=\"";
    out += anchorOr(s.TextAnchor, "ctr");
    out += "\"/><a:lstStyle/><a:p><a:pPr algn=\"";
    out += alignOr(s.TextAlign, "ctr");
    out += "\"/><a:r><a:rPr lang=\"zh-CN\" sz=\"" + num(fontSize(s.FontSize, kDefaults.FontSize)) + "\" b=\"" +
           (s.FontBold ? "1" : "0") + "\">";
    solidFill(out, colorOr(s.FontColor, kDefaults.FontColor));
    typefaces(out, s.Font);
    out += "</a:rPr>";
    textElement(out, s.Text);
    out += "</a:r></a:p></p:txBody>";
  }
  out += "</p:sp>";
}

void auroraGlow(std::string& out, const AuroraGlow& g, std::int64_t id) {
  auto color = hex6(g.Color);
  if (color.empty()) return;  // nothing to draw it with
  // X and Y are the glow's centre. With X 1000000 and R 400000 the box starts at 600000 and is
  // 800000 wide. R is limited first, so doubling it cannot overflow.
  std::int64_t r = length(g.R);
  out += "<p:sp>";
  nvSpPr(out, id, "AuroraGlow");
  out += "<p:spPr>";
  xfrm(out, g.X - r, g.Y - r, 2 * r, 2 * r);
  out += "<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom>";
  // Alpha counts transparency here, the reverse of a shape's GlassAlpha: 30 gives 70000, which is
  // 70 % opaque, and 100 is invisible.
  solidFill(out, color, alpha(100000 - 1000 * std::clamp<std::int64_t>(g.Alpha, 0, 100)));
  out += "<a:effectLst><a:blur rad=\"" + num(r) + "\"/></a:effectLst></p:spPr></p:sp>";
}

// The first usable choice wins: aurora base colour, then a gradient whose first two colours are
// valid, then the plain colour. A gradient with a bad colour among those two falls through to the
// plain colour.
void background(std::string& out, const Slide& s) {
  std::string fill;
  if (s.bgAurora) {
    solidFill(fill, colorOr(s.bgAurora->BaseColor, "0B1120"));
  } else if (s.bgGradient && s.bgGradient->Colors.size() >= 2 && !hex6(s.bgGradient->Colors[0]).empty() &&
             !hex6(s.bgGradient->Colors[1]).empty()) {
    fill += "<a:gradFill>";
    gradientStops(fill, hex6(s.bgGradient->Colors[0]), hex6(s.bgGradient->Colors[1]));
    // Degrees to the format's 60000ths, kept inside one turn.
    fill += "<a:lin ang=\"" + num(((s.bgGradient->Angle % 360) + 360) % 360 * 60000) + "\" scaled=\"1\"/></a:gradFill>";
  } else if (!s.bgColor.empty() && s.bgColor != "#ffffff") {
    // Only the exact text "#ffffff" counts as no background; "FFFFFF" writes an explicit white
    // fill, and so does an invalid colour.
    solidFill(fill, colorOr(s.bgColor, "FFFFFF"));
  }
  // Without a background element the slide shows its master's.
  if (fill.empty()) return;
  out += "<p:bg><p:bgPr>" + fill + "<a:effectLst/></p:bgPr></p:bg>";
}

// A name not listed here gives a fade; slideXml calls this only for a non-empty name, so no name
// means no transition.
std::string transitionXml(std::string_view name) {
  constexpr std::string_view kAttrs = " spd=\"med\" advClick=\"1\"";
  if (name == "morph") return sk::morphTransition(kAttrs);
  std::string_view el = "<p:fade/>";
  if (name == "cut") el = "<p:cut/>";
  else if (name == "wipe") el = "<p:wipe dir=\"l\"/>";
  else if (name == "zoom") el = "<p:zoom/>";
  else if (name == "push") el = "<p:push dir=\"l\"/>";
  else if (name == "cover") el = "<p:cover dir=\"l\"/>";
  return "<p:transition" + std::string(kAttrs) + ">" + std::string(el) + "</p:transition>";
}

std::string slideXml(const Slide& s) {
  std::string out(kDecl);
  out += "<p:sld";
  out += sk::kNsAttrs;
  out += kNsP14;
  out += "><p:cSld>";
  background(out, s);
  // The tree's root and the glows take ids after the slide's own shapes.
  std::int64_t nextId = 101 + static_cast<std::int64_t>(s.shapes.size());
  out += "<p:spTree>";
  // With two shapes, ids 101 and 102 are taken, so the tree gets 103 and the glows follow from
  // 104. A glow skipped for its colour still uses up its id, which only leaves a gap.
  out += sk::spTreeHeader(nextId++);
  // Later elements draw over earlier ones: the glows lie at the back, the titles above them, and
  // the slide's own shapes on top.
  if (s.bgAurora)
    for (const auto& g : s.bgAurora->Glows) auroraGlow(out, g, nextId++);
  titleShapes(out, s);
  for (size_t k = 0; k < s.shapes.size(); ++k) slideShape(out, s.shapes[k], k);
  out += "</p:spTree></p:cSld>";
  if (!s.transition.empty()) out += transitionXml(s.transition);
  return out + "</p:sld>";
}

// The whole note is one run in one paragraph at 14 pt. The tree takes id 2 because the text box
// uses 1.
std::string notesXml(std::string_view notes) {
  std::string out(kDecl);
  out += "<p:notes";
  out += sk::kNsAttrs;
  out += "><p:cSld><p:spTree>";
  out += sk::spTreeHeader(2);
  out += "<p:sp>";
  nvSpPr(out, 1, "Notes");
  out += "<p:spPr>";
  xfrm(out, 914400, 914400, 5486400, 4572000);
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p>" +
         run(notes, 1400, "") + "</a:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>";
  return out;
}

// items must be finished relationship elements; they are inserted unescaped.
std::string rels(const std::string& items) {
  std::string out(kDecl);
  out += "<Relationships xmlns=\"";
  out += sk::kRelsNs;
  out += "\">";
  return out + items + "</Relationships>";
}

}  // namespace

Result<std::string> Presentation::Bytes() const {
  const size_t n = slides.size();
  const bool anyNotes = std::any_of(slides.begin(), slides.end(), [](const Slide& s) { return !s.notes.empty(); });
  // Both names take the slide number from 1 and are relative to "ppt/", so each use adds the
  // prefix it needs: "/ppt/", "ppt/", "../" or none.
  auto slidePart = [](size_t i) { return "slides/slide" + std::to_string(i) + ".xml"; };
  // A notes part carries its slide's number, so the numbers may have gaps: if only slide 3 has
  // notes, the part is notesSlide3.xml.
  auto notesPart = [](size_t i) { return "notesSlides/notesSlide" + std::to_string(i) + ".xml"; };
  // These ids follow the slides': with 3 slides, rId2 to rId4 are slides, rId5 is the master, rId6
  // the theme and rId7 the notes master.
  const std::string masterRel = "rId" + std::to_string(n + 2);
  const std::string themeRel = "rId" + std::to_string(n + 3);
  const std::string notesMasterRel = "rId" + std::to_string(n + 4);

  std::string types(kDecl);
  types += "<Types xmlns=\"";
  types += sk::kTypesNs;
  types += "\">\n";
  // Writes one content type entry without escaping, so it suits only fixed names and numbers.
  // Every part added to the archive below needs a matching entry here, by its extension or its own
  // name.
  auto line = [&](std::string_view head, std::string_view key, std::string_view value, std::string_view type) {
    types += "  <";
    types += head;
    types += " ";
    types += key;
    types += "=\"";
    types += value;
    types += "\" ContentType=\"";
    types += type;
    types += "\"/>\n";
  };
  line("Default", "Extension", "rels", sk::kCtRels);
  line("Default", "Extension", "xml", sk::kCtXml);
  line("Default", "Extension", "png", "image/png");
  line("Override", "PartName", "/ppt/presentation.xml", sk::kCtPresentation);
  line("Override", "PartName", "/docProps/core.xml", sk::kCtCoreProps);
  line("Override", "PartName", "/ppt/slideMasters/slideMaster1.xml", sk::kCtSlideMaster);
  line("Override", "PartName", "/ppt/slideLayouts/slideLayout1.xml", sk::kCtSlideLayout);
  line("Override", "PartName", "/ppt/theme/theme1.xml", sk::kCtTheme);
  for (size_t i = 1; i <= n; ++i) {
    line("Override", "PartName", "/ppt/" + slidePart(i), sk::kCtSlide);
    if (!slides[i - 1].notes.empty()) line("Override", "PartName", "/ppt/" + notesPart(i), sk::kCtNotesSlide);
  }
  // The notes master has a theme part of its own. The same anyNotes test guards its content types,
  // its id in the presentation, its relationship and its parts, and these have to change together.
  if (anyNotes) {
    line("Override", "PartName", "/ppt/notesMasters/notesMaster1.xml", sk::kCtNotesMaster);
    line("Override", "PartName", "/ppt/theme/theme2.xml", sk::kCtTheme);
  }
  types += "</Types>";

  std::string rootRels = rels(sk::relationship("rId1", sk::kRelOfficeDocument, "ppt/presentation.xml") +
                              sk::relationship("rId2", sk::kRelCoreProps, "docProps/core.xml"));

  // Read once, so created and modified are equal. Calls made at different times give different
  // bytes for the same deck.
  std::string now = base::rfc3339Now();
  std::string core(kDecl);
  core += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
          " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
          " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>";
  appendText(core, title);
  core += "</dc:title><dc:creator>";
  appendText(core, author);
  core += "</dc:creator><dc:subject>";
  appendText(core, subject);
  core += "</dc:subject><dcterms:created xsi:type=\"dcterms:W3CDTF\">" + now +
          "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
          "</dcterms:modified></cp:coreProperties>";

  std::string pres(kDecl);
  pres += "<p:presentation";
  pres += sk::kNsAttrs;
  // 2147483648 is the lowest id the format allows for a slide master; slide ids must stay below
  // it.
  pres += "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"" + masterRel + "\"/></p:sldMasterIdLst>";
  if (anyNotes) pres += "<p:notesMasterIdLst><p:notesMasterId r:id=\"" + notesMasterRel + "\"/></p:notesMasterIdLst>";
  pres += "<p:sldIdLst>";
  // The order of this list is the order of the show. Slide ids start at 256, the format's minimum,
  // so the first slide gets id 256 and rId2.
  for (size_t i = 0; i < n; ++i)
    pres += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(i + 2) + "\"/>";
  // 12192000 x 6858000 EMU is 13.333 x 7.5 inches, or 16:9. The title boxes are placed for this
  // size, so changing it means moving them.
  pres += "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\" type=\"screen16x9\"/>"
          "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";

  std::string presRelItems;
  // i counts from 1 here, so i + 1 gives the same ids as i + 2 in the slide list above.
  for (size_t i = 1; i <= n; ++i) presRelItems += sk::relationship("rId" + std::to_string(i + 1), sk::kRelSlide, slidePart(i));
  presRelItems += sk::relationship(masterRel, sk::kRelSlideMaster, "slideMasters/slideMaster1.xml");
  presRelItems += sk::relationship(themeRel, sk::kRelTheme, "theme/theme1.xml");
  if (anyNotes) presRelItems += sk::relationship(notesMasterRel, sk::kRelNotesMaster, "notesMasters/notesMaster1.xml");

  zip::Writer z;
  Status st;
  // After the first failure the remaining calls do nothing, so st keeps the first error and one
  // check at the end is enough.
  auto add = [&](std::string_view name, std::string data) {
    if (st) st = z.addOwned(name, std::move(data));
  };
  add("[Content_Types].xml", std::move(types));
  add("_rels/.rels", std::move(rootRels));
  add("docProps/core.xml", std::move(core));
  add("ppt/presentation.xml", std::move(pres));
  add("ppt/_rels/presentation.xml.rels", rels(presRelItems));
  for (size_t i = 1; i <= n; ++i) {
    const Slide& s = slides[i - 1];
    std::string slideRels = sk::relationship("rId1", sk::kRelSlideLayout, "../slideLayouts/slideLayout1.xml");
    // Slide and notes point at each other: rId2 here leads to the notes part, and rId2 in the
    // notes' relationships leads back to the slide.
    if (!s.notes.empty()) slideRels += sk::relationship("rId2", sk::kRelNotesSlide, "../" + notesPart(i));
    add("ppt/" + slidePart(i), slideXml(s));
    add("ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels", rels(slideRels));
    // A slide without notes gets no notes parts, matching the content types, which list none for
    // it.
    if (s.notes.empty()) continue;
    add("ppt/" + notesPart(i), notesXml(s.notes));
    add("ppt/notesSlides/_rels/notesSlide" + std::to_string(i) + ".xml.rels",
        rels(sk::relationship("rId1", sk::kRelNotesMaster, "../notesMasters/notesMaster1.xml") +
             sk::relationship("rId2", sk::kRelSlide, "../" + slidePart(i))));
  }
  add("ppt/slideMasters/slideMaster1.xml", sk::masterXml(""));
  add("ppt/slideMasters/_rels/slideMaster1.xml.rels", sk::masterRelsXml());
  add("ppt/slideLayouts/slideLayout1.xml", sk::layoutXml());
  add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", sk::layoutRelsXml());
  add("ppt/theme/theme1.xml", sk::themeXml());
  if (anyNotes) {
    add("ppt/notesMasters/notesMaster1.xml", sk::notesMasterXml());
    add("ppt/notesMasters/_rels/notesMaster1.xml.rels", sk::notesMasterRelsXml("theme2.xml"));
    // Same content as theme1.xml, under the name that the notes master's relationships refer to.
    add("ppt/theme/theme2.xml", sk::themeXml());
  }
  // Checked before finishing, so a failed add returns its error and not an archive with parts left
  // out.
  if (!st) return makeError(st.error());
  return z.finish();
}

}  // namespace quillmere::builders::pptbuilder
