// The streams of a .doc file, taken from the compound file's root storage
// only: an embedded object keeps its own WordDocument and table streams in a
// nested storage (ObjectPool/_N/...), and those must never stand in for the
// file's own.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::parser::doc {

// The streams' bytes as views into the file's bytes or into the container
// reader's copies, which the record keeps (so the file's bytes must outlive
// it; moving it keeps the views valid).
struct Streams {
  std::string_view wordDocument;
  std::string_view table;  // 1Table or 0Table, as the FIB names it
  std::string tableName;
  std::string_view data;
  bool hasSummary = false;
  std::vector<std::shared_ptr<void>> owned;
};

// Errors: "open ole container: <cause>", "missing WordDocument stream".
// The Data stream (pictures) is read only when asked for.
Result<Streams> readStreams(std::string_view bytes, bool withData = true);

}  // namespace quillmere::parser::doc
