// The deck model's operations: shapes with their defaults, bullets and
// backgrounds. The package itself is package.cpp.
#include <limits>
#include <unordered_map>

#include "builders/pptbuilder/presentation.h"

namespace quillmere::builders::pptbuilder {

std::string_view ShapePreset(std::string_view name) {
  // Built once, on the first call. Keys and values are views of string literals, so the returned
  // view stays valid for the whole run. Some names share a preset: "arrow" gives "rightArrow" and
  // "star" gives "star5". Matching is exact, so "Ellipse" is not found and comes out as a
  // rectangle.
  static const std::unordered_map<std::string_view, std::string_view> kPresets = {
      {"rect", "rect"},         {"roundRect", "roundRect"}, {"ellipse", "ellipse"},
      {"triangle", "triangle"}, {"diamond", "diamond"},     {"arrow", "rightArrow"},
      {"rightArrow", "rightArrow"}, {"leftArrow", "leftArrow"}, {"upArrow", "upArrow"},
      {"downArrow", "downArrow"}, {"star5", "star5"},       {"star", "star5"},
      {"hexagon", "hexagon"},   {"pentagon", "pentagon"},   {"octagon", "octagon"},
      {"heart", "heart"},       {"cloud", "cloud"},         {"callout", "wedgeRectCallout"},
  };
  auto it = kPresets.find(name);
  return it == kPresets.end() ? std::string_view("rect") : it->second;
}

Shape& Shape::SetFontSize(std::int64_t points) {
  // Saturates instead of overflowing; the writer keeps sizes in range.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 100;
  // 14 points become 1400. Beyond kMax the product would overflow, so the result stops at the
  // largest multiple of 100 that fits, and likewise below zero.
  FontSize = points > kMax ? kMax * 100 : points < -kMax ? -kMax * 100 : points * 100;
  return *this;
}

Slide& Slide::AddBullets(std::vector<std::string> items) {
  // Adds to the bullets already there, so repeated calls build up one list.
  for (auto& b : items) bullets.push_back(std::move(b));
  return *this;
}

Slide& Slide::SetBgGradient(std::vector<std::string> colors, std::int64_t angle) {
  bgGradient = BgGradient{std::move(colors), angle, "linear"};
  return *this;
}

Slide& Slide::SetBgAurora(std::string baseColor, std::vector<AuroraGlow> glows) {
  bgAurora = BgAurora{std::move(baseColor), std::move(glows)};
  return *this;
}

Shape& Slide::AddShape(std::string type, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  // Fields not set here keep the defaults of Shape; zero or negative sizes are stored as given.
  Shape& s = shapes.emplace_back();
  s.Type = std::move(type);
  s.X = x;
  s.Y = y;
  s.W = w;
  s.H = h;
  return s;
}

}  // namespace quillmere::builders::pptbuilder
