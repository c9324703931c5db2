// Footnotes of a .doc file: the note texts of the footnote story and the
// footnote section that closes the body.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/document.h"
#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"
#include "parser/doc/pieces.h"

namespace quillmere::parser::doc {

struct FootnoteTexts {
  std::vector<std::string> texts;  // position i: note i + 1
  // The texts come from the file's own note boundaries (PlcffndTxt). Texts
  // guessed by the fallbacks (a search of the FIB for matching boundaries,
  // the story split at cell-mark pairs) may be wrong, and only those are
  // checked against the body and the author information.
  bool fromBoundaries = false;
};

FootnoteTexts extractFootnotes(ByteView wd, ByteView table, const Fib& fib, const std::vector<Piece>& pieces,
                               int codepage);

// Note text as it reads: marks dropped, breaks as spaces, white space runs
// collapsed, ends trimmed.
std::string cleanFootnoteText(const std::vector<char32_t>& chars);
// A story without boundaries, split at each pair of cell marks.
std::vector<std::string> splitFootnoteBlob(const std::vector<char32_t>& chars);

// Appends the footnote section when there are notes or note references.
void appendFootnoteSection(core::List<core::Block>& blocks, const FootnoteTexts& notes);

// Lines of a paper's author information, gathered block by block.
struct AuthorState {
  std::string affiliation;
  std::vector<std::string> authors;
  bool introSeen = false;
};

// appendFootnoteSection over blocks handed over one at a time (a reader
// that writes its blocks out as it finishes them): each top-level block in
// order, then finish with the blocks still held.
class FootnoteScan {
 public:
  // `withText` false leaves out the body text and author information,
  // which only guessed notes are checked against: for notes from the file's
  // own boundaries, or a story with neither notes nor note marks.
  explicit FootnoteScan(const FootnoteTexts& notes, bool withText = true)
      : notes_(notes), withText_(withText && !notes.fromBoundaries) {}
  void add(const core::Block& b);
  void finish(core::List<core::Block>& blocks);

 private:
  const FootnoteTexts& notes_;
  bool withText_;
  std::int64_t maxRef_ = 0;
  bool anyRef_ = false;
  std::string body_;
  AuthorState authors_;
};

// The author information of a paper-like document, the texts that stand in
// for guessed notes that turn out blank or copied from the body.
std::vector<std::string> collectAuthorInfo(const core::List<core::Block>& blocks);
bool textOverlapsBody(const std::string& body, const std::string& note);

}  // namespace quillmere::parser::doc
