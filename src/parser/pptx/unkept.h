// What a presentation package holds beyond what the read carries into slide
// JSON. The reader knows the parts it carries (slides, notes, the pictures it
// took, diagrams, the first master's colours and background, the layouts'
// boxes, the theme's colours) and the package's plumbing, which a save
// rebuilds; everything else it finds becomes a warning that a save in this
// format will not keep it.
#pragma once
#include <vector>

#include "core/document.h"
#include "parser/pptx/package.h"
#include "parser/pptx/records.h"

namespace quillmere::parser::pptx {

struct ReadSummary {
  Dropped slides;                     // met on the slides
  Dropped master;                     // met on the first master
  const std::vector<ShapeDef>* masterShapes = nullptr;
  std::string firstMaster;            // its part name, "" when there is none
};

// Level "warn", stage "map", `unkept` set; English messages naming the thing
// and its count ("tables (4) are not kept").
std::vector<core::Warning> unkeptWarnings(Package& pkg, const ReadSummary& read);

}  // namespace quillmere::parser::pptx
