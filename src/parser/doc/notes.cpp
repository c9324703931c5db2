/*
 * Recovers the text of a document's footnotes and builds the footnote section that closes its
 * blocks. extractFootnotes takes the texts from the best source the file offers and records
 * whether the file itself gave their boundaries. FootnoteScan is then fed the body's blocks in
 * document order, gathering note marks and, when asked to, body text and author lines; finish()
 * must come after the last of them. Texts from stated boundaries are kept as they are, while
 * guessed ones are checked against the body and may be replaced by author information.
 */
#include "parser/doc/notes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"
#include "base/utf8.h"
#include "parser/doc/lists.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

namespace {

// Covers tab, line, page and paragraph breaks (9 to 13) as well as the space, so a note of several
// paragraphs becomes one line.
bool isSpace(char32_t c) { return c == ' ' || (c >= 9 && c <= 13); }

// The characters of a range of the story, field instructions dropped (a note
// can hold a link as well as the body can).
std::vector<char32_t> storyRange(ByteView wd, const std::vector<Piece>& pieces, std::uint32_t from, std::uint32_t to,
                                 int codepage) {
  if (from >= to) return {};
  return dropFieldCodes(decodeStoryChars(wd, pieces, from, to, codepage));
}

// The first FIB pair whose CPs run from the start to the end of the
// footnote story: a guess at the note boundaries for files that lack them.
std::vector<std::uint32_t> findFootnoteBounds(ByteView wd, ByteView table, const Fib& fib) {
  for (std::size_t i = 0; i < 130; ++i) {
    std::size_t at = 154 + 8 * i;
    if (!wd.has(at, 8)) break;
    std::uint32_t fc = wd.u32(at), lcb = wd.u32(at + 4);
    if (lcb == 0 || lcb < 12 || !table.has(fc, lcb)) continue;
    // n entries take n + 1 CPs of 4 bytes and then 4 bytes of data each, 8n + 4 in all. An lcb of
    // 28 gives n = 3, with the last CP at byte 12; 12 is the least lcb that holds an entry.
    std::size_t n = (lcb - 4) / 8;
    ByteView plc = table.sub(fc, lcb);
    // The sum is made in 64 bits so that large counts cannot wrap round to a false match.
    if (plc.u32(0) != fib.ccpText || plc.u32(4 * n) != static_cast<std::uint64_t>(fib.ccpText) + fib.ccpFtn) continue;
    std::vector<std::uint32_t> cps;
    for (std::size_t k = 0; k <= n; ++k) cps.push_back(plc.u32(4 * k));
    return cps;
  }
  return {};
}

}  // namespace

// A run of white space becomes one space, written only when a kept character follows, so none is
// left at either end. The characters 2, space, A, 13, 13, B, 13 give "A B".
std::string cleanFootnoteText(const std::vector<char32_t>& chars) {
  std::vector<char32_t> out;
  out.reserve(chars.size());
  bool space = false;
  for (char32_t c : chars) {
    if (c == 1 || c == 2 || c == 3 || c == 5 || c == 7 || c == 8 || c == 0x14) continue;
    if (isSpace(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return storyText(out);
}

// Splits a footnote story without known boundaries at each pair of 7s. The characters a, 7, 7, b,
// 7, c give "a" and "b c". Parts that clean to nothing are dropped, so a note's number is its
// place among the parts that have text.
std::vector<std::string> splitFootnoteBlob(const std::vector<char32_t>& chars) {
  std::vector<std::string> out;
  std::vector<char32_t> part;
  auto flush = [&] {
    // A lone 7 is turned into a space first, since cleanFootnoteText would drop it and join the
    // words on either side.
    for (auto& c : part)
      if (c == 7) c = ' ';
    std::string text = cleanFootnoteText(part);
    if (!text.empty()) out.push_back(std::move(text));
    part.clear();
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == 7 && i + 1 < chars.size() && chars[i + 1] == 7) {
      flush();
      ++i;
      continue;
    }
    part.push_back(chars[i]);
  }
  flush();
  return out;
}

// Sources are tried from the surest to the weakest: the file's boundary record, a boundary guess
// from the FIB, the whole story split at its separators, and last the raw bytes from fcMin. The
// first two and the third, when it decodes to something, end the search.
FootnoteTexts extractFootnotes(ByteView wd, ByteView table, const Fib& fib, const std::vector<Piece>& pieces,
                               int codepage) {
  FootnoteTexts out;
  if (wd.size() <= 103 || fib.ccpFtn == 0) return out;
  const std::uint32_t start = fib.ccpText;
  const std::uint64_t end64 = static_cast<std::uint64_t>(fib.ccpText) + fib.ccpFtn;
  const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end64, 0xFFFFFFFFu));

  // The file's own boundaries: CPs counted from the story's start, no data
  // per entry; the last range is the story's closing paragraph mark.
  FcLcb plc = fib.plcffndTxt;
  if (!pieces.empty() && plc.lcb >= 8 && table.has(plc.fc, plc.lcb)) {
    ByteView b = table.sub(plc.fc, plc.lcb);
    // n is the number of ranges, one less than the CPs. An lcb of 16 holds 4 CPs, so n = 3, and
    // the loop reads 2 notes, leaving out the closing range.
    std::size_t n = (b.size() - 4) / 4;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      std::uint64_t lo = static_cast<std::uint64_t>(start) + b.u32(4 * i);
      std::uint64_t hi = static_cast<std::uint64_t>(start) + b.u32(4 * (i + 1));
      // Clamping makes a range past the story empty. Its empty text is still stored, because note
      // k must stay at texts[k - 1], where the body's marks look it up.
      lo = std::min<std::uint64_t>(lo, end);
      hi = std::min<std::uint64_t>(hi, end);
      out.texts.push_back(cleanFootnoteText(
          storyRange(wd, pieces, static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi), codepage)));
    }
    out.fromBoundaries = true;
    return out;
  }

  if (!pieces.empty()) {
    auto bounds = findFootnoteBounds(wd, table, fib);
    if (!bounds.empty()) {
      // These CPs are already positions in the whole document, so the story's start is not added
      // as it is above.
      for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        out.texts.push_back(cleanFootnoteText(storyRange(wd, pieces, bounds[i], bounds[i + 1], codepage)));
      return out;
    }
    auto story = storyRange(wd, pieces, start, end, codepage);
    if (!story.empty()) {
      out.texts = splitFootnoteBlob(story);
      return out;
    }
  }
  // No piece table: the story as UTF-16 from fcMin.
  std::vector<char32_t> units;
  // Also reached when there are pieces but their footnote story decodes to nothing. The index
  // counts 2-byte units from fcMin, and units before the footnote story are passed over.
  for (std::size_t at = fib.fcMin; wd.has(at, 2); at += 2) {
    std::size_t index = (at - fib.fcMin) / 2;
    if (index >= end64) break;
    if (index >= start) units.push_back(wd.u16(at));
  }
  if (!units.empty()) out.texts = splitFootnoteBlob(dropFieldCodes(std::move(units)));
  return out;
}

namespace {

std::string collectInlinesText(const std::vector<core::Inline>& inlines) {
  std::string out;
  for (const auto& in : inlines) {
    if (const auto* t = in.as<core::Text>()) out += t->content;
    else if (const auto* tr = in.as<core::Track>()) out += tr->content;
  }
  return out;
}

// Appends without separators, which does no harm to the overlap test: normalizeCJK removes spaces
// and punctuation from both sides before they are compared.
void collectBlockText(const core::Block& b, std::string& out) {
  if (const auto* p = b.as<core::Paragraph>()) out += collectInlinesText(p->inlines);
  else if (const auto* h = b.as<core::Heading>()) out += collectInlinesText(h->inlines);
  else if (const auto* l = b.as<core::BulletList>()) {
    for (const auto& item : l->items)
      for (const auto& x : item) collectBlockText(x, out);
  } else if (const auto* t = b.as<core::Table>()) {
    for (const auto& row : t->rows)
      for (const auto& cell : row) {
        out += collectInlinesText(cell.inlines);
        for (const auto& x : cell.blocks) collectBlockText(x, out);
      }
  } else if (const auto* c = b.as<core::CodeBlock>()) out += c->code;
  else if (const auto* m = b.as<core::Math>()) out += m->formula;
  else if (const auto* s = b.as<core::FootnoteSection>()) {
    for (const auto& item : s->items) out += collectInlinesText(item.inlines);
  }
}

// Recurses through list items, so a mark in a nested list is found from the top-level block that
// holds it.
template <class Visit>
void forEachFootnoteRef(const core::Block& b, Visit&& visit) {
  auto inlines = [&](const auto& list) {
    for (const auto& in : list)
      if (const auto* f = in.template as<core::FootnoteRef>()) visit(*f);
  };
  if (const auto* p = b.as<core::Paragraph>()) inlines(p->inlines);
  else if (const auto* h = b.as<core::Heading>()) inlines(h->inlines);
  else if (const auto* l = b.as<core::BulletList>()) {
    for (const auto& item : l->items)
      for (const auto& x : item) forEachFootnoteRef(x, visit);
  } else if (const auto* t = b.as<core::Table>()) {
    for (const auto& row : t->rows)
      for (const auto& cell : row)
        for (const auto& x : cell.blocks) forEachFootnoteRef(x, visit);
  }
}

// Keeps CJK ideographs, ASCII digits and ASCII letters.
std::string normalizeCJK(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // decodeUtf8At moves i past the character it reads, which is why the loop has no step of its
    // own.
    char32_t c = base::decodeUtf8At(s, i);
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      base::appendUtf8(out, c);
  }
  return out;
}

std::string collapseSpaces(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    // Working on bytes cannot split a character: in UTF-8 the bytes of a multi-byte character are
    // 0x80 or above, outside this test whether char is signed or not.
    if (c == ' ' || (c >= 9 && c <= 13)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Author names that mark a line after the author introduction as an author
// line. None ship: a name list guessed for one kind of paper would pick up
// lines of every other document.
constexpr std::array<std::string_view, 0> kKnownAuthorNames{};

// Depends on the lines before it. Until an introduction line (作者简介) is seen, only the first line
// that opens with "(" and contains 人民政府 is taken, as the affiliation; afterwards the affiliation
// no longer changes.
void registerAuthorLine(std::string_view raw, AuthorState& st) {
  std::string_view line = base::trimAscii(raw);
  if (line.empty()) return;
  if (line.find("作者简介") != std::string_view::npos) {
    st.introSeen = true;
    // The label and one colon of each form are cut from the front, so "作者简介：X" gives "X". A label
    // further into the line stays in the text.
    if (base::startsWith(line, "作者简介")) line = base::trimAscii(line.substr(std::string_view("作者简介").size()));
    if (base::startsWith(line, "：")) line = base::trimAscii(line.substr(std::string_view("：").size()));
    if (base::startsWith(line, ":")) line = base::trimAscii(line.substr(1));
    if (!line.empty()) st.authors.emplace_back(line);
    return;
  }
  if (!st.introSeen) {
    if (st.affiliation.empty() && base::startsWith(line, "(") && line.find("人民政府") != std::string_view::npos)
      st.affiliation = std::string(line);
    return;
  }
  if (line.find("［") != std::string_view::npos || line.find("[]") != std::string_view::npos) return;
  for (std::string_view name : kKnownAuthorNames)
    if (line.find(name) != std::string_view::npos) {
      st.authors.emplace_back(line);
      return;
    }
}

// Blocks must come in document order, as st carries from one to the next whether the introduction
// has been seen.
void collectAuthorBlock(const core::Block& b, AuthorState& st) {
  if (const auto* p = b.as<core::Paragraph>()) registerAuthorLine(inlinesPlainText(p->inlines), st);
  else if (const auto* h = b.as<core::Heading>()) registerAuthorLine(inlinesPlainText(h->inlines), st);
  else if (const auto* l = b.as<core::BulletList>()) {
    for (const auto& item : l->items)
      for (const auto& x : item) collectAuthorBlock(x, st);
  } else if (const auto* t = b.as<core::Table>()) {
    for (const auto& row : t->rows)
      for (const auto& cell : row)
        for (const auto& x : cell.blocks) collectAuthorBlock(x, st);
  }
}

// Gives at most two texts, in the order finish() uses them up. Affiliation "(X)" with author "Y"
// gives "(X)； Y" and then "Y"; with only one of the two known, that one is the sole entry.
std::vector<std::string> authorInfo(const AuthorState& st) {
  std::string a = collapseSpaces(st.affiliation), joined;
  for (const auto& line : st.authors) {
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  std::string authors = collapseSpaces(joined);
  if (!a.empty() && !authors.empty()) return {a + "； " + authors, authors};
  if (!a.empty()) return {a};
  if (!authors.empty()) return {authors};
  return {};
}

}  // namespace

std::vector<std::string> collectAuthorInfo(const core::List<core::Block>& blocks) {
  AuthorState st;
  for (const auto& b : blocks) collectAuthorBlock(b, st);
  return authorInfo(st);
}

bool textOverlapsBody(const std::string& body, const std::string& note) {
  std::string b = normalizeCJK(body), n = normalizeCJK(note);
  // An empty note would be found in every body, so it has to be ruled out first.
  if (b.empty() || n.empty()) return false;
  if (b.find(n) != std::string::npos) return true;
  // A note may begin with its own number, which the body's sentence lacks: "1See annex" becomes
  // "1Seeannex" and matches a body holding "See annex" once its first byte is cut. The next test
  // allows for two digits. The lengths are in bytes and keep very short remainders from matching
  // by chance.
  if (n.size() > 4 && b.find(n.substr(1)) != std::string::npos) return true;
  if (n.size() > 8 && b.find(n.substr(2)) != std::string::npos) return true;
  return false;
}

void FootnoteScan::add(const core::Block& b) {
  forEachFootnoteRef(b, [&](const core::FootnoteRef& f) {
    anyRef_ = true;
    maxRef_ = std::max(maxRef_, f.num);
  });
  // Marks are counted even when no text is kept, since finish() needs the highest number in either
  // case.
  if (!withText_) return;
  collectBlockText(b, body_);
  collectAuthorBlock(b, authors_);
}

void FootnoteScan::finish(core::List<core::Block>& blocks) {
  if (notes_.texts.empty() && !anyRef_) return;
  std::vector<std::string> fallback;
  if (!notes_.fromBoundaries) fallback = authorInfo(authors_);
  const std::string& body = body_;
  const FootnoteTexts& notes = notes_;
  const std::int64_t maxRef = maxRef_;
  std::size_t nextFallback = 0;
  // Runs to the higher of the two counts: with 2 texts and a mark numbered 4, notes 3 and 4 are
  // also tried and can take a fallback text.
  std::int64_t count = std::max<std::int64_t>(static_cast<std::int64_t>(notes.texts.size()), maxRef);
  core::FootnoteSection section;
  for (std::int64_t k = 1; k <= count; ++k) {
    bool have = static_cast<std::size_t>(k) <= notes.texts.size();
    std::string text = have ? notes.texts[k - 1] : std::string();
    if (notes.fromBoundaries) {
      // The file's own note: kept as it is, even when it repeats the body.
      if (!have) continue;
    } else if (base::trimAscii(text).empty() || (text.size() > 7 && textOverlapsBody(body, text))) {
      // Skipping leaves a gap in the numbers instead of closing up, so that the other items still
      // match their marks.
      if (nextFallback >= fallback.size()) continue;
      text = fallback[nextFallback++];
    }
    core::FootnoteItem item;
    item.num = k;
    core::Text t;
    t.content = std::move(text);
    item.inlines.push_back(std::move(t));
    section.items.push_back(std::move(item));
  }
  if (!section.items.empty()) blocks.push_back(std::move(section));
}

void appendFootnoteSection(core::List<core::Block>& blocks, const FootnoteTexts& notes) {
  FootnoteScan scan(notes);
  // The whole body has to be scanned before finish(), which compares notes with all its text and
  // adds the section to the same list.
  for (const auto& b : blocks) scan.add(b);
  scan.finish(blocks);
}

}  // namespace quillmere::parser::doc
