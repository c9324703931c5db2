// The document PDF writer's layout: a top-down flow of the document model's
// blocks onto A4 pages with fixed 50-point margins, drawn on a Canvas.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/document.h"
#include "renderer/pdf/canvas.h"
#include "renderer/pdf/fonts.h"

namespace quillmere::renderer::pdf {

inline constexpr double kMarginLeft = 50;
inline constexpr double kMarginTop = 50;
inline constexpr double kTextRight = 545.28;
inline constexpr double kTextBottom = 791.89;
inline constexpr double kTextWidth = 495.28;
inline constexpr double kTextHeight = 741.89;
inline constexpr double kPageNumberTop = 809.89;

// Points per unit of the model.
inline constexpr double kPtPerPx = 0.75;
inline constexpr double kPtPerCm = 28.35;

// Lays every block out (at least one page), then draws the page numbers.
void layoutDocument(const core::Document& doc, Canvas& canvas, const FontBook& fonts);

// The page-number text of page n of total: `format` with "{n}" and "{total}"
// replaced ("-" for a total below 1), or n alone when `format` is empty.
std::string pageNumberText(std::string_view format, int n, int total);

}  // namespace quillmere::renderer::pdf
