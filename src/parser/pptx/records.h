// What reading a slide part gives: shape, paragraph and run records of the
// slide JSON's read form, the slide's texts, and the master's text styles
// that runs without a style of their own fall back to.
#pragma once
#include <cstdint>
#include <map>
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

// The master's run styles by text category ("title", "body", "other").
struct MasterExtras {
  std::map<std::string, std::string> clrMap;
  std::map<std::string, RunDef> txStyles;
};

struct SlideContent {
  std::string title;
  std::vector<std::string> bullets;
  std::string notes, bg, transition;
  std::vector<ShapeDef> shapes;
};

// Read-form JSON: keys left out when empty, zero or false (kind and box
// always there); `paras` when the shape has paragraphs, a paragraph's `runs`
// null when it has none.
core::Json shapeJson(const ShapeDef& s);
// The list, or null when there is none.
core::Json shapesJson(const std::vector<ShapeDef>& shapes);

}  // namespace quillmere::parser::pptx
