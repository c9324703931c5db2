// The shape tree of a slide or the master: groups, pictures, preset shapes
// with fill, outline and effects, and their text.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

#include "base/ascii.h"
#include "renderer/pptx/writer.h"
#include "xml/writer.h"

namespace quillmere::renderer::pptx {

namespace {

// Format limits: run sizes 1..4000 pt, outlines up to 1584 pt.
constexpr int64_t kMinRunSz = 100, kMaxRunSz = 400000;
// In EMU, 12700 to the point: 1584 * 12700 = 20116800.
constexpr int64_t kMaxLineW = 20116800;

std::string num(int64_t v) { return std::to_string(v); }

// Rounded half away from zero, inside [lo, hi] (values from a request can be anything).
int64_t roundIn(double v, int64_t lo, int64_t hi) {
  // The negated comparisons also catch NaN, which fails both and so comes out as lo. Values
  // outside the range return before llround, whose result is unspecified for what an int64_t
  // cannot hold.
  if (!(v > static_cast<double>(lo))) return lo;
  if (!(v < static_cast<double>(hi))) return hi;
  return std::clamp<int64_t>(std::llround(v), lo, hi);
}

// Adds and sticks at the nearest limit instead of wrapping. Overflow needs two operands of the
// same sign, so the sign of b alone tells which limit was passed.
int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}


std::string xfrmXML(const shapeWrite& s) {
  std::string out = "<a:xfrm";
  // Rotation is in 60000ths of a degree, so 45 becomes 2700000. The attribute is a 32-bit number,
  // hence the clamp; an unrotated shape gets no attribute.
  if (s.rotation != 0) out += " rot=\"" + num(roundIn(s.rotation * 60000, INT32_MIN, INT32_MAX)) + "\"";
  out += "><a:off x=\"" + num(s.x) + "\" y=\"" + num(s.y) + "\"/><a:ext cx=\"" + num(s.cx) + "\" cy=\"" +
         num(s.cy) + "\"/></a:xfrm>";
  return out;
}

// The colour goes in unescaped, so callers pass a non-empty result of normColor or a literal of
// six hex digits.
std::string solid(std::string_view colour) {
  return "<a:solidFill><a:srgbClr val=\"" + std::string(colour) + "\"/></a:solidFill>";
}

// The resolved look of one run. sizePt is in whole points, colour must be six hex digits by the
// time runXML sees it, and an empty font leaves the typeface to the theme.
struct RunStyle {
  int64_t sizePt;
  std::string colour;
  bool bold, italic, underline;
  std::string font;  // already normalised
};

void runXML(std::string& out, std::string_view text, const RunStyle& st, const std::string& linkId) {
  // The first clamp comes before the multiplication so that a huge size cannot overflow; the
  // second applies the limits in hundredths of a point. Size 12 gives 1200, 0 is raised to 100,
  // and 5000000 ends at 400000.
  int64_t sz = std::clamp<int64_t>(st.sizePt, 0, kMaxRunSz) * 100;
  sz = std::clamp<int64_t>(sz, kMinRunSz, kMaxRunSz);
  out += "<a:r><a:rPr lang=\"en-US\" sz=\"" + num(sz) + "\"";
  if (st.bold) out += " b=\"1\"";
  if (st.italic) out += " i=\"1\"";
  if (st.underline) out += " u=\"sng\"";
  // Fill, typeface and link must stay in this order, because the schema of run properties is a
  // sequence.
  out += ">" + solid(st.colour);
  if (!st.font.empty()) {
    out += "<a:latin typeface=\"";
    xml::appendAttr(out, st.font);
    out += "\"/>";
  }
  if (!linkId.empty()) out += "<a:hlinkClick r:id=\"" + linkId + "\"/>";
  out += "</a:rPr><a:t>";
  xml::appendText(out, text);
  out += "</a:t></a:r>";
}

// Writes a picture stretched over its whole frame. relId has to be declared in the relationships
// of the part that holds the shape, or the reference dangles.
void pictureXML(std::string& out, const shapeWrite& s, const std::string& relId, int64_t id) {
  out += "<p:pic><p:nvPicPr><p:cNvPr id=\"" + num(id) +
         "\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + relId +
         "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrmXML(s) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// Writes a preset shape with its text body. The children of the shape properties follow the
// schema's order: frame, geometry, fill, outline, effects. pos is the zero-based place in the list
// and serves the visible name, so the first shape is "Shape 1".
void presetXML(std::string& out, const shapeWrite& s, const HyperlinkMap& links, int64_t id, size_t pos) {
  out += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + num(id) + "\" name=\"Shape " + num(static_cast<int64_t>(pos) + 1) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrmXML(s) + "<a:prstGeom prst=\"" + prstGeom(s.type) +
         "\"><a:avLst/></a:prstGeom>";
  // A gradient with two usable colours wins over the plain fill, and a shape with neither is
  // written as unfilled. The angle 5400000 is 90 degrees, so the first colour is at the top.
  if (auto g = parseGradientColors(s.gradient)) {
    out += "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"" + g->first +
           "\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"" + g->second +
           "\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"1\"/></a:gradFill>";
  } else if (auto f = normColor(s.fill); !f.empty()) {
    out += solid(f);
  } else {
    out += "<a:noFill/>";
  }
  if (auto lc = normColor(s.lineColor); !lc.empty()) {
    // Points to EMU: 1.5 pt gives 19050. A zero, negative or NaN width comes out of roundIn as 0
    // and is replaced by 12700, one point, so that a shape with an outline colour still shows its
    // outline.
    int64_t w = roundIn(s.lineWpt * 12700, 0, kMaxLineW);
    if (w <= 0) w = 12700;
    out += "<a:ln w=\"" + num(w) + "\">" + solid(lc) + "</a:ln>";
  } else {
    out += "<a:ln><a:noFill/></a:ln>";
  }
  out += effectLstXML(s.shadow, s.glow, s.glowColor);
  out += "</p:spPr><p:txBody><a:bodyPr anchor=\"";
  // Anything other than "t" or "b", the empty string included, centres the text vertically.
  out += s.vanchor == "t" ? "t" : s.vanchor == "b" ? "b" : "ctr";
  out += "\"/><a:lstStyle/>";

  // Shape-wide text style, used directly for plain text and as the fallback for runs. A size of 0
  // or less becomes 18 pt.
  RunStyle base{s.sizePt > 0 ? s.sizePt : 18, normColor(s.color), s.bold, s.italic, s.underline, {}};
  if (base.colour.empty()) base.colour = "1F2937";
  std::string linkId;
  // The key is trimmed exactly as pptxWriter::assemble trims it when it fills the map; a different
  // trim would lose the link. The id found is put on each run of the shape.
  if (auto it = links.find(std::string(base::trimAscii(s.link))); it != links.end()) linkId = it->second;

  // Structured paragraphs take precedence over s.text. Their runs fall back to the shape for size
  // and colour, but bold, italic and underline come from the run itself.
  if (!s.paras.empty()) {
    for (const auto& p : s.paras) {
      out += "<a:p>" + paraPrXML(p.align, s.bullet, s.numbered, s.indent, s.lineHeight);
      for (const auto& r : p.runs) {
        // Empty runs are dropped while their paragraph is still written, so a blank line keeps its
        // place.
        if (r.text.empty()) continue;
        RunStyle st{r.sizePt > 0 ? r.sizePt : base.sizePt, normColor(r.color), r.bold, r.italic, r.underline,
                    normFont(r.font)};
        if (st.colour.empty()) st.colour = base.colour;
        runXML(out, r.text, st, linkId);
      }
      out += "</a:p>";
    }
  } else {
    // One paragraph per typed line.
    std::string_view rest = s.text;
    // The body runs at least once, so an empty text still yields the one paragraph a text body
    // must have. "a\n\nb" gives three paragraphs, the middle one without a run.
    while (true) {
      size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      out += "<a:p>" + paraPrXML(s.align, s.bullet, s.numbered, s.indent, s.lineHeight);
      if (!line.empty()) runXML(out, line, base, linkId);
      out += "</a:p>";
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }
  out += "</p:txBody></p:sp>";
}

void shapeXML(std::string& out, const std::vector<shapeWrite>& shapes, size_t i, const PictureMap& pictures,
              const HyperlinkMap& links, int64_t firstId) {
  const auto& s = shapes[i];
  // The id depends on the index in the full list, not on grouping, so a skipped picture leaves a
  // gap instead of shifting the ids after it.
  int64_t id = firstId + static_cast<int64_t>(i);
  if (s.isPicture()) {
    // The map is keyed by the media name that pptxWriter::build stored in img. A picture with no
    // entry is left out, since there is no relationship for it to point to.
    auto it = pictures.find(s.img);
    if (it != pictures.end()) pictureXML(out, s, it->second, id);
    return;
  }
  presetXML(out, s, links, id, i);
}

}  // namespace

// Writes the shapes in list order, which is also their stacking order. Only neighbours with the
// same groupId share a group: ids A, A, B, A give three groups, because joining the last A to the
// first two would change what lies on top.
std::string shapesXML(const std::vector<shapeWrite>& shapes, const PictureMap& pictures, const HyperlinkMap& links,
                      int64_t firstId) {
  std::string out;
  const int64_t n = static_cast<int64_t>(shapes.size());
  for (size_t i = 0; i < shapes.size();) {
    if (shapes[i].groupId.empty()) {
      shapeXML(out, shapes, i, pictures, links, firstId);
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < shapes.size() && shapes[end].groupId == shapes[i].groupId) ++end;
    // The extreme starting values let the first member set all four edges. The box is taken from
    // the unrotated frames.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (size_t k = i; k < end; ++k) {
      left = std::min(left, shapes[k].x);
      top = std::min(top, shapes[k].y);
      // Coordinates come from the request and can be large enough to overflow, hence the
      // saturating sums.
      right = std::max(right, addSat(shapes[k].x, shapes[k].cx));
      bottom = std::max(bottom, addSat(shapes[k].y, shapes[k].cy));
    }
    // The child offset and extent repeat the group's own, so the mapping is one to one and members
    // keep their slide coordinates. Members at x 100 wide 50 and x 200 wide 100 give left 100,
    // right 300 and an extent of 200.
    std::string off = "x=\"" + num(left) + "\" y=\"" + num(top) + "\"";
    std::string ext = "cx=\"" + num(addSat(right, -left)) + "\" cy=\"" + num(addSat(bottom, -top)) + "\"";
    // Group ids must not meet shape ids. With firstId 10, as slides use, n shapes end at id 9 + n,
    // below the first group id 1000 + n; adding the group's start index keeps groups distinct from
    // each other.
    out += "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"" + num(1000 + n + static_cast<int64_t>(i)) +
           "\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off " + off +
           "/><a:ext " + ext + "/><a:chOff " + off + "/><a:chExt " + ext + "/></a:xfrm></p:grpSpPr>";
    for (size_t k = i; k < end; ++k) shapeXML(out, shapes, k, pictures, links, firstId);
    out += "</p:grpSp>";
    i = end;
  }
  return out;
}

std::string prstGeom(std::string_view uiName) {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"rounded", "roundRect"},
      {"roundrect", "roundRect"},
      {"circle", "ellipse"},
      {"ellipse", "ellipse"},
      {"triangle", "triangle"},
      {"diamond", "diamond"},
      {"arrow", "rightArrow"},
      {"rightarrow", "rightArrow"},
      {"leftarrow", "leftArrow"},
      {"uparrow", "upArrow"},
      {"downarrow", "downArrow"},
      {"leftrightarrow", "leftRightArrow"},
      {"updownarrow", "upDownArrow"},
      {"bentarrow", "bentArrow"},
      {"star", "star5"},
      {"star5", "star5"},
      {"hexagon", "hexagon"},
      {"pentagon", "pentagon"},
      {"heart", "heart"},
      {"cloud", "cloud"},
      {"callout", "wedgeRectCallout"},
      {"wedgerectcallout", "wedgeRectCallout"},
      {"parallelogram", "parallelogram"},
      {"trapezoid", "trapezoid"},
      {"can", "can"},
      {"cylinder", "can"},
      {"chevron", "chevron"},
      {"lightning", "lightningBolt"},
      {"lightningbolt", "lightningBolt"},
      {"flowdoc", "flowChartDocument"},
      {"flowdocument", "flowChartDocument"},
      {"flowmanualinput", "flowChartManualInput"},
      {"flowdelay", "flowChartDelay"},
      {"flowmerge", "flowChartMerge"},
      {"flowoffpage", "flowChartOffpageConnector"},
      {"flowoffpageconnector", "flowChartOffpageConnector"},
  };
  // Keys in the table have to be lower case because the name is lowered before the lookup. A name
  // that is not listed, the empty one included, becomes a plain rectangle.
  auto it = table.find(base::toLowerAscii(uiName));
  return it == table.end() ? "rect" : it->second;
}

// Returns six upper-case hex digits, or an empty string for what is not a colour. Three digits are
// doubled one by one: "#abc" becomes "AABBCC", while "abcd" fails the length test. Callers rely on
// this form to embed the result unescaped and to compare it with "FFFFFF".
std::string normColor(std::string_view text) {
  std::string_view t = base::trimAscii(text);
  if (!t.empty() && t.front() == '#') t.remove_prefix(1);
  if (t.size() != 3 && t.size() != 6) return {};
  if (!std::all_of(t.begin(), t.end(), base::isHexDigit)) return {};
  std::string out;
  for (char c : t) {
    char u = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    out.push_back(u);
    if (t.size() == 3) out.push_back(u);
  }
  return out;
}

// Strips surrounding quotes, so a quoted Georgia becomes the bare name. Generic families and the
// theme's own references return empty, which makes runXML omit the typeface and leave the choice
// to the theme.
std::string normFont(std::string_view text) {
  std::string_view t = base::trimAscii(text);
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!t.empty() && quote(t.front())) t.remove_prefix(1);
  while (!t.empty() && quote(t.back())) t.remove_suffix(1);
  std::string lower = base::toLowerAscii(t);
  if (lower.empty() || lower == "serif" || lower == "sans-serif" || lower == "+mj-lt" || lower == "+mn-lt") return {};
  return std::string(t);
}

std::string xmlEsc(std::string_view text) { return xml::escapeText(text); }

// Returns the first two usable colours of a comma-separated list, skipping parts that are none:
// "x, #fff, 000" gives FFFFFF and 000000. Fewer than two means no gradient, and presetXML then
// tries the plain fill.
std::optional<std::pair<std::string, std::string>> parseGradientColors(std::string_view text) {
  std::vector<std::string> colours;
  size_t start = 0;
  // After a trailing comma start equals text.size(), where substr still returns an empty part
  // instead of throwing.
  while (colours.size() < 2 && start <= text.size()) {
    size_t comma = text.find(',', start);
    auto c = normColor(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!c.empty()) colours.push_back(std::move(c));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (colours.size() < 2) return std::nullopt;
  return std::make_pair(colours[0], colours[1]);
}

// Returns nothing when neither effect is wanted. Glow is written before shadow because the schema
// fixes that order; an unusable glow colour falls back to a default.
std::string effectLstXML(bool shadow, bool glow, std::string_view glowColor) {
  if (!shadow && !glow) return {};
  std::string out = "<a:effectLst>";
  if (glow) {
    std::string c = normColor(glowColor);
    out += "<a:glow rad=\"76200\"><a:srgbClr val=\"" + (c.empty() ? std::string("6366F1") : c) + "\"/></a:glow>";
  }
  if (shadow)
    out += "<a:outerShdw blurRad=\"50800\" dist=\"38100\" dir=\"5400000\" rotWithShape=\"0\"><a:srgbClr "
           "val=\"000000\"><a:alpha val=\"40000\"/></a:srgbClr></a:outerShdw>";
  return out + "</a:effectLst>";
}

// Builds a background gradient from stops given in percent, so 50 becomes 50000. Stops without a
// usable colour are dropped, and with fewer than two left the result is empty, which slideXML
// takes as no gradient.
std::string gradientFillXML(const gradientWrite& g) {
  std::vector<std::pair<int64_t, std::string>> stops;
  for (const auto& st : g.stops)
    if (auto c = normColor(st.color); !c.empty()) stops.emplace_back(roundIn(st.pos * 1000, 0, 100000), std::move(c));
  if (stops.size() < 2) return {};
  // A stable sort keeps stops at the same position in the order given, which decides the sides of
  // a hard colour edge.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = "<a:gradFill rotWithShape=\"1\"><a:gsLst>";
  for (const auto& [pos, colour] : stops)
    out += "<a:gs pos=\"" + num(pos) + "\"><a:srgbClr val=\"" + colour + "\"/></a:gs>";
  // Degrees to the format's 60000ths, inside one turn.
  double turn = std::isfinite(g.angle) ? std::fmod(g.angle, 360.0) : 0;
  // fmod keeps the sign of its operand, so -90 stays -90 and becomes 270 here, written as
  // 16200000. The upper limit below is one short of a full turn, which the format excludes.
  if (turn < 0) turn += 360;
  return out + "</a:gsLst><a:lin ang=\"" + num(roundIn(turn * 60000, 0, 21599999)) + "\" scaled=\"0\"/></a:gradFill>";
}

std::string paraPrXML(std::string_view align, bool bullet, bool numbered, int64_t indent, double lineHeight) {
  // Both list kinds share one margin: level 0 gives 285750, level 2 gives 857250. The negative
  // first-line indent hangs the marker one step to the left of the text.
  bool list = bullet || numbered;
  std::string out = "<a:pPr";
  // Levels past 178 would put the margin beyond the largest the format allows.
  if (list) out += " marL=\"" + num((std::clamp<int64_t>(indent, 0, 178) + 1) * 285750) + "\" indent=\"-285750\"";
  if (align == "l" || align == "c" || align == "r") out += std::string(" algn=\"") + (align == "c" ? "ctr" : align == "r" ? "r" : "l") + "\"";
  // A line height of 1, zero, a negative number or NaN writes no spacing, leaving the inherited
  // one.
  bool spacing = lineHeight > 0 && lineHeight != 1;
  if (!spacing && !list) return out + "/>";
  out += ">";
  // Spacing is in thousandths of a percent, so 1.5 becomes 150000. It has to precede the bullet
  // elements.
  if (spacing) out += "<a:lnSpc><a:spcPct val=\"" + num(roundIn(lineHeight * 100000, 0, INT32_MAX)) + "\"/></a:lnSpc>";
  if (list) {
    out += "<a:buFont typeface=\"Arial\"/>";
    // Numbering wins when both flags are set.
    out += numbered ? "<a:buAutoNum type=\"arabicPeriod\"/>" : "<a:buChar char=\"\u2022\"/>";
  }
  return out + "</a:pPr>";
}

}  // namespace quillmere::renderer::pptx
