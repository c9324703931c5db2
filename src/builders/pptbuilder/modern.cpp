// The themes and the ready-made visuals: each visual is plain shapes with
// fixed ratios, colours and fonts (the Aurora Indigo look).
#include <array>

#include "base/ascii.h"
#include "builders/pptbuilder/presentation.h"

namespace quillmere::builders::pptbuilder {
namespace {

// Looks up colour themes and builds ready-made visuals on a slide. GetTheme picks an entry of a
// table built once on first use, and ApplyTheme copies its text colours and background onto the
// slide. The visuals go through AddShape and then set fields on the shape it returns, so one call
// may leave several shapes, and each returns its main shape for further changes. Colours may carry
// a "#" or not, since the package writer strips it before use.
const std::array<DeckTheme, 5>& themes() {
  static const std::array<DeckTheme, 5> kThemes = {{
      {"Aurora Indigo", "0B1120", {"0B1120", "131C30"}, "6366F1", "22D3EE", "F8FAFC", "94A3B8", "64748B", "1A2540",
       "334155", "Space Grotesk", "Inter", "Space Grotesk"},
      {"Midnight", "020617", {"020617", "0F172A"}, "818CF8", "F472B6", "F1F5F9", "94A3B8", "64748B", "0F172A",
       "1E293B", "Inter", "Inter", "JetBrains Mono"},
      {"Ocean", "0C4A6E", {"0C4A6E", "0E7490"}, "06B6D4", "FBBF24", "F0FDFF", "A5F3FC", "67E8F9", "155E75",
       "0E7490", "Inter", "Inter", "Space Grotesk"},
      {"Sunset", "431407", {"431407", "9A3412"}, "F59E0B", "EC4899", "FFF7ED", "FED7AA", "FDBA74", "7C2D12",
       "9A3412", "Inter", "Inter", "Space Grotesk"},
      {"Minimal", "FFFFFF", {"FFFFFF", "F8FAFC"}, "0F172A", "6366F1", "0F172A", "475569", "94A3B8", "F8FAFC",
       "E2E8F0", "Inter", "Inter", "Space Grotesk"},
  }};
  return kThemes;
}

// ratio num/den of a length, cut toward zero (exact, without overflow).
std::int64_t part(std::int64_t v, int num, int den) {
  // The product is taken in 128 bits, so a huge v cannot overflow before the division: part(999,
  // 15, 100) is 14985 / 100 = 149.
  return static_cast<std::int64_t>(static_cast<__int128>(v) * num / den);
}

// Strips one "#" at most, so that callers can put exactly one back in front.
std::string_view withoutHash(std::string_view c) {
  if (!c.empty() && c.front() == '#') c.remove_prefix(1);
  return c;
}

}  // namespace

// Case does not matter, "light" is another name for "minimal", and an unknown or empty name gives
// Aurora Indigo. The indices follow the table's order, so reordering the table means changing them
// too.
DeckTheme GetTheme(std::string_view name) {
  std::string n = base::toLowerAscii(name);
  const auto& t = themes();
  if (n == "midnight") return t[1];
  if (n == "ocean") return t[2];
  if (n == "sunset") return t[3];
  if (n == "minimal" || n == "light") return t[4];
  return t[0];
}

Slide& Slide::ApplyTheme(const DeckTheme& theme) {
  titleColor = theme.Text;
  subtitleColor = theme.TextSecondary;
  bulletColor = theme.Text;
  // Each built-in theme has two gradient colours; the plain background serves themes with any
  // other number.
  if (theme.Gradient.size() == 2) return SetBgGradient(theme.Gradient, 135);
  return SetBgColor("#" + theme.Background);
}

Shape& Slide::AddCard(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return AddShape("roundRect", x, y, w, h).SetCornerRadius(160000).SetShadow(true);
}

Shape& Slide::AddGlassCard(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t alpha) {
  return AddShape("roundRect", x, y, w, h).SetCornerRadius(160000).SetGlass(alpha).SetShadow(true);
}

Shape& Slide::AddKPICard(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::string_view value,
                         std::string_view label, std::string_view valueColor, std::string_view accentColor) {
  // The reference is used after three more AddShape calls and then returned, so shapes must stay
  // in place while others are added.
  Shape& card = AddShape("roundRect", x, y, w, h).SetCornerRadius(160000).SetShadow(true).SetFill("#1A2540");
  card.SetStroke("334155", 6000);
  AddShape("rect", Inset(x, w, 10, 100), Inset(y, h, 15, 100), part(w, 15, 100), 30000)
      .SetFill("#" + std::string(withoutHash(accentColor)));
  Shape& v = AddShape("rect", x, Inset(y, h, 25, 100), w, part(h, 45, 100));
  v.Text = std::string(value);
  // Hundredths of a point: 3600 is 36 pt, and the label's 1000 is 10 pt.
  v.FontSize = 3600;
  v.FontBold = true;
  v.FontColor = "#" + std::string(withoutHash(valueColor));
  v.Font = "Space Grotesk";
  Shape& l = AddShape("rect", x, Inset(y, h, 72, 100), w, part(h, 20, 100));
  l.Text = std::string(label);
  l.FontSize = 1000;
  l.FontColor = "94A3B8";
  l.Font = "Inter";
  return card;
}

Shape& Slide::AddPill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::string_view text,
                      std::string_view color) {
  Shape& p = AddShape("roundRect", x, y, w, h).SetCornerRadius(h / 2).SetFill(std::string(color));
  p.Text = std::string(text);
  p.FontSize = 900;
  p.FontBold = true;
  p.FontColor = "FFFFFF";
  p.Font = "Inter";
  return p;
}

// Each line becomes its own run, and the package writer gives every run its own paragraph, which
// keeps the lines apart.
Shape& Slide::AddCodeBlock(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                           const std::vector<std::string>& lines, std::int64_t fontSize, std::string_view bgColor) {
  std::vector<TextRun> runs;
  runs.reserve(lines.size());
  for (const auto& line : lines) {
    TextRun r;
    r.Text = line;
    // 0 means 12 pt; any other size goes through a throwaway Shape, so it follows the same rule as
    // SetFontSize on a real one.
    r.Size = fontSize == 0 ? 1200 : Shape{}.SetFontSize(fontSize).FontSize;
    r.Color = "86EFAC";
    r.Font = "Consolas";
    runs.push_back(std::move(r));
  }
  Shape& s = AddShape("roundRect", x, y, w, h)
                 .SetFill("#" + std::string(bgColor.empty() ? std::string_view("0B1120") : bgColor))
                 .SetCornerRadius(120000);
  s.SetStroke("1e293b", 8000);
  s.SetMultiText(std::move(runs)).SetTextAlign("l").SetTextAnchor("t");
  return s;
}

}  // namespace quillmere::builders::pptbuilder
