// The .ppt reader's passes over the main stream: slides with their texts
// (the slide list's placeholder texts first), notes paired with their
// slides, the deck's background colour, and the persist directory that ties
// slide-list entries to Slide containers.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parser/parser.h"

namespace quillmere::parser::ppt {

struct slideText {
  std::string title;
  std::vector<std::string> body;
  uint32_t slideId = 0;  // from the slide list; 0 when unknown
};

// persist id -> offset of its record in the main stream, from the edit
// chain the Current User stream points at (or, without one, every persist
// directory in stream order, later entries winning).
std::map<uint32_t, uint32_t> persistDirectory(std::string_view stream, std::optional<uint32_t> currentEdit);
// offsetToCurrentEdit of the Current User stream, when it holds one.
std::optional<uint32_t> currentEditOffset(std::string_view currentUser);

std::vector<slideText> collectSlides(std::string_view stream, const std::map<uint32_t, uint32_t>& persist);
// One notes text per slide (empty where it has none).
std::vector<std::string> collectNotes(std::string_view stream, const std::vector<slideText>& slides);
std::string extractBg(std::string_view range);

// The whole read of a .ppt file's bytes.
Result<ParseResult> readPpt(std::string_view bytes);

}  // namespace quillmere::parser::ppt
