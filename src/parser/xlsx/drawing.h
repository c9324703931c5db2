// Pictures of a sheet's drawing part (xl/drawings/drawingN.xml): where each is
// anchored and the sizes the part records for it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::parser::xlsx {

inline constexpr int64_t kEmuPerPixel = 9525;

struct AnchorMarker {
  int64_t col = 0, row = 0;        // 0-based
  int64_t colOff = 0, rowOff = 0;  // EMU
};

enum class AnchorKind { TwoCell, OneCell, Absolute };

struct DrawingPicture {
  AnchorKind kind = AnchorKind::TwoCell;
  AnchorMarker from, to;     // to: two-cell anchors only
  int64_t posX = 0, posY = 0;  // absolute anchors, EMU
  int64_t extCx = 0, extCy = 0;    // the anchor's own ext (one-cell, absolute), 0 when none
  int64_t xfrmCx = 0, xfrmCy = 0;  // the picture's a:xfrm/a:ext, 0 when none
  std::string embed;               // relationship id of the picture's bytes
  std::string name;
};

// Pictures in document order. Pictures inside group shapes take their group's
// anchor; alternate content is read from its first choice only.
std::vector<DrawingPicture> parseDrawing(std::string_view xml);

}  // namespace quillmere::parser::xlsx
