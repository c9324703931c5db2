// Reading one slide part (or a master, or a notes slide) in a single pass
// over its tokens, without building a tree: one shape, one paragraph and one
// run under construction, a stack of the enclosing groups, and flags saying
// inside which elements the reader stands.
#pragma once
#include <string>
#include <string_view>

#include "parser/pptx/package.h"
#include "parser/pptx/placeholders.h"
#include "parser/pptx/records.h"

namespace quillmere::parser::pptx {

struct SlideInputs {
  Package* pkg = nullptr;
  std::string partName;
  // The slide's relationships; none for the master, and when the slide has
  // no relationships part (then no pictures and no links resolve).
  const RelTable* rels = nullptr;
  const MasterExtras* extras = nullptr;  // none: no master text styles
  const PhTables* layout = nullptr;      // none: an empty table
  const PhTables* master = nullptr;
};

// Never fails: reading stops at the end of the part or at its first XML
// fault, and what was complete by then is returned.
SlideContent parseSlide(std::string_view partXml, const SlideInputs& in);

// The text category of a placeholder type: "title", "body" or "other".
std::string textCategory(std::string_view phType, bool hasIndex);

}  // namespace quillmere::parser::pptx
