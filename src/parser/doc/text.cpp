/*
 * Produces UTF-8 text from a .doc file's streams and answers whether there is any worth reading.
 * The piece table is tried first, then UTF-16 units from fcMin, and last a scan of the raw bytes
 * for printable lines. Field instructions are removed on the way by FieldFilter, which carries
 * state between characters and so has to see a story in order from its start. extractTextFIB and
 * hasText go through the sources in the same order, so a change to one usually needs its match in
 * the other.
 */
#include "parser/doc/text.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quillmere::parser::doc {

// Compacts the story in place: w never passes i, so a write lands only on a slot already read. The
// parallel arrays move and shrink together to keep one index valid for all. Link spans count in
// filtered positions: a link showing "ab" at the start of the story gives [0, 2), whatever its
// instruction's length.
DecodedStory dropFieldCodes(DecodedStory story, std::vector<LinkSpan>* links) {
  FieldFilter f(links != nullptr);
  std::size_t w = 0;
  std::size_t last = 0;  // the link of the last kept character
  for (std::size_t i = 0; i < story.size(); ++i) {
    if (!f.keep(story.chars[i])) continue;
    if (links) {
      const std::size_t id = f.linkId();
      // Comparing numbers rather than addresses keeps two adjoining links to the same target as
      // separate spans.
      if (id != 0 && id == last) links->back().to = w + 1;
      else if (id != 0) links->push_back(LinkSpan{w, w + 1, *f.link()});
      last = id;
    }
    story.chars[w] = story.chars[i];
    story.bytePos[w] = story.bytePos[i];
    if (story.withCps) story.cps[w] = story.cps[i];
    ++w;
  }
  story.chars.resize(w);
  story.bytePos.resize(w);
  if (story.withCps) story.cps.resize(w);
  return story;
}

namespace {

// Blanks and control characters (an instruction may hold an object's anchor)
// part a field's arguments.
bool fieldSpace(char32_t c) { return c <= ' ' || c == 0xA0 || c == 0x3000; }

}  // namespace

// Walks the instruction once with i as the shared cursor: HYPERLINK "a.htm" \l "p2" gives
// a.htm#p2, and with the \l part alone the result is #p2. Each round of the loop moves i forward,
// even for a lone backslash, which is read as a plain argument.
std::string hyperlinkTarget(const std::vector<char32_t>& in) {
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < in.size() && fieldSpace(in[i])) ++i;
  };
  // One argument: a quoted text (a doubled backslash is one, a backslash
  // before a quote keeps the quote), else the characters up to a space.
  auto argument = [&] {
    std::vector<char32_t> out;
    if (i < in.size() && in[i] == '"') {
      for (++i; i < in.size() && in[i] != '"'; ++i) {
        if (in[i] == '\\' && i + 1 < in.size() && (in[i + 1] == '\\' || in[i + 1] == '"')) ++i;
        out.push_back(in[i]);
      }
      // Steps over the closing quote; a text without one runs to the end of the instruction.
      if (i < in.size()) ++i;
    } else {
      for (; i < in.size() && !fieldSpace(in[i]); ++i) out.push_back(in[i]);
    }
    return storyText(out);
  };
  skipSpace();
  std::string word = argument();
  if (base::toUpperAscii(word) != "HYPERLINK") return {};
  std::string address, place;
  while (true) {
    skipSpace();
    if (i >= in.size()) break;
    if (in[i] == '\\' && i + 1 < in.size() && !fieldSpace(in[i + 1])) {
      char32_t sw = in[i + 1];
      i += 2;
      // \l names a place; \o (a tip) and \t (a frame) take an argument too.
      if (sw == 'l' || sw == 'L') {
        skipSpace();
        place = argument();
      } else if (sw == 'o' || sw == 'O' || sw == 't' || sw == 'T') {
        skipSpace();
        // Read only to move past it, or the tip or frame name would be taken for the address.
        argument();
      }
      continue;
    }
    std::string a = argument();
    // The first plain argument that is not empty wins; later ones are read and dropped.
    if (address.empty()) address = std::move(a);
  }
  if (!place.empty()) address += "#" + place;
  return address;
}

std::vector<char32_t> dropFieldCodes(std::vector<char32_t> chars) {
  FieldFilter f;
  std::size_t w = 0;
  for (char32_t c : chars)
    if (f.keep(c)) chars[w++] = c;
  chars.resize(w);
  return chars;
}

std::string utf16leToString(std::string_view bytes) {
  std::vector<char32_t> units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return storyText(units);
}

namespace {

// Spaces other than U+0020, format characters, private-use and unassigned code points fall to the
// default, so in scanText they end a line.
bool printable(char32_t c) {
  if (c == ' ') return true;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER: case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION: case U_END_PUNCTUATION: case U_CONNECTOR_PUNCTUATION: case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION: case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

// Judges the first 4096 bytes as pairs: with 60 low bytes in the ASCII range, fewer than 30 high
// bytes may be non-zero. Single-byte text fails because its second bytes are letters too. The
// integer division means one ASCII low byte alone is not enough.
bool detectUtf16(std::string_view b) {
  std::size_t n = std::min<std::size_t>(b.size(), 4096) / 2;
  std::size_t ascii = 0, high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char lo = static_cast<unsigned char>(b[2 * i]), hi = static_cast<unsigned char>(b[2 * i + 1]);
    if (lo >= 32 && lo <= 126) ++ascii;
    if (hi != 0) ++high;
  }
  return ascii > 0 && high < ascii / 2;
}

}  // namespace

// Collects characters in line and moves them to out at a break, so empty lines vanish. An
// unprintable character is a break too, which keeps texts apart that have binary data between
// them. The last line gets no line feed.
std::string scanText(std::string_view bytes) {
  std::string out, line;
  auto endLine = [&] {
    if (!line.empty()) {
      out += line;
      out += '\n';
      line.clear();
    }
  };
  auto unit = [&](char32_t c) {
    if (c == 7 || c == 11 || c == 12) line += ' ';
    else if (c == 9) line += '\t';
    else if (c == 10 || c == 13) endLine();
    else if (c < 0xD800 || c > 0xDFFF ? printable(c) : false) base::appendUtf8(line, c);
    else endLine();
  };
  if (detectUtf16(bytes)) {
    std::size_t i = 0;
    // The byte order mark is skipped, as it would otherwise be handled as a character.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
      i = 2;
    for (; i + 1 < bytes.size(); i += 2) {
      char32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
      // A surrogate pair is one character.
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
        char32_t lo = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // D83D and DE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of 2 below, with
          // the loop's own, passes all four bytes.
          unit(0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00));
          i += 2;
          continue;
        }
      }
      unit(c);
    }
  } else {
    // Each byte stands for the code point of the same value, so 0xE9 is é and 0x80 to 0x9F end the
    // line.
    for (unsigned char b : bytes) unit(b);
  }
  out += line;
  return out;
}

std::vector<char32_t> mainStoryChars(ByteView wd, ByteView table, const Fib& fib) {
  // A character takes at least one byte, so a count above the stream's size cannot be right.
  if (wd.size() < 80 || fib.ccpText == 0 || fib.ccpText > wd.size()) return {};
  std::vector<char32_t> chars;
  if (!table.empty()) chars = mainStoryText(wd, table, fib);
  if (chars.empty() && fib.fcMin < wd.size()) {
    // The 64-bit factor keeps a large count from wrapping before it is clamped to the stream.
    std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(wd.size(), fib.fcMin + 2ull * fib.ccpText));
    for (std::size_t i = fib.fcMin; i + 1 < end; i += 2) chars.push_back(wd.u16(i));
  }
  return dropFieldCodes(std::move(chars));
}

namespace {

// Appends story characters as UTF-8 the way the text check reads them:
// marks as line breaks, tabs and spaces, surrogate pairs joined.
class TextSink {
 public:
  explicit TextSink(std::string& out) : out_(out) {}
  void put(char32_t c) {
    if (c >= 0xDC00 && c <= 0xDFFF && high_) {
      base::appendUtf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (c - 0xDC00));
      high_ = 0;
      return;
    }
    // The held first half found no partner; it is written as a replacement before c is handled in
    // its own right.
    if (high_) {
      base::appendUtf8(out_, base::kReplacement);
      high_ = 0;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      high_ = c;
      return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) c = base::kReplacement;
    else if (c == 13 || c == 8) c = '\n';
    else if (c == 11 || c == 12) c = ' ';
    else if (c == 7) c = '\t';
    if (c < 0x80) out_.push_back(static_cast<char>(c));
    else base::appendUtf8(out_, c);
  }
  // To be called after the last character, or a first half still held would be lost.
  void finish() {
    if (high_) base::appendUtf8(out_, base::kReplacement);
    high_ = 0;
  }

 private:
  std::string& out_;
  char32_t high_ = 0;
};

}  // namespace

std::string extractTextFIB(ByteView wd, ByteView table, const Fib& fib) {
  if (wd.size() < 80 || fib.ccpText == 0 || fib.ccpText > wd.size()) return scanText(wd.bytes());
  std::string out;
  if (!table.empty()) {
    auto pieces = piecesOf(wd, table, fib);
    if (!pieces.empty()) {
      out.reserve(fib.ccpText);
      TextSink sink(out);
      FieldFilter filter;
      // Characters go straight from the walk through the filter into the sink, with no copy of the
      // story in between.
      walkStory(wd, pieces, 0, fib.ccpText, detectDocCodepage(wd, table), [&](char32_t c, std::uint32_t, std::uint32_t) {
        if (filter.keep(c)) sink.put(c);
      });
      sink.finish();
      if (!out.empty()) return out;
    }
  }
  // The empty table view makes mainStoryChars pass over the piece table, already tried above, and
  // read from fcMin.
  auto chars = mainStoryChars(wd, ByteView(), fib);
  if (chars.empty()) return scanText(wd.bytes());
  TextSink sink(out);
  for (char32_t c : chars) sink.put(c);
  sink.finish();
  return out;
}

namespace {

bool blankChar(char32_t c) { return c == ' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x3000 || c == 0xFEFF; }

// A story character as extractTextFIB writes it: its marks become white
// space (7, 8, 11, 12, 13), everything else (a lone surrogate half as U+FFFD)
// is not blank.
bool blankStoryChar(char32_t c) { return c == 7 || c == 8 || blankChar(c); }

}  // namespace

bool isBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (!blankChar(base::decodeUtf8At(s, i))) return false;
  return true;
}

bool hasText(ByteView wd, ByteView table, const Fib& fib) {
  auto scanned = [&] { return !isBlank(scanText(wd.bytes())); };
  if (wd.size() < 80 || fib.ccpText == 0 || fib.ccpText > wd.size()) return scanned();
  if (!table.empty()) {
    auto pieces = piecesOf(wd, table, fib);
    if (!pieces.empty()) {
      // Lives outside the step loop because a field may cross the border between two steps.
      FieldFilter filter;
      bool any = false, text = false;
      int codepage = detectDocCodepage(wd, table);
      // The story in steps, so a document's first words end the check.
      for (std::uint32_t from = 0; from < fib.ccpText && !text;) {
        // Taking the minimum of what remains keeps to from passing ccpText: 10000 characters go in
        // steps ending at 4096, 8192 and 10000.
        std::uint32_t to = from + std::min<std::uint32_t>(fib.ccpText - from, 4096);
        walkStory(wd, pieces, from, to, codepage, [&](char32_t c, std::uint32_t, std::uint32_t) {
          if (!filter.keep(c)) return;
          any = true;
          if (!blankStoryChar(c)) text = true;
        });
        from = to;
      }
      if (text) return true;
      // The story gave characters, if only blank ones, so the fcMin text is not tried, just as
      // extractTextFIB would not.
      if (any) return scanned();
    }
  }
  auto chars = mainStoryChars(wd, ByteView(), fib);
  for (char32_t c : chars)
    if (!blankStoryChar(c)) return true;
  return scanned();
}

}  // namespace quillmere::parser::doc
