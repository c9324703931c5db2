/*
 * Picks the speaker text out of a notes slide's shapes.
 */
#include "parser/pptx/notes.h"

#include <string_view>

#include "base/ascii.h"

namespace quillmere::parser::pptx {

std::string notesText(const SlideContent& notesSlide) {
  // The first body placeholder decides even when its text is empty; the fallback below runs only
  // without one.
  for (const auto& s : notesSlide.shapes)
    if (s.ph == "body") return s.text;
  std::string out;
  for (const auto& s : notesSlide.shapes) {
    std::string_view ph = s.ph;
    if (s.kind != "text" || ph == "sldImg" || ph == "sldNum" || ph == "dt" || ph == "hdr" || ph == "ftr") continue;
    if (base::trimAscii(s.text).empty()) continue;
    if (!out.empty()) out += '\n';
    out += s.text;
  }
  return out;
}

}  // namespace quillmere::parser::pptx
