// The formatted pass: paragraphs, headings, runs, lists, tables, pictures
// and footnotes rebuilt from the file's formatting records, and the footer's
// page-number format.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/document.h"
#include "parser/doc/container.h"
#include "parser/doc/fib.h"
#include "parser/doc/fkp.h"
#include "parser/doc/notes.h"
#include "parser/doc/pictures.h"
#include "parser/doc/pieces.h"
#include "parser/doc/styles.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

struct FormattedResult {
  // Empty when the pass gave nothing or met a fault while assembling: the
  // raw pass then supplies the blocks, and `pageNumber` (found before the
  // fault) still applies.
  core::List<core::Block> blocks;
  std::optional<core::PageNumberConfig> pageNumber;
  // Every block went to the sink instead (and `blocks` is empty).
  bool streamed = false;
};

// Takes the finished top-level blocks one at a time, in order, so the
// document is never held whole. When the pass then gives nothing or falls
// back (a fault, `streamed` false), what it took must be dropped.
using BlockSink = std::function<void(core::Block&)>;

// None when the pass cannot run (no formatting records, no story); a
// ByteFault thrown before the page-number record is read ends it the same way.
// Deferred, the pictures' sources are left for writeDeferredSource.
std::optional<FormattedResult> extractFormattedBlocks(const Streams& streams, const Fib& fib,
                                                      bool deferPictures = false, const BlockSink* sink = nullptr);

// Finds a character's run by its byte position; faster than findSpan when
// positions mostly rise, with the same answers.
class SpanCursor {
 public:
  explicit SpanCursor(const std::vector<Span>& spans);
  const Span* find(std::uint32_t pos);

 private:
  const std::vector<Span>& spans_;
  bool ordered_ = true;  // fcEnd never falls: the cursor's shortcut holds
  std::size_t at_ = 0;
};

// What the runs of one paragraph are built from.
struct InlineContext {
  const DecodedStory& story;  // field instructions already dropped
  const std::vector<LinkSpan>& links;  // the story's link results, in order
  SpanCursor& chpx;
  PropertyResolver& props;
  const std::vector<std::string>& fonts;
  const FootnoteTexts& notes;
  std::int64_t& noteCounter;  // shared by the whole document
  PictureSource& data;        // the Data stream
  const PictureStore& pictures;
  const std::vector<Piece>& pieces;
  bool deferPictures = false;  // sources written only with the JSON
  std::size_t elements = 0;   // paragraphs, cells and runs built so far
};

// The inlines of the story's characters [from, to) in a paragraph of style
// `istd`: runs, with those of a link's result in a Hyperlink (a picture or a
// note mark stays outside it, and the runs after it make a link of their
// own). Throws TooManyElements past the model's element cap.
core::List<core::Inline> buildInlines(std::size_t from, std::size_t to, int istd, InlineContext& ctx);

}  // namespace quillmere::parser::doc
