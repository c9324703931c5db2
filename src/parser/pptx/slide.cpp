/*
 * Builds a slide's shapes, background, title, bullets and counts of dropped objects from its XML
 * tokens. start() and end() steer by flags and by the one open shape. Colours take two steps:
 * startFill picks a target, then readColour stores the value there. Text climbs from run to
 * paragraph to shape through closePara and closeText, which fill in inherited styles, and append
 * maps the finished shape out of its groups. Order matters: text is closed before its shape is
 * taken, and a shape is appended while its groups are still on the stack.
 */
#include "parser/pptx/slide.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "parser/pptx/smartart.h"
#include "parser/pptx/theme.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {
namespace {

// One open group: its box, its child frame and its id.
struct Group {
  int64_t offX = 0, offY = 0, extCx = 0, extCy = 0;
  int64_t chOffX = 0, chOffY = 0, chExtCx = 0, chExtCy = 0;
  // Without a child frame, append uses the group's own box in its place, which leaves the children
  // where they are.
  bool sawCh = false;
  std::string gid;
};

// An open graphic frame: its box swallows the frame's geometry, which
// belongs neither to a shape nor to the enclosing group.
struct Frame {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string dmRID, uri;
};

// What a graphic frame holds, by its graphic data's kind.
void countFrame(const Frame& f, Dropped& d) {
  std::string_view uri = f.uri;
  // Just the end of the URI is compared, so what stands before it makes no difference. A diagram
  // that could not be laid out also comes here and falls through to otherObjects.
  if (base::endsWith(uri, "/drawingml/2006/table")) ++d.tables;
  else if (base::endsWith(uri, "/drawingml/2006/chart") || base::endsWith(uri, "/drawing/2014/chartex")) ++d.charts;
  else if (base::endsWith(uri, "/presentationml/2006/ole")) ++d.objects;
  else ++d.otherObjects;
}

// Where the colours that follow go: set by the start of a fill.
enum class FillContext { None, Bg, Run, DefRPr, Line, Shape };

// Element names looked for inside a transition element. Any other effect leaves the slide's
// transition empty.
constexpr std::string_view kTransitions[] = {"cut", "fade", "push", "wipe", "zoom", "cover", "morph"};

bool hasText(std::string_view s) { return !base::trimAscii(s).empty(); }

// A decimal number with an optional sign, all of the text; nullopt when it is
// not one or not finite.
std::optional<double> parseReal(std::string_view s) {
  // std::from_chars accepts a leading minus but not a plus, so the plus is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end pointer must reach the end of the text, so "12x" is refused. The finite test is needed
  // because from_chars also reads "inf" and "nan".
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A line break is stored as a run holding "\n", so it shows up here without special treatment.
std::string paragraphText(const ParaDef& p) {
  std::string t;
  for (const auto& r : p.runs) t += r.text;
  return t;
}

// State falls into three lifetimes: the slide (out_, groups_, groupCount_), the open shape (cur_,
// paras_, phIdx_, bodyAnchor_, ownLevels_) and the open paragraph or run (para_, run_, paraLevel_,
// paraBullet_). Whoever adds a field must reset it where its lifetime begins, or a value leaks
// from one shape into the next.
class SlideReader {
 public:
  SlideReader(std::string_view xml, const SlideInputs& in) : tz_(xml), in_(in) {}

  SlideContent read() {
    while (tz_.next(tok_)) {
      if (tok_.kind == xml::TokenKind::StartElement) start();
      else if (tok_.kind == xml::TokenKind::EndElement) end();
    }
    closeText();  // a shape whose end tag never came is not appended
    // The title is the first "text" shape with visible text, in document order; its placeholder
    // type is not consulted. Later ones become bullets. Pictures, connectors and diagram boxes
    // have other kinds and give neither.
    for (const auto& s : out_.shapes) {
      if (s.kind != "text" || !hasText(s.text)) continue;
      if (!titled_) out_.title = s.text, titled_ = true;
      else out_.bullets.push_back(s.text);
    }
    // out_ is a member, so it would be copied without the explicit move. The reader is spent
    // afterwards.
    return std::move(out_);
  }

 private:
  bool inRunOrField() const { return inRun_ || inField_; }
  // A placeholder may give its type, its index or both; either one is enough to look up what it
  // inherits.
  bool isPlaceholder() const { return cur_ && (!cur_->ph.empty() || !phIdx_.empty()); }

  // The early tests come before the long chain on purpose: a skipped choice or a colour must not
  // reach it. List style tokens, by contrast, go to their own reader and then on through the chain
  // as well.
  void start() {
    const std::string_view name = tok_.local;
    // An object offered in two forms is read once, from its fallback.
    if (inSpTree_ && name == "Choice") {
      // Outside the shape tree no form is skipped. A transition offered twice is settled by order
      // instead, since the first known effect found is kept.
      tz_.skipElement(tok_);
      return;
    }
    if (isColorElement(name)) {
      readColour();
      return;
    }
    if (inTransition_) {
      for (auto word : kTransitions)
        if (name == word && out_.transition.empty()) out_.transition = word;
    }
    // The lstStyle start tag itself is not passed on, because the flag is set further down. The
    // tokens inside it also continue below, where level 1 run properties fill defaults_.
    if (inLstStyle_) ownStyle_.token(tok_);
    if (name == "sld") {
      // A slide is visible unless it says otherwise, so a missing attribute means shown.
      std::string_view show = tok_.attr("show");
      out_.hidden = show == "0" || show == "false";
    } else if (name == "cTn") {
      // An effect of the slide's animations (the timing tree's own nodes name no class).
      if (!tok_.attr("presetClass").empty()) ++out_.dropped.animations;
    } else if (name == "contentPart" && inSpTree_) {
      ++out_.dropped.otherObjects;  // ink and other parts drawn in place
    }
    if (name == "spTree") inSpTree_ = true;
    else if (name == "sp") openShape("text");
    else if (name == "pic") openShape("pic"), inPic_ = true;
    else if (name == "cxnSp") openShape("rect");
    else if (name == "grpSp") {
      closeText();
      Group g;
      // Numbers run on across the slide and are not reused when a group closes, so two groups
      // never share an id.
      g.gid = "grp" + std::to_string(++groupCount_);
      groups_.push_back(std::move(g));
    } else if (name == "graphicFrame") {
      closeText();
      frame_ = Frame{};
    } else if (name == "xfrm") {
      // Angles are stored in 60000ths of a degree, so 5400000 becomes 90. Text that is no number,
      // or a zero, leaves the rotation as it was.
      if (cur_ && tok_.hasAttr("rot"))
        if (auto rot = parseReal(tok_.attr("rot")); rot && *rot != 0) cur_->rotation = *rot / 60000;
    } else if (name == "off") {
      int64_t x = signedDigits(tok_.attr("x")), y = signedDigits(tok_.attr("y"));
      // The order of the tests decides the owner: an open frame first, then the open shape, then
      // the innermost group. Inside a frame even a nested picture's offset goes to the frame's
      // box, which end() hands back to the picture.
      if (frame_) frame_->x = x, frame_->y = y;
      else if (cur_) cur_->x = x, cur_->y = y, ownOff_ = true;
      else if (!groups_.empty()) groups_.back().offX = x, groups_.back().offY = y;
    } else if (name == "ext") {
      readExt();
    } else if (name == "chOff" || name == "chExt") {
      if (groups_.empty()) return;
      Group& g = groups_.back();
      // Offsets may be negative and are read with their sign; extents are sizes.
      if (name == "chOff") g.chOffX = signedDigits(tok_.attr("x")), g.chOffY = signedDigits(tok_.attr("y"));
      else g.chExtCx = leadingDigits(tok_.attr("cx")), g.chExtCy = leadingDigits(tok_.attr("cy"));
      g.sawCh = true;
    } else if (name == "prstGeom") {
      if (cur_) cur_->geom = tok_.attr("prst");
    } else if (name == "ph") {
      // The comma keeps both assignments under the one test. Splitting them into two statements
      // would let a ph outside a shape change phIdx_.
      if (cur_) cur_->ph = tok_.attr("type"), phIdx_ = tok_.attr("idx");
    } else if (name == "relIds") {
      if (frame_) frame_->dmRID = tok_.attr("dm");
    } else if (name == "graphicData") {
      if (frame_ && frame_->uri.empty()) frame_->uri = tok_.attr("uri");
    } else if (name == "txBody") {
      defaults_ = RunDef{};
      paras_.clear();
      inTxBody_ = true;
      // Cleared here so that a text body without a list style of its own does not inherit the
      // previous shape's.
      ownLevels_ = {};
    } else if (name == "lstStyle") {
      if (inTxBody_ && !inPara_) {
        inLstStyle_ = true;
        ownStyle_ = ListStyleReader(ownLevels_);
      }
    } else if (name == "bodyPr") {
      // Held apart from the shape until finishShape, which falls back to the layout's and master's
      // anchor when this is empty.
      if (cur_ && tok_.hasAttr("anchor")) bodyAnchor_ = anchorWord(tok_.attr("anchor"));
    } else if (name == "lvl1pPr") {
      if (inTxBody_) inLvl1_ = true;
    } else if (name == "defRPr") {
      // Only level 1 supplies the run defaults. Other levels still reach ownStyle_, which
      // inheritParagraph consults for alignment and bullets.
      if (!inTxBody_ || !inLvl1_) return;
      defaults_ = RunDef{};
      defaults_.bold = onAttr(tok_.attr("b"));
      defaults_.italic = onAttr(tok_.attr("i"));
      defaults_.sizePt = leadingDigits(tok_.attr("sz")) / 100;
      inDefRPr_ = true;
      // Remembered so that startFill can tell a direct child, one level deeper, from a fill nested
      // further down.
      propsDepth_ = tz_.depth();
    } else if (name == "p") {
      if (!inTxBody_) return;
      closePara();
      // Text bodies also occur where no shape is open, as in the cells of a table. There para_
      // stays empty, so no run is opened and the text is dropped.
      if (cur_) para_ = ParaDef{};
      inPara_ = true;
      marL_ = 0;
      paraLevel_ = 0;
      paraBullet_ = Bullet::Unset;
    } else if (name == "pPr") {
      if (cur_ && leadingDigits(tok_.attr("marL")) >= 1) marL_ = leadingDigits(tok_.attr("marL"));
      if (inPara_ && para_ && tok_.hasAttr("algn")) para_->align = alignWord(tok_.attr("algn"));
      // Capped at 8 because inheritParagraph uses it directly as an index into the level styles.
      if (inPara_) paraLevel_ = static_cast<int>(std::min<int64_t>(leadingDigits(tok_.attr("lvl")), 8));
      inPPr_ = true;
    } else if (name == "buNone") {
      // None is not the same as Unset: it is an answer, and it stops inheritParagraph from taking
      // a bullet from a style.
      if (inPara_) paraBullet_ = Bullet::None;
    } else if (name == "lnSpc") {
      if (inPPr_ && inPara_) inLnSpc_ = true;
    } else if (name == "spcPct") {
      // The same element also gives the spacing before and after paragraphs, hence the flag.
      // 150000 becomes 1.5. The value belongs to the shape, so a later paragraph replaces an
      // earlier one's.
      if (inLnSpc_ && cur_ && leadingDigits(tok_.attr("val")) > 0)
        cur_->lineHeight = static_cast<double>(leadingDigits(tok_.attr("val"))) / 100000;
    } else if (name == "buChar" || name == "buAutoNum" || name == "buBlip") {
      if (!inPara_ || !cur_) return;
      paraBullet_ = name == "buAutoNum" ? Bullet::Number : Bullet::Char;  // a picture bullet is a bullet
      // markBullet must stay first in the condition, since it does the marking and the other tests
      // could keep it from running. With a margin of 571500 the indent is 571500 / 285750 - 1 = 1,
      // with 857250 it is 2. Smaller margins leave it 0, and once it is set later paragraphs do
      // not change it.
      if (markBullet(paraBullet_) && cur_->indent == 0 && marL_ >= 571500) cur_->indent = marL_ / 285750 - 1;
    } else if (name == "r" || name == "fld") {
      if (!inPara_) return;
      // The flag below is set even when no run is opened, so that fills inside are not taken for
      // the shape's own.
      if (para_) run_ = RunDef{};
      (name == "r" ? inRun_ : inField_) = true;
    } else if (name == "t") {
      if (!inRunOrField() || !run_) return;
      const std::string text = tz_.readCharData(tok_);
      run_->text.append(text);
    } else if (name == "br") {
      if (!inPara_ || !para_) return;
      // A run of its own without any style. closePara gives it the defaults, and closeText passes
      // over it when looking for the run that styles the shape, because it is white space.
      RunDef br;
      br.text = "\n";
      para_->runs.push_back(std::move(br));
    } else if (name == "rPr") {
      if (!inRunOrField()) return;
      inRPr_ = true;
      propsDepth_ = tz_.depth();
      if (!run_) return;
      run_->bold = onAttr(tok_.attr("b"));
      run_->italic = onAttr(tok_.attr("i"));
      std::string_view u = tok_.attr("u");
      run_->underline = !u.empty() && u != "none";
      run_->sizePt = leadingDigits(tok_.attr("sz")) / 100;
    } else if (name == "latin") {
      if (inRunOrField() && run_) run_->font = tok_.attr("typeface");
    } else if (name == "endParaRPr") {
      inEndParaRPr_ = true;
    } else if (name == "spPr") {
      if (cur_) inSpPr_ = true;
    } else if (name == "gradFill" && inBgPr_) {
      // The slide's own gradient: its first colour is the background colour.
      const ClrMap* map = in_.extras ? &in_.extras->clrMap : nullptr;
      // startFill is not called for this gradient, so fill_ and stops_ keep their state.
      Gradient g = readGradient(tz_, tok_, scheme(), map);
      // A single stop still gives a plain background colour; the gradient itself needs at least
      // two.
      if (out_.bg.empty() && !g.stops.empty()) out_.bg = g.stops.front().color;
      if (g.stops.size() >= 2 && !out_.bgGradient) out_.bgGradient = std::move(g);
    } else if (name == "solidFill" || name == "gradFill") {
      startFill(name == "gradFill");
    } else if (name == "gs") {
      if (fill_ == FillContext::Shape && cur_) inGs_ = true;
    } else if (name == "ln") {
      // A text outline is neither the text's colour nor the shape's line.
      if (inTxBody_) {
        tz_.skipElement(tok_);
        return;
      }
      // Widths are in EMU, 12700 to the point, so 25400 becomes 2. A missing or zero width leaves
      // the shape's value alone.
      if (cur_ && leadingDigits(tok_.attr("w")) > 0) cur_->lineWpt = leadingDigits(tok_.attr("w")) / 12700;
      inLine_ = true;
    } else if (name == "glow" || name == "outerShdw") {
      // Text can carry the same effects in its run properties; only those in the shape's own
      // properties count.
      if (!cur_ || !inSpPr_ || inRunOrField() || inEndParaRPr_) return;
      // Both are set in one go: the mark on the shape, and the flag that lets readColour store the
      // glow's colour.
      if (name == "glow") cur_->glow = inGlow_ = true;
      else cur_->shadow = true;
    } else if (name == "bg") {
      inBg_ = true;
    } else if (name == "bgPr") {
      inBgPr_ = true;
    } else if (name == "transition") {
      inTransition_ = true;
    } else if (name == "blipFill") {
      // The background is tested first. inBgFill_ is not cleared at the end of blipFill but in
      // endBackground, together with the picture id.
      if (inBg_ || inBgPr_) inBgFill_ = true;
      else if (inPic_) inPicFill_ = true;
    } else if (name == "blip") {
      if (inBgFill_) {
        if (bgPicId_.empty()) bgPicId_ = relAttr(tok_, "embed");
      } else if (inPicFill_ && picRelId_.empty()) {
        picRelId_ = relAttr(tok_, "embed");
      }
    } else if (name == "hlinkClick") {
      if (!cur_ || !cur_->link.empty() || !in_.rels) return;
      // A link on a run becomes the link of the whole shape, and the first that resolves wins. An
      // id without a target leaves the link empty, so a later one can still fill it.
      if (const std::string* target = in_.rels->target(relAttr(tok_, "id"))) cur_->link = *target;
    }
  }

  void end() {
    const std::string_view name = tok_.local;
    if (inLstStyle_) {
      if (name == "lstStyle") inLstStyle_ = false;
      else ownStyle_.token(tok_);
    }
    if (name == "spTree") inSpTree_ = false;
    else if (name == "sp" || name == "cxnSp") {
      if (cur_ && cur_->kind != "pic") finishShape();
    } else if (name == "pic") {
      if (cur_ && cur_->kind == "pic") {
        // Loading waits for the end tag, when the relationship id is known. If a step fails the
        // picture is still appended, just without an image.
        if (!picRelId_.empty() && in_.rels && in_.pkg)
          if (const std::string* target = in_.rels->target(picRelId_))
            if (auto url = loadMedia(*in_.pkg, in_.partName, *target)) cur_->img = std::move(*url);
        // An object's picture stands in the object's frame.
        if (frame_) cur_->x = frame_->x, cur_->y = frame_->y, cur_->cx = frame_->cx, cur_->cy = frame_->cy;
        closeText();
        append(takeShape());
      }
      inPic_ = inPicFill_ = false;
      picRelId_.clear();
    } else if (name == "grpSp") {
      // The group is popped only here, after its children were appended, because append needs the
      // stack as it stood around them.
      closeText();
      if (!groups_.empty()) groups_.pop_back();
    } else if (name == "graphicFrame") {
      closeText();
      if (!frame_) return;
      // A diagram becomes shapes only if it names its data, has a positive width, and package and
      // relationships are at hand. Otherwise it is counted as dropped, like a chart or table.
      if (base::endsWith(frame_->uri, "/drawingml/2006/diagram") && !frame_->dmRID.empty() && frame_->cx > 0 &&
          in_.pkg && in_.rels) {
        FrameBox box{frame_->x, frame_->y, frame_->cx, frame_->cy};
        // Going through append gives diagram boxes the same group mapping, group id and element
        // cap as ordinary shapes.
        for (auto& s : parseSmartArt(*in_.pkg, in_.rels, in_.partName, frame_->dmRID, scheme(), box)) append(std::move(s));
      } else {
        countFrame(*frame_, out_.dropped);
      }
      frame_.reset();
    } else if (name == "txBody") {
      closePara();
      inTxBody_ = inLvl1_ = inDefRPr_ = false;
    } else if (name == "lvl1pPr") inLvl1_ = false;
    else if (name == "defRPr") inDefRPr_ = false;
    else if (name == "rPr") inRPr_ = false;
    else if (name == "p") {
      if (!inPara_) return;
      closePara();
      inPara_ = false;
    } else if (name == "pPr") inPPr_ = false, marL_ = 0;
    else if (name == "lnSpc") inLnSpc_ = false;
    else if (name == "r" || name == "fld") {
      if (para_ && run_) para_->runs.push_back(std::move(*run_));
      run_.reset();
      (name == "r" ? inRun_ : inField_) = false;
    } else if (name == "endParaRPr") inEndParaRPr_ = false;
    else if (name == "spPr") inSpPr_ = false;
    else if (name == "blipFill") inPicFill_ = false;
    else if (name == "solidFill") fill_ = FillContext::None;
    else if (name == "gradFill") {
      // readColour stores at most two stops, so a longer gradient is reduced to its first two. The
      // result reads like "FF0000,0000FF", and the shape's plain fill has already taken the first
      // colour.
      if (fill_ == FillContext::Shape && cur_ && cur_->gradient.empty() && stops_.size() == 2)
        cur_->gradient = stops_[0] + "," + stops_[1];
      fill_ = FillContext::None;
      stops_.clear();
    } else if (name == "gs") inGs_ = false;
    else if (name == "ln") inLine_ = false;
    else if (name == "glow") inGlow_ = false;
    else if (name == "bgPr") inBgPr_ = false;
    else if (name == "bg") endBackground();
    else if (name == "transition") inTransition_ = false;
  }

  const ThemeScheme& scheme() const {
    // Static, so that the reference returned stays valid when the slide has no scheme.
    static const ThemeScheme kNone;
    return in_.scheme ? *in_.scheme : kNone;
  }

  // A fill's start says where its colours go. Inside run properties only the
  // fill that is their own child colours the text; other fills in a text
  // body (list styles of other levels, paragraph properties) colour nothing.
  void startFill(bool gradient) {
    // The order of the tests below is the rule. Runs come before the text body, so that their
    // fills are not thrown away with the rest, and Shape is what remains when no other place
    // claims the fill. A gradient on a run colours it by its first stop; one in default run
    // properties ends at None.
    const bool ownChild = tz_.depth() == propsDepth_ + 1;
    if (!gradient && inEndParaRPr_) fill_ = FillContext::None;
    else if (inBgPr_) fill_ = FillContext::Bg;
    else if (inRunOrField()) fill_ = inRPr_ && ownChild ? FillContext::Run : FillContext::None;
    else if (!gradient && inDefRPr_) fill_ = ownChild ? FillContext::DefRPr : FillContext::None;
    else if (inLine_) fill_ = FillContext::Line;
    else if (inTxBody_) fill_ = FillContext::None;
    else fill_ = FillContext::Shape;
    if (gradient) stops_.clear();
  }

  // A colour element, read whole; the first colour found wins in each field.
  void readColour() {
    if (inEndParaRPr_) {
      tz_.skipElement(tok_);
      return;
    }
    const ClrMap* map = in_.extras ? &in_.extras->clrMap : nullptr;
    std::string colour = readColorElement(tz_, tok_, scheme(), map);
    // An empty result means no colour was found, and the fields stay open for a later one.
    if (colour.empty()) return;
    auto first = [&](std::string& field) {
      if (field.empty()) field = colour;
    };
    // Anything coloured inside the background counts, even without a fill around it, so fill_ is
    // not consulted.
    if (inBg_ || inBgPr_) {
      first(out_.bg);
      return;
    }
    // Colours outside a fill, such as those in a shape's style element, find None here and are
    // dropped.
    switch (fill_) {
      case FillContext::Bg: first(out_.bg); break;
      case FillContext::Line: if (cur_) first(cur_->lineColor); break;
      case FillContext::Run: if (run_) first(run_->color); break;
      case FillContext::Shape: if (cur_) first(cur_->fill); break;
      case FillContext::DefRPr: first(defaults_.color); break;
      case FillContext::None: break;
    }
    if (inGs_ && fill_ == FillContext::Shape && stops_.size() < 2) stops_.push_back(colour.substr(1));
    if (inGlow_ && cur_) first(cur_->glowColor);
  }

  // The slide's own background: the first colour inside it, else its picture.
  void endBackground() {
    // The picture is a fallback: any colour found inside the element keeps it from being loaded.
    if (out_.bg.empty() && !bgPicId_.empty() && in_.rels && in_.pkg)
      if (const std::string* target = in_.rels->target(bgPicId_))
        if (auto url = loadMedia(*in_.pkg, in_.partName, *target)) out_.bg = "url(\"" + *url + "\")";
    inBg_ = inBgPr_ = inBgFill_ = false;
    bgPicId_.clear();
  }

  void readExt() {
    // Entries of an extension list are also called ext but carry no cx or cy. Testing for the
    // attributes keeps them from wiping a real size with zeros.
    auto set = [&](int64_t& cx, int64_t& cy) {
      if (tok_.hasAttr("cx")) cx = leadingDigits(tok_.attr("cx"));
      if (tok_.hasAttr("cy")) cy = leadingDigits(tok_.attr("cy"));
    };
    if (frame_) set(frame_->cx, frame_->cy);
    else if (!cur_ || inPicFill_) {
      if (!groups_.empty()) set(groups_.back().extCx, groups_.back().extCy);
    } else {
      set(cur_->cx, cur_->cy);
      ownExt_ = true;
    }
  }

  // Closing the text first ends a paragraph left open by an earlier shape. That shape itself is
  // replaced, not appended.
  void openShape(const char* kind) {
    closeText();
    cur_ = ShapeDef{};
    cur_->kind = kind;
    paras_.clear();
    phIdx_.clear();
    bodyAnchor_.clear();
    ownOff_ = ownExt_ = false;
    inTxBody_ = false;
  }

  // Can be called when nothing is open, and several callers rely on that. Run defaults must be
  // applied here, before closeText clears defaults_.
  void closePara() {
    if (!para_) return;
    std::string category = cur_ ? textCategory(cur_->ph, !phIdx_.empty()) : "other";
    RunDef def = defaults_;
    // The master's text style steps in only when the shape's own default names neither size nor
    // colour. With a default size of 20 and no colour, runs get 20 and the colour stays empty.
    if (def.sizePt == 0 && def.color.empty() && in_.extras) {
      if (auto it = in_.extras->txStyles.find(category); it != in_.extras->txStyles.end()) {
        def.color = it->second.color;
        def.sizePt = it->second.sizePt;
        def.bold = defaults_.bold || it->second.bold;
      }
    }
    for (auto& r : para_->runs) {
      if (r.sizePt == 0) r.sizePt = def.sizePt;
      if (r.color.empty()) r.color = def.color;
      if (!r.bold) r.bold = def.bold;
    }
    if (cur_) inheritParagraph(*para_, category);
    if (cur_) paras_.push_back(std::move(*para_));
    para_.reset();
  }

  // Marks the open shape as bulleted or numbered (never both); true when the
  // mark holds.
  bool markBullet(Bullet b) {
    // The first kind to arrive wins for the whole shape: once it is bulleted, a numbered paragraph
    // gets false. Needs an open shape.
    if (b != Bullet::Char && b != Bullet::Number) return false;
    const bool numbered = b == Bullet::Number;
    if (numbered ? cur_->bullet : cur_->numbered) return false;
    (numbered ? cur_->numbered : cur_->bullet) = true;
    return true;
  }

  // What a paragraph does not set itself, at its level: its shape's own list
  // style first; for a placeholder then the layout's placeholder, the
  // master's, and the master's text style of its category. Nothing found
  // leaves the alignment unset (left).
  void inheritParagraph(ParaDef& p, const std::string& category) {
    static const PhTables kNone;
    std::vector<const ListStyle*> chain{&ownLevels_};
    if (isPlaceholder()) {
      // A lookup may find nothing and give null; the loop below skips such entries.
      chain.push_back(lookupPhStyle(in_.layout ? *in_.layout : kNone, cur_->ph, phIdx_));
      chain.push_back(lookupPhStyle(in_.master ? *in_.master : kNone, cur_->ph, phIdx_));
      if (in_.extras)
        if (auto it = in_.extras->paraStyles.find(category); it != in_.extras->paraStyles.end())
          chain.push_back(&it->second);
    }
    Bullet bullet = paraBullet_;
    for (const ListStyle* style : chain) {
      if (!style) continue;
      // Alignment and bullet are settled separately, so one can come from the shape's list style
      // and the other from the master.
      const LevelStyle& level = (*style)[static_cast<size_t>(paraLevel_)];
      if (p.align.empty()) p.align = level.align;
      if (bullet == Bullet::Unset) bullet = level.bullet;
    }
    // A bullet the paragraph set itself was already marked when its element was read.
    if (paraBullet_ == Bullet::Unset) markBullet(bullet);
  }

  // The shape's paragraphs become its text; the first run with more than
  // white space styles the shape where it has no style of its own.
  void closeText() {
    closePara();
    if (!cur_) return;
    ShapeDef& s = *cur_;
    // Paragraphs are added to those already in the shape and the text is rebuilt from the full
    // list, so a second call does no harm. Paragraphs "A" and "B" give "A\nB".
    for (auto& p : paras_) s.paras.push_back(std::move(p));
    paras_.clear();
    defaults_ = RunDef{};
    s.text.clear();
    for (size_t i = 0; i < s.paras.size(); ++i) {
      if (i > 0) s.text += '\n';
      s.text += paragraphText(s.paras[i]);
    }
    if (s.align.empty())
      for (const auto& p : s.paras)
        if (!p.align.empty()) {
          s.align = p.align;
          break;
        }
    for (const auto& p : s.paras)
      for (const auto& r : p.runs) {
        if (!hasText(r.text)) continue;
        if (s.color.empty()) s.color = r.color;
        if (s.sizePt == 0) s.sizePt = r.sizePt;
        s.bold = s.bold || r.bold;
        s.italic = s.italic || r.italic;
        s.underline = s.underline || r.underline;
        if (s.font.empty()) s.font = r.font;
        // Stops at the first visible run. Without this return, a single bold word later on would
        // make the whole shape bold.
        return;
      }
  }

  // Inherited box and anchor, then the text.
  void finishShape() {
    static const PhTables kNone;
    const PhTables& layout = in_.layout ? *in_.layout : kNone;
    const PhTables& master = in_.master ? *in_.master : kNone;
    ShapeDef& s = *cur_;
    // The box is inherited whole: if offset or size is missing, both are replaced.
    if (isPlaceholder() && (!ownOff_ || !ownExt_))
      if (auto box = lookupPhXfrm(layout, master, s.ph, phIdx_)) s.x = box->x, s.y = box->y, s.cx = box->cx, s.cy = box->cy;
    if (s.vanchor.empty()) s.vanchor = bodyAnchor_;
    if (s.vanchor.empty() && isPlaceholder())
      if (auto anchor = lookupPhVanchor(layout, master, s.ph, phIdx_)) s.vanchor = *anchor;
    closeText();
    append(takeShape());
  }

  ShapeDef takeShape() {
    ShapeDef s = std::move(*cur_);
    // A moved-from optional still holds a value, so without the reset the next tokens would be
    // written into a shape already handed over.
    cur_.reset();
    return s;
  }

  // Maps a shape (the open one, or a box of a diagram) through the enclosing
  // groups, innermost first, and adds it to the slide.
  void append(ShapeDef s) {
    for (auto g = groups_.rbegin(); g != groups_.rend(); ++g) {
      // Example: a group at 100 with width 200 and child frame 0 to 400 maps a shape at 50 with
      // width 100 to 200 * 50 / 400 + 100 = 125, width 50. The result is then in the next outer
      // group's coordinates, which is why the order is innermost first.
      int64_t chX = g->sawCh ? g->chOffX : g->offX, chY = g->sawCh ? g->chOffY : g->offY;
      int64_t chW = g->sawCh ? g->chExtCx : g->extCx, chH = g->sawCh ? g->chExtCy : g->extCy;
      // A child frame of no width gives no scale; the shape is left as it is on that axis instead
      // of dividing by zero.
      if (chW != 0) {
        s.x = std::llround(static_cast<double>(g->extCx) * static_cast<double>(s.x - chX) / static_cast<double>(chW)) + g->offX;
        s.cx = std::llround(static_cast<double>(g->extCx) * static_cast<double>(s.cx) / static_cast<double>(chW));
      }
      if (chH != 0) {
        s.y = std::llround(static_cast<double>(g->extCy) * static_cast<double>(s.y - chY) / static_cast<double>(chH)) + g->offY;
        s.cy = std::llround(static_cast<double>(g->extCy) * static_cast<double>(s.cy) / static_cast<double>(chH));
      }
    }
    if (!groups_.empty()) s.groupId = groups_.back().gid;
    // One past the cap is enough for the reader to refuse the deck.
    if (out_.shapes.size() > core::kMaxElements) return;
    out_.shapes.push_back(std::move(s));
  }

  xml::Tokenizer tz_;
  xml::Token tok_;
  // A reference, so the inputs must outlive the reader.
  const SlideInputs& in_;
  SlideContent out_;
  bool titled_ = false;

  std::optional<ShapeDef> cur_;
  std::string phIdx_, bodyAnchor_;
  bool ownOff_ = false, ownExt_ = false;
  std::vector<ParaDef> paras_;
  std::optional<ParaDef> para_;
  std::optional<RunDef> run_;
  RunDef defaults_;
  int64_t marL_ = 0;
  int paraLevel_ = 0;                    // the open paragraph's list level, 0..8
  Bullet paraBullet_ = Bullet::Unset;    // what the open paragraph says of its bullet
  ListStyle ownLevels_;                  // the open shape's own list style
  // Must be declared after ownLevels_, since members are initialised in order of declaration and
  // this one is built on it.
  ListStyleReader ownStyle_{ownLevels_};
  bool inLstStyle_ = false;
  std::vector<Group> groups_;
  int groupCount_ = 0;
  std::optional<Frame> frame_;
  std::string picRelId_, bgPicId_;
  FillContext fill_ = FillContext::None;
  std::vector<std::string> stops_;  // a shape's gradient stops, without "#"
  size_t propsDepth_ = 0;           // the depth of the open rPr or defRPr

  bool inSpTree_ = false, inTxBody_ = false, inPara_ = false, inRun_ = false, inField_ = false;
  bool inPPr_ = false, inLnSpc_ = false, inLvl1_ = false, inDefRPr_ = false, inSpPr_ = false;
  bool inPic_ = false, inPicFill_ = false, inEndParaRPr_ = false, inRPr_ = false, inLine_ = false;
  bool inGs_ = false, inGlow_ = false, inBg_ = false, inBgPr_ = false, inBgFill_ = false, inTransition_ = false;
};

}  // namespace

// The result doubles as the key into the master's text and paragraph styles. A placeholder with an
// index but no type counts as body text.
std::string textCategory(std::string_view phType, bool hasIndex) {
  if (phType == "title" || phType == "ctrTitle") return "title";
  if (phType == "body" || phType == "subTitle") return "body";
  if (phType.empty() && hasIndex) return "body";
  return "other";
}

SlideContent parseSlide(std::string_view partXml, const SlideInputs& in) { return SlideReader(partXml, in).read(); }

}  // namespace quillmere::parser::pptx
