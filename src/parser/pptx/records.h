// What reading a slide part gives: shape, paragraph and run records of the
// slide JSON's read form, the slide's texts, and the master's text styles
// that runs without a style of their own fall back to.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/document.h"

namespace quillmere::parser::pptx {

struct RunDef {
  std::string text, color;
  int64_t sizePt = 0;
  bool bold = false, italic = false, underline = false;
  std::string font;
};

struct ParaDef {
  std::string align;
  std::vector<RunDef> runs;
};

struct ShapeDef {
  std::string kind;  // "text", "pic" or "rect"
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string fill, text, color;
  int64_t sizePt = 0;
  bool bold = false, italic = false, underline = false;
  std::string font, align, vanchor, geom, ph, lineColor;
  int64_t lineWpt = 0;
  std::string gradient;
  bool shadow = false, glow = false;
  std::string glowColor;
  double rotation = 0;
  bool bullet = false, numbered = false;
  double lineHeight = 0;
  int64_t indent = 0;
  std::string link;
  std::vector<ParaDef> paras;
  std::string img, groupId;
};

// What one level of a list style says of its paragraphs: the alignment
// word ("l", "c", "r"; "" when it sets none) and the bullet.
enum class Bullet : uint8_t { Unset, None, Char, Number };
struct LevelStyle {
  std::string align;
  Bullet bullet = Bullet::Unset;
  bool operator==(const LevelStyle&) const = default;
};
// Levels 1 to 9.
using ListStyle = std::array<LevelStyle, 9>;

// The master's run styles by text category ("title", "body", "other"), and
// the paragraph styles of its text styles by the same names.
struct MasterExtras {
  std::map<std::string, std::string> clrMap;
  std::map<std::string, RunDef> txStyles;
  std::map<std::string, ListStyle> paraStyles;
};

// A gradient fill: stops at 0..100 % in the order written, the angle of a
// linear one in degrees (0 for any other kind).
struct GradientStop {
  double pos = 0;
  std::string color;  // "#RRGGBB"
  bool operator==(const GradientStop&) const = default;
};
struct Gradient {
  double angle = 0;
  std::vector<GradientStop> stops;
  bool operator==(const Gradient&) const = default;
};
// {angle, stops: [{pos, color}]}, numbers whole where they are.
core::Json gradientJson(const Gradient& g);

// What a read met that slide JSON has no place for: graphic frames by what
// they hold, and animation effects.
struct Dropped {
  int64_t tables = 0, charts = 0, objects = 0, otherObjects = 0, animations = 0;
  Dropped& operator+=(const Dropped& o) {
    tables += o.tables, charts += o.charts, objects += o.objects, otherObjects += o.otherObjects;
    animations += o.animations;
    return *this;
  }
};

struct SlideContent {
  std::string title;
  std::vector<std::string> bullets;
  std::string notes, bg, transition;
  std::vector<ShapeDef> shapes;
  bool hidden = false;              // the slide is left out of the show
  std::optional<Gradient> bgGradient;  // the own background's, when it is one
  Dropped dropped;
};

// Read-form JSON: keys left out when empty, zero or false (kind and box
// always there); `paras` when the shape has paragraphs, a paragraph's `runs`
// null when it has none.
core::Json shapeJson(const ShapeDef& s);
// The list, or null when there is none.
core::Json shapesJson(const std::vector<ShapeDef>& shapes);

}  // namespace quillmere::parser::pptx
