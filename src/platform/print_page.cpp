/*
 * Checks the page's six numbers in order, count and type first, then paper size, then margins, and
 * turns the paper to portrait only after the margins were measured against the page as laid out.
 */
#include "platform/print_page.h"

#include <array>
#include <cmath>

namespace quillmere::platform {

namespace {
constexpr double kSmallestMm = 10;
constexpr double kLargestMm = 2000;
}  // namespace

Result<PrintPage> printPageFromArgs(const nlohmann::json& args) {
  if (!args.is_array() || args.size() != 6) return makeError("print page: six numbers expected");
  std::array<double, 6> v{};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!args[i].is_number()) return makeError("print page: six numbers expected");
    v[i] = args[i].get<double>();
    // NaN compares false with every limit below, so it would pass them all.
    if (!std::isfinite(v[i])) return makeError("print page: six numbers expected");
  }
  const double width = v[0], height = v[1];
  if (width < kSmallestMm || height < kSmallestMm || width > kLargestMm || height > kLargestMm)
    return makeError("print page: paper size out of range");
  PrintPage p;
  p.top = v[2];
  p.right = v[3];
  p.bottom = v[4];
  p.left = v[5];
  if (p.top < 0 || p.right < 0 || p.bottom < 0 || p.left < 0) return makeError("print page: negative margin");
  if (width - p.left - p.right < kSmallestMm || height - p.top - p.bottom < kSmallestMm)
    return makeError("print page: margins larger than the paper");
  // 297 by 210 is stored as 210 by 297 and landscape; a square page is portrait.
  p.landscape = width > height;
  p.paperWidthMm = p.landscape ? height : width;
  p.paperHeightMm = p.landscape ? width : height;
  return p;
}

}  // namespace quillmere::platform
