/*
 * Turns a SmartArt diagram into plain shapes that fit its graphic frame. parseSmartArt follows the
 * frame's relationship to the data part, which yields the texts and perhaps the id of a ready-made
 * drawing. findDrawing picks the drawing, and DrawingReader collects its shapes in their own
 * coordinates for parseDiagramDrawing to scale and centre. When no drawing gives any shapes, the
 * texts are stacked as simple boxes instead.
 */
#include "parser/pptx/smartart.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/ascii.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {
namespace {

// Past this a drawing's number is no position any file means; held here so
// the sums below stay inside 64 bits.
constexpr int64_t kMaxCoordinate = 1'000'000'000'000'000LL;

// An optional sign and decimal digits only; anything else 0.
int64_t atoiSafe(std::string_view s) {
  bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char c : s) {
    // One foreign character voids the whole number: "12a" gives 0, not 12.
    if (c < '0' || c > '9') return 0;
    // Capped at each digit, so v * 10 never starts from more than the limit and cannot overflow,
    // however long the text.
    v = std::min(kMaxCoordinate, v * 10 + (c - '0'));
  }
  return negative ? -v : v;
}

// The last attribute of that local name wins.
int64_t dgmAttrInt(const xml::Token& tok, std::string_view local) {
  std::string_view value;
  // Names are compared without their prefix. A missing attribute leaves the value empty, which
  // reads as 0.
  for (const auto& a : tok.attrs)
    if (a.local == local) value = a.value;
  return atoiSafe(value);
}

// The integer part, held inside 64 bits.
int64_t truncated(double v) {
  // NaN is the one value unequal to itself. It has to be caught before the cast, whose result
  // would be undefined; the clamp does the same for numbers too large for 64 bits.
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

// A shape as the drawing states it, before scaling. curPara and curRun are the ones under
// construction; paras holds those finished.
struct RawSp {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string geom, fill, lnColor;
  int64_t lnWpt = 0;
  std::vector<ParaDef> paras;
  std::optional<ParaDef> curPara;
  std::optional<RunDef> curRun;
  // Zero is a valid position, so these record that the elements were present. closeShape keeps a
  // shape only if both were.
  bool sawExt = false, sawOff = false;
};

// Reads the shapes of a drawing part with one shape open at a time. Tags outside a shape are
// ignored, and a colour is assigned when its fill ends, by the flags standing then.
class DrawingReader {
 public:
  DrawingReader(std::string_view xml, const ThemeScheme& scheme) : tz_(xml), scheme_(scheme) {}

  std::vector<RawSp> read() {
    while (tz_.next(tok_)) {
      if (tok_.kind == xml::TokenKind::StartElement) start();
      else if (tok_.kind == xml::TokenKind::EndElement) end();
    }
    closeShape();  // one the part breaks off in, as at its end tag
    return std::move(kept_);
  }

 private:
  void start() {
    const std::string_view name = tok_.local;
    if (name == "sp") {
      // Finishes a shape still open, which also clears the flags before the new one starts.
      closeShape();
      sp_ = RawSp{};
      return;
    }
    if (!sp_) return;
    RawSp& s = *sp_;
    if (name == "off") {
      s.x = dgmAttrInt(tok_, "x"), s.y = dgmAttrInt(tok_, "y"), s.sawOff = true;
    } else if (name == "ext") {
      // An extension-list entry (a:ext uri="...") is no size.
      if (tok_.hasAttr("uri")) return;
      s.cx = dgmAttrInt(tok_, "cx"), s.cy = dgmAttrInt(tok_, "cy"), s.sawExt = true;
    } else if (name == "prstGeom") {
      s.geom = tok_.attr("prst");
    } else if (name == "ln") {
      // Whole points: 25400 becomes 2 and 19050 becomes 1.
      s.lnWpt = dgmAttrInt(tok_, "w") / 12700;
      inLine_ = true;
    } else if (name == "txBody") {
      inTxBody_ = true;
    } else if (name == "p" && inTxBody_) {
      closePara();
      s.curPara = ParaDef{};
      inPara_ = true;
    } else if (name == "r" && inPara_) {
      s.curRun = RunDef{};
      inRun_ = true;
    } else if (name == "t" && inRun_ && s.curRun) {
      s.curRun->text += tz_.readCharData(tok_);
    } else if (name == "rPr" && inRun_ && s.curRun) {
      // Sizes are in hundredths of a point and the division drops the rest, so 1050 gives 10.
      s.curRun->sizePt = dgmAttrInt(tok_, "sz") / 100;
      s.curRun->bold = tok_.attr("b") == "1";
    } else if (name == "solidFill") {
      // Forgets the previous fill's colour, so that a fill without a readable colour does not
      // repeat it.
      srgb_.reset(), scheme_name_.reset();
      inSolidFill_ = true;
    } else if (inSolidFill_ && name == "srgbClr") {
      srgb_ = std::string(tok_.attr("val"));
    } else if (inSolidFill_ && name == "schemeClr") {
      scheme_name_ = std::string(tok_.attr("val"));
    }
  }

  void end() {
    const std::string_view name = tok_.local;
    if (name == "sp") {
      closeShape();
      return;
    }
    if (!sp_) return;
    RawSp& s = *sp_;
    if (name == "ln") inLine_ = false;
    else if (name == "txBody") inTxBody_ = false;
    else if (name == "p" && inPara_) {
      closePara();
      inPara_ = false;
    } else if (name == "r" && inRun_) {
      // Runs without text are dropped. One that has text but no colour becomes white.
      if (s.curRun && s.curPara && !s.curRun->text.empty()) {
        if (s.curRun->color.empty()) s.curRun->color = "#FFFFFF";
        s.curPara->runs.push_back(std::move(*s.curRun));
      }
      s.curRun.reset();
      inRun_ = false;
    } else if (name == "solidFill" && inSolidFill_) {
      inSolidFill_ = false;
      std::string colour = fillColour();
      if (colour.empty()) return;
      // The innermost place is tested first, because a run also lies inside the text body. For
      // line and shape fill the last colour read wins, for a run the first.
      if (inRun_) {
        if (s.curRun && s.curRun->color.empty()) s.curRun->color = colour;
      } else if (inTxBody_) {
        // other text colours (list styles, paragraph ends) are not the shape's
      } else if (inLine_) {
        s.lnColor = colour;
      } else {
        s.fill = colour;
      }
    }
  }

  std::string fillColour() const {
    // A literal colour comes before a scheme name. If the scheme has no entry or an empty one,
    // just the basic light and dark names have a fallback; other names give "", and the caller
    // then changes nothing.
    if (srgb_) return hashColor(*srgb_);
    if (!scheme_name_) return {};
    if (auto it = scheme_.find(*scheme_name_); it != scheme_.end() && !it->second.empty()) return hashColor(it->second);
    if (*scheme_name_ == "lt1" || *scheme_name_ == "bg1") return "#FFFFFF";
    if (*scheme_name_ == "dk1" || *scheme_name_ == "tx1") return "#000000";
    return {};
  }

  void closePara() {
    if (!sp_ || !sp_->curPara) return;
    // Paragraphs without runs are dropped, so a stored paragraph has at least one.
    if (!sp_->curPara->runs.empty()) sp_->paras.push_back(std::move(*sp_->curPara));
    sp_->curPara.reset();
  }

  void closeShape() {
    if (!sp_) return;
    closePara();
    if (sp_->sawOff && sp_->sawExt) kept_.push_back(std::move(*sp_));
    sp_.reset();
    // A shape can end with its inner elements still open when the part breaks off or a new shape
    // starts. Stale flags would send the next shape's fill to the wrong place.
    inTxBody_ = inPara_ = inRun_ = inLine_ = inSolidFill_ = false;
  }

  xml::Tokenizer tz_;
  xml::Token tok_;
  const ThemeScheme& scheme_;
  std::optional<RawSp> sp_;
  std::vector<RawSp> kept_;
  bool inTxBody_ = false, inPara_ = false, inRun_ = false, inLine_ = false, inSolidFill_ = false;
  std::optional<std::string> srgb_, scheme_name_;
};

std::string paragraphText(const ParaDef& p) {
  std::string t;
  for (const auto& r : p.runs) t += r.text;
  return t;
}

// One box per text, the frame's height shared out among them.
std::vector<ShapeDef> stackedBoxes(const std::vector<std::string>& texts, FrameBox frame) {
  std::vector<ShapeDef> out;
  if (texts.empty()) return out;
  // Rounded down: a height of 1000 for three texts gives boxes of 333 at offsets 0, 333 and 666.
  // In a very low frame each box still gets a height of 1.
  int64_t h = frame.cy / static_cast<int64_t>(texts.size());
  if (h <= 0) h = 1;
  ShapeDef box;
  box.kind = "rect", box.fill = "#A5B592", box.color = "#FFFFFF", box.vanchor = "ctr";
  box.align.push_back('c');  // centred
  box.x = frame.x, box.cx = frame.cx, box.cy = h;
  for (size_t i = 0; i < texts.size(); ++i) {
    ShapeDef s = box;
    // Added up in floating point and cut back by truncated, so extreme frame positions cannot
    // overflow.
    s.y = truncated(static_cast<double>(frame.y) + static_cast<double>(h) * static_cast<double>(i));
    s.text = texts[i];
    out.push_back(std::move(s));
  }
  return out;
}

std::string_view fileOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? part : part.substr(slash + 1);
}

// The digits after "data" in a data part's file name (ppt/diagrams/data2.xml
// gives "2"); "" when the name is not of that form.
std::string dataNumber(std::string_view part) {
  std::string_view file = fileOf(part);
  if (!base::startsWith(file, "data") || !base::endsWith(file, ".xml")) return {};
  // The 8 is "data" plus ".xml", four characters each. The tests above guarantee that length, so
  // the subtraction cannot wrap; "data.xml" leaves no digits and gives "".
  std::string_view digits = file.substr(4, file.size() - 8);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return std::string(digits);
}

// A drawing part among the slide's relationships: "diagrams/drawing" in its
// name, ending in ".xml".
bool isDrawingPart(std::string_view name) {
  return name.find("diagrams/drawing") != std::string_view::npos && base::endsWith(name, ".xml");
}

// The frame's own drawing: the one its data part names; else the slide's
// drawing numbered like the data part; else the slide's first drawing.
std::string findDrawing(Package& pkg, const RelTable* rels, const std::string& slidePart, const std::string& dataPart,
                        const DiagramData& data) {
  if (!rels) return {};
  if (!data.drawingRelId.empty())
    if (const std::string* target = rels->target(data.drawingRelId))
      if (std::string name = slideTargetPart(slidePart, *target); !name.empty() && pkg.has(name)) return name;
  std::vector<std::string> drawings;
  for (const auto& rel : rels->list)
    if (std::string name = rel.target.empty() ? std::string() : slideTargetPart(slidePart, rel.target); isDrawingPart(name))
      drawings.push_back(std::move(name));
  if (std::string n = dataNumber(dataPart); !n.empty())
    for (const auto& name : drawings)
      if (fileOf(name) == "drawing" + n + ".xml" && pkg.has(name)) return name;
  // Presence in the package is not tested for this last choice; parseSmartArt does that before
  // reading.
  return drawings.empty() ? std::string() : drawings.front();
}

}  // namespace

DiagramData parseDiagramData(std::string_view dataXml) {
  DiagramData data;
  xml::Tokenizer tz(dataXml);
  xml::Token tok;
  std::optional<std::string> text;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::StartElement) {
      // A point collects its own text: several t elements are joined without a separator, and text
      // outside a point is ignored.
      if (tok.local == "pt") text = std::string();
      else if (tok.local == "t" && text) *text += tz.readCharData(tok);
      else if (tok.local == "dataModelExt" && data.drawingRelId.empty()) data.drawingRelId = tok.attr("relId");
    } else if (tok.kind == xml::TokenKind::EndElement && tok.local == "pt" && text) {
      std::string_view trimmed = base::trimAscii(*text);
      // Points with nothing but white space give no entry, so stackedBoxes makes no empty boxes
      // for them.
      if (!trimmed.empty()) data.texts.emplace_back(trimmed);
      text.reset();
    }
  }
  return data;
}

std::vector<ShapeDef> parseDiagramDrawing(std::string_view drawingXml, const ThemeScheme& scheme, FrameBox frame) {
  std::vector<RawSp> raw = DrawingReader(drawingXml, scheme).read();
  std::vector<ShapeDef> out;
  if (raw.empty()) return out;
  // The bounding box of the shapes decides the scale, so the drawing's own margins do not count.
  int64_t minX = raw[0].x, minY = raw[0].y, maxX = 0, maxY = 0;
  for (const auto& s : raw) {
    minX = std::min(minX, s.x), minY = std::min(minY, s.y);
    maxX = std::max(maxX, s.x + s.cx), maxY = std::max(maxY, s.y + s.cy);
  }
  const int64_t w = maxX - minX, h = maxY - minY;
  // Without an extent there is no scale. The empty result makes parseSmartArt fall back to stacked
  // boxes.
  if (w <= 0 || h <= 0) return out;
  // The smaller ratio keeps the proportions and fits both ways. A 200 by 200 drawing in a 1000 by
  // 500 frame gets min(5, 2.5) = 2.5 and becomes 500 by 500; dx then adds (1000 - 500) / 2 = 250
  // to centre it.
  const double scale = std::min(static_cast<double>(frame.cx) / static_cast<double>(w),
                                static_cast<double>(frame.cy) / static_cast<double>(h));
  const double dx = static_cast<double>(frame.x) + static_cast<double>(truncated(static_cast<double>(frame.cx) - w * scale) / 2);
  const double dy = static_cast<double>(frame.y) + static_cast<double>(truncated(static_cast<double>(frame.cy) - h * scale) / 2);
  for (auto& r : raw) {
    ShapeDef s;
    s.kind = "rect";
    s.vanchor = "ctr";
    s.x = truncated(static_cast<double>(truncated(static_cast<double>(r.x - minX) * scale)) + dx);
    s.y = truncated(static_cast<double>(truncated(static_cast<double>(r.y - minY) * scale)) + dy);
    // At least 1, so that a flat line or a tiny shape does not lose its size in the scaling.
    s.cx = std::max<int64_t>(1, truncated(static_cast<double>(r.cx) * scale));
    s.cy = std::max<int64_t>(1, truncated(static_cast<double>(r.cy) * scale));
    s.fill = std::move(r.fill);
    s.geom = std::move(r.geom);
    s.lineColor = std::move(r.lnColor);
    s.lineWpt = r.lnWpt;
    for (size_t i = 0; i < r.paras.size(); ++i) {
      if (i > 0) s.text += '\n';
      s.text += paragraphText(r.paras[i]);
    }
    // The first run of the first paragraph styles the whole shape; the runs keep their own styles
    // in paras.
    if (!r.paras.empty() && !r.paras[0].runs.empty()) {
      const RunDef& first = r.paras[0].runs[0];
      s.color = first.color, s.sizePt = first.sizePt, s.bold = first.bold;
    }
    // Moved last, because the text and the style above are still read from it.
    s.paras = std::move(r.paras);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<ShapeDef> parseSmartArt(Package& pkg, const RelTable* rels, const std::string& slidePart,
                                    std::string_view dataRelId, const ThemeScheme& scheme, FrameBox frame) {
  std::string dataPart;
  if (rels && !dataRelId.empty())
    if (const std::string* target = rels->target(dataRelId)) dataPart = slideTargetPart(slidePart, *target);
  // Stays empty when the data part is missing. A drawing can still be found through the slide's
  // relationships, and without one the result is an empty list.
  DiagramData data;
  if (!dataPart.empty() && pkg.has(dataPart))
    if (auto xml = pkg.take(dataPart)) data = parseDiagramData(*xml);

  if (std::string drawing = findDrawing(pkg, rels, slidePart, dataPart, data); !drawing.empty() && pkg.has(drawing))
    if (auto xml = pkg.take(drawing))
      if (auto shapes = parseDiagramDrawing(*xml, scheme, frame); !shapes.empty()) return shapes;
  return stackedBoxes(data.texts, frame);
}

}  // namespace quillmere::parser::pptx
