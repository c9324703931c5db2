// POST /api/lib/ppt/create: a PptSpec through the .pptx builder. Shapes are
// added family by family (free shapes, cards, KPI cards, code blocks, texts,
// pills), so later families lie above earlier ones.
#include "builders/pptbuilder/presentation.h"
#include "officelib/routes.h"

namespace quillmere::officelib {

namespace pptbuilder = builders::pptbuilder;

namespace {

// int(ratio * length) of the card's inner boxes, exact and toward zero.
std::int64_t part(std::int64_t v, int percent) {
  // The product is formed in 128 bits, so a huge length cannot overflow before the division.
  // Multiplying first keeps the fraction: 150 at 12 percent gives 1800 / 100 = 18, while dividing
  // first would give 12. For -1001 the result is -120, cut toward zero.
  return static_cast<std::int64_t>(static_cast<__int128>(v) * percent / 100);
}

// Strings are moved out of s, so a PptShape can be added only once. An empty or zero member skips
// its setter and leaves what AddShape set up.
void addShape(pptbuilder::Slide& slide, PptShape& s) {
  auto& sh = slide.AddShape(std::move(s.type), s.x, s.y, s.w, s.h);
  if (!s.fill.empty()) sh.SetFill(std::move(s.fill));
  if (!s.gradient.empty()) sh.SetGradient(std::move(s.gradient));
  // The stroke width travels only with a stroke colour; strokeW alone changes nothing.
  if (!s.stroke.empty()) sh.SetStroke(std::move(s.stroke), s.strokeW);
  if (!s.text.empty()) sh.SetText(std::move(s.text));
  if (s.fontSize > 0) sh.SetFontSize(s.fontSize);
  // Bold has no guard, so false is passed on too.
  sh.SetFontBold(s.fontBold);
  if (!s.fontColor.empty()) sh.SetFontColor(std::move(s.fontColor));
  if (!s.font.empty()) sh.SetFont(std::move(s.font));
  if (s.shadow) sh.SetShadow(true);
  if (s.glow) sh.SetGlow(std::move(s.glowColor), s.glowRadius);
  if (s.glass) sh.SetGlass(s.glassAlpha);
  if (s.cornerRadius > 0) sh.SetCornerRadius(s.cornerRadius);
  // Tested against zero rather than above it, so negative rotations get through.
  if (s.rotation != 0) sh.SetRotation(s.rotation);
  if (!s.textAlign.empty()) sh.SetTextAlign(std::move(s.textAlign));
  if (!s.textAnchor.empty()) sh.SetTextAnchor(std::move(s.textAnchor));
  if (!s.multiText.empty()) {
    std::vector<pptbuilder::TextRun> runs;
    for (auto& r : s.multiText) {
      pptbuilder::TextRun run;
      run.Text = std::move(r.text);
      // The size goes through SetFontSize on a throwaway Shape and is read back, so a run's stored
      // size is worked out by the same code as the size of plain shape text.
      run.Size = pptbuilder::Shape{}.SetFontSize(r.size).FontSize;
      run.Bold = r.bold;
      run.Italic = r.italic;
      run.Color = std::move(r.color);
      run.Font = std::move(r.font);
      runs.push_back(std::move(run));
    }
    sh.SetMultiText(std::move(runs));
  }
}

// A card becomes a frame plus up to three rects laid over it: accent bar, title and body. The
// frame is styled completely before the next AddShape, so nothing here relies on the card
// reference outliving that call.
void addCard(pptbuilder::Slide& slide, PptCard& c) {
  auto& card = c.glass ? slide.AddGlassCard(c.x, c.y, c.w, c.h, c.glassAlpha) : slide.AddCard(c.x, c.y, c.w, c.h);
  if (!c.fill.empty()) card.SetFill(c.fill);
  if (!c.stroke.empty()) card.SetStroke(c.stroke, 6000);
  if (c.cornerRadius > 0) card.SetCornerRadius(c.cornerRadius);
  // Only switches the shadow off; with shadow set, the card keeps whatever AddCard or AddGlassCard
  // gave it.
  if (!c.shadow) card.SetShadow(false);
  const std::int64_t innerX = pptbuilder::Inset(c.x, c.w, 8, 100);
  // The bar's width follows the card at 12 percent, but its height is a fixed 30000 whatever the
  // card's height.
  if (!c.accent.empty())
    slide.AddShape("rect", innerX, pptbuilder::Inset(c.y, c.h, 10, 100), part(c.w, 12), 30000).SetFill(std::move(c.accent));
  // The title box starts at 22 percent of the height and takes 25, so it ends at 47, just before
  // the body at 50. A titleSize of 0 selects 18. The font is copied, not moved, because the body
  // box below still needs it.
  if (!c.title.empty())
    slide.AddShape("rect", innerX, pptbuilder::Inset(c.y, c.h, 22, 100), part(c.w, 84), part(c.h, 25))
        .SetText(std::move(c.title))
        .SetFontSize(c.titleSize != 0 ? c.titleSize : 18)
        .SetFontBold(true)
        .SetFontColor(c.titleColor.empty() ? "F8FAFC" : std::move(c.titleColor))
        .SetFont(c.font.empty() ? "Space Grotesk" : c.font)
        .SetTextAlign("l")
        .SetTextAnchor("t");
  // The body takes 40 percent from the 50 percent mark, leaving a tenth of the height free below
  // it.
  if (!c.body.empty())
    slide.AddShape("rect", innerX, pptbuilder::Inset(c.y, c.h, 50, 100), part(c.w, 84), part(c.h, 40))
        .SetText(std::move(c.body))
        .SetFontSize(c.bodySize != 0 ? c.bodySize : 11)
        .SetFontColor(c.bodyColor.empty() ? "94A3B8" : std::move(c.bodyColor))
        .SetFont(c.font.empty() ? "Inter" : c.font)
        .SetTextAlign("l")
        .SetTextAnchor("t");
}

// A text is a rect given no fill or stroke here. The box is added even when the text is empty, and
// its glow radius is fixed, unlike that of a shape.
void addText(pptbuilder::Slide& slide, PptText& t) {
  auto& sh = slide.AddShape("rect", t.x, t.y, t.w, t.h).SetText(std::move(t.text));
  if (t.fontSize > 0) sh.SetFontSize(t.fontSize);
  sh.SetFontBold(t.fontBold);
  if (!t.fontColor.empty()) sh.SetFontColor(std::move(t.fontColor));
  if (!t.font.empty()) sh.SetFont(std::move(t.font));
  if (!t.align.empty()) sh.SetTextAlign(std::move(t.align));
  if (!t.anchor.empty()) sh.SetTextAnchor(std::move(t.anchor));
  if (t.glow) sh.SetGlow(std::move(t.glowColor), 60000);
}

}  // namespace

// Takes the spec by value because the strings and lists inside are moved into the deck as the
// slides are built.
pptbuilder::Presentation buildDeck(PptSpec spec) {
  auto deck = pptbuilder::New();
  if (!spec.title.empty()) deck.SetTitle(spec.title);
  if (!spec.author.empty()) deck.SetAuthor(spec.author);
  // Looked up once for the whole deck and left unset when no theme is named, so slides can tell
  // the two cases apart.
  std::optional<pptbuilder::DeckTheme> deckTheme;
  if (!spec.theme.empty()) deckTheme = pptbuilder::GetTheme(spec.theme);

  for (auto& s : spec.slides) {
    auto& slide = deck.AddSlide();
    // An unknown or empty layout name falls back to the content layout.
    slide.SetLayout(s.layout == "blank"   ? pptbuilder::LayoutBlank
                    : s.layout == "title" ? pptbuilder::LayoutTitle
                                          : pptbuilder::LayoutContent);
    // The slide's own theme wins over the deck's; with neither, ApplyTheme is not called.
    if (!s.theme.empty())
      slide.ApplyTheme(pptbuilder::GetTheme(s.theme));
    else if (deckTheme)
      slide.ApplyTheme(*deckTheme);
    // One background is chosen, in the order aurora, gradient, plain colour. A gradient of a
    // single colour does not count, so bgColor is used then. This runs after ApplyTheme, so the
    // slide's own choice is set last.
    if (s.bgAurora) {
      std::vector<pptbuilder::AuroraGlow> glows;
      for (const auto& g : s.bgAurora->glows) glows.push_back({g.x, g.y, g.r, g.color, g.alpha});
      slide.SetBgAurora(s.bgAurora->baseColor, std::move(glows));
    } else if (s.bgGradient.size() >= 2) {
      slide.SetBgGradient(std::move(s.bgGradient), 135);
    } else if (!s.bgColor.empty()) {
      slide.SetBgColor(std::move(s.bgColor));
    }
    if (!s.title.empty()) slide.AddTitle(std::move(s.title));
    if (!s.subtitle.empty()) slide.AddSubtitle(std::move(s.subtitle));
    if (!s.bullets.empty()) slide.AddBullets(std::move(s.bullets));
    if (!s.transition.empty()) slide.SetTransition(std::move(s.transition));
    if (!s.notes.empty()) slide.SetNotes(std::move(s.notes));

    for (auto& sh : s.shapes) addShape(slide, sh);
    for (auto& c : s.cards) addCard(slide, c);
    for (const auto& k : s.kpiCards) slide.AddKPICard(k.x, k.y, k.w, k.h, k.value, k.label, k.valueColor, k.accentColor);
    for (const auto& c : s.codeBlocks) slide.AddCodeBlock(c.x, c.y, c.w, c.h, c.lines, c.fontSize, c.bgColor);
    for (auto& t : s.texts) addText(slide, t);
    for (const auto& p : s.pills) slide.AddPill(p.x, p.y, p.w, p.h, p.text, p.color);
  }
  return deck;
}

void handlePptCreate(const Request& req, Response& res) {
  auto spec = decodeBody<PptSpec>(req, res);
  // decodeBody was handed res, so nothing more is written here when it returns no spec.
  if (!spec) return;
  // Copied before the spec is moved into buildDeck, since sendFile needs the title afterwards.
  std::string title = spec->title;
  auto bytes = buildDeck(std::move(*spec)).Bytes();
  // Building the bytes can fail, so this is checked before any file is sent.
  if (!bytes.ok()) return res.error(500, bytes.error());
  sendFile(res, std::move(bytes).value(), title, ".pptx", kPptxType);
}

}  // namespace quillmere::officelib
