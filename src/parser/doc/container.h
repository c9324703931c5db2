// The streams of a .doc file, taken from the compound file's root storage
// only: an embedded object keeps its own WordDocument and table streams in a
// nested storage (ObjectPool/_N/...), and those must never stand in for the
// file's own.
#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillmere::parser::doc {

struct Streams {
  std::string wordDocument;
  std::string table;  // 1Table or 0Table, as the FIB names it
  std::string tableName;
  std::string data;
  bool hasSummary = false;
};

// Errors: "open ole container: <cause>", "missing WordDocument stream".
Result<Streams> readStreams(std::string_view bytes);

}  // namespace quillmere::parser::doc
