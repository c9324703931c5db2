// SmartArt diagrams as plain boxes: the shapes an office suite drew for the
// diagram (its drawing part) scaled into the frame, or, without a usable
// drawing, one box per node text stacked in the frame.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/pptx/colors.h"
#include "parser/pptx/package.h"
#include "parser/pptx/records.h"

namespace quillmere::parser::pptx {

struct FrameBox {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
};

// What the data part gives: the node texts in order, and the relationship id
// (of the slide) of the drawing the diagram was drawn into, when it names one.
struct DiagramData {
  std::vector<std::string> texts;
  std::string drawingRelId;
};
DiagramData parseDiagramData(std::string_view dataXml);

// The drawing part's shapes with both a box and a size, scaled to fit the
// frame with their proportions kept and centred in it; none when the
// drawing holds none or its content has no width or height.
std::vector<ShapeDef> parseDiagramDrawing(std::string_view drawingXml, const ThemeScheme& scheme, FrameBox frame);

// The frame's diagram through its data relationship. The drawing is the one
// the data part names; else the slide's drawing numbered like the data part
// (data2, drawing2); else the first drawing among the slide's relationships.
std::vector<ShapeDef> parseSmartArt(Package& pkg, const RelTable* rels, const std::string& slidePart,
                                    std::string_view dataRelId, const ThemeScheme& scheme, FrameBox frame);

}  // namespace quillmere::parser::pptx
