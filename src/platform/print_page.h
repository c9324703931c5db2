// The paper of the page's next print. The web view lays printed pages out on
// the print operation's page setup (paper and margins), not on the page's
// own @page rule, so the page hands its chosen paper to the window first.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace quillmere::platform {

struct PrintPage {
  // The paper in portrait, in millimetres, and whether it is turned.
  double paperWidthMm = 0;
  double paperHeightMm = 0;
  bool landscape = false;
  // Margins of the page as it is printed (after turning), in millimetres.
  double top = 0, right = 0, bottom = 0, left = 0;
};

// From the page's arguments [width, height, top, right, bottom, left]: the
// page's width and height as laid out (a wider than high page is landscape)
// and its margins, all millimetres. Refused: anything not a finite number,
// papers outside 10 to 2000 mm, negative margins, margins that leave less
// than 10 mm of the page across or down.
Result<PrintPage> printPageFromArgs(const nlohmann::json& args);

}  // namespace quillmere::platform
