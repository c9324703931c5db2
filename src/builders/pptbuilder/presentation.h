// A 16:9 presentation package (.pptx) built from an in-memory deck: slides
// with a title, a subtitle, bullets, free shapes with text, a solid,
// gradient or aurora background, a transition and speaker notes, plus the
// themes and ready-made visuals (cards, glass cards, KPI cards, pills, code
// blocks). The model is plain: setters store one field and return their
// element, adding operations append and return the new element (references
// stay valid while the deck lives), and only Bytes can fail.
//
// Geometry is in EMU, font sizes in hundredths of a point, rotations in
// degrees, colours "RRGGBB" with or without leading "#" signs.
//
// Whatever the caller stores, the package is well-formed and valid: texts,
// typefaces and attributes are escaped (characters XML forbids dropped), a
// colour that is not six hexadecimal digits falls back to its field's
// default, sizes and lengths are kept inside the format's ranges, and the
// package carries the theme, master, layout and notes master that other
// programs expect.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::builders::pptbuilder {

enum Layout { LayoutTitle = 0, LayoutContent = 1, LayoutBlank = 2 };

struct TextRun {
  std::string Text;
  std::int64_t Size = 0;  // hundredths of a point; 0 = 1200
  bool Bold = false;
  bool Italic = false;
  std::string Color;  // empty = "F8FAFC"
  std::string Font;   // empty = none written
};

struct BgGradient {
  std::vector<std::string> Colors;  // the first two are used
  std::int64_t Angle = 0;           // degrees
  std::string Type;
};

struct AuroraGlow {
  std::int64_t X = 0, Y = 0;  // centre
  std::int64_t R = 0;         // radius
  std::string Color;
  std::int64_t Alpha = 0;  // transparency in percent, clamped to 0..100
};

struct BgAurora {
  std::string BaseColor;  // empty = "0B1120"
  std::vector<AuroraGlow> Glows;
};

struct Shape {
  std::string Type;
  std::int64_t X = 0, Y = 0, W = 0, H = 0;
  std::string Fill = "#4f46e5";
  std::string Stroke = "#3730a3";
  std::int64_t StrokeW = 12700;
  std::string Text;
  std::int64_t FontSize = 1400;
  bool FontBold = true;
  std::string FontColor = "#ffffff";
  std::string Font;
  bool Shadow = false;
  bool Glow = false;
  std::string GlowColor;
  std::int64_t GlowRadius = 0;
  std::string Gradient;  // "RRGGBB,RRGGBB": a gradient instead of Fill
  std::int64_t Rotation = 0;
  bool Glass = false;
  std::int64_t GlassAlpha = 0;
  std::int64_t GlassBlur = 0;  // 0 = 20000
  std::int64_t CornerRadius = 0;
  std::string TextAlign;   // "l", "ctr", "r", "just"
  std::string TextAnchor;  // "t", "ctr", "b"
  std::vector<TextRun> MultiText;

  Shape& SetFill(std::string c) { Fill = std::move(c); return *this; }
  Shape& SetGradient(std::string g) { Gradient = std::move(g); return *this; }
  Shape& SetStroke(std::string c, std::int64_t w) { Stroke = std::move(c); StrokeW = w; return *this; }
  Shape& SetText(std::string t) { Text = std::move(t); return *this; }
  Shape& SetFontSize(std::int64_t points);  // stored in hundredths
  Shape& SetFontBold(bool b) { FontBold = b; return *this; }
  Shape& SetFontColor(std::string c) { FontColor = std::move(c); return *this; }
  Shape& SetFont(std::string f) { Font = std::move(f); return *this; }
  Shape& SetShadow(bool s) { Shadow = s; return *this; }
  Shape& SetGlow(std::string c, std::int64_t radius) {
    Glow = true;
    GlowColor = std::move(c);
    GlowRadius = radius;
    return *this;
  }
  Shape& SetGlass(std::int64_t alpha) {
    Glass = true;
    GlassAlpha = alpha;
    GlassBlur = 20000;
    return *this;
  }
  Shape& SetCornerRadius(std::int64_t r) { CornerRadius = r; return *this; }
  Shape& SetRotation(std::int64_t deg) { Rotation = deg; return *this; }
  Shape& SetTextAlign(std::string a) { TextAlign = std::move(a); return *this; }
  Shape& SetTextAnchor(std::string a) { TextAnchor = std::move(a); return *this; }
  Shape& SetMultiText(std::vector<TextRun> runs) { MultiText = std::move(runs); return *this; }
};

// The preset geometry of a shape name ("rect" for names outside the table).
std::string_view ShapePreset(std::string_view name);

// A named colour theme: colours are six hexadecimal digits without "#".
struct DeckTheme {
  std::string Name;
  std::string Background;
  std::vector<std::string> Gradient;
  std::string Primary, Accent;
  std::string Text, TextSecondary, TextMuted;
  std::string CardFill, CardBorder;
  std::string HeadingFont, BodyFont, AccentFont;
};

// "midnight", "ocean", "sunset", "minimal" / "light" in any case; every other
// name gives Aurora Indigo. A copy.
DeckTheme GetTheme(std::string_view name);

class Slide {
 public:
  Layout layout = LayoutContent;
  std::string title;
  std::string subtitle;
  std::vector<std::string> bullets;
  std::deque<Shape> shapes;
  std::string bgColor = "#FFFFFF";
  std::optional<BgGradient> bgGradient;
  std::optional<BgAurora> bgAurora;
  std::string transition;
  std::string notes;
  // Colours of the title, subtitle and bullet texts (six hex digits); empty
  // leaves the viewer's default.
  std::string titleColor, subtitleColor, bulletColor;

  Slide& SetLayout(Layout l) { layout = l; return *this; }
  Slide& AddTitle(std::string t) { title = std::move(t); return *this; }
  Slide& AddSubtitle(std::string t) { subtitle = std::move(t); return *this; }
  Slide& AddBullets(std::vector<std::string> items);
  Slide& SetNotes(std::string n) { notes = std::move(n); return *this; }
  Slide& SetTransition(std::string name) { transition = std::move(name); return *this; }
  Slide& SetBgColor(std::string c) { bgColor = std::move(c); return *this; }
  Slide& SetBgGradient(std::vector<std::string> colors, std::int64_t angle);
  Slide& SetBgAurora(std::string baseColor, std::vector<AuroraGlow> glows);

  // A shape with the defaults above; valid while the deck lives.
  Shape& AddShape(std::string type, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);

  // The theme's gradient at 135 degrees, written in place of the colour, and
  // its text colours on the title (Text), subtitle (TextSecondary) and
  // bullets (Text).
  Slide& ApplyTheme(const DeckTheme& theme);
  // Ready-made visuals; each returns its first (main) shape.
  Shape& AddCard(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
  Shape& AddGlassCard(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t alpha);
  Shape& AddKPICard(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::string_view value,
                    std::string_view label, std::string_view valueColor, std::string_view accentColor);
  Shape& AddPill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::string_view text,
                 std::string_view color);
  Shape& AddCodeBlock(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                      const std::vector<std::string>& lines, std::int64_t fontSize, std::string_view bgColor);
};

class Presentation {
 public:
  std::string title = "Untitled Presentation";
  std::string author;
  std::string subject;  // never set: written empty
  std::deque<Slide> slides;

  Presentation& SetTitle(std::string t) { title = std::move(t); return *this; }
  Presentation& SetAuthor(std::string a) { author = std::move(a); return *this; }
  // A content slide with a white background; valid while the deck lives.
  Slide& AddSlide() { return slides.emplace_back(); }

  // The .pptx package.
  Result<std::string> Bytes() const;
};

inline Presentation New() { return Presentation{}; }

// The place num/den of the way along a length from its origin (a card's
// inner box): exact, and held at the ends of the range where a box near them
// would pass them.
inline std::int64_t Inset(std::int64_t origin, std::int64_t length, int num, int den) {
  const __int128 at = origin + static_cast<__int128>(length) * num / den;
  if (at > INT64_MAX) return INT64_MAX;
  if (at < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(at);
}

}  // namespace quillmere::builders::pptbuilder
