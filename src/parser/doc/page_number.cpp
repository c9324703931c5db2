/*
 * Finds the first footer or header story with a page-number field and turns it into a format
 * string with an alignment. parsePlcfHdd lists the candidate character ranges in order of
 * preference, each one is decoded, and buildPageFormat swaps fields for placeholders and reports
 * whether a page field was among them. The first story that reports one ends the search, and the
 * paragraph of its first character supplies the alignment.
 */
#include "parser/doc/page_number.h"

#include <algorithm>

#include "base/ascii.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

std::vector<Hsed> parsePlcfHdd(ByteView table, const Fib& fib) {
  std::vector<Hsed> out;
  FcLcb plc = fib.plcfHdd;
  if (plc.lcb < 8 || !table.has(plc.fc, plc.lcb)) return out;
  ByteView b = table.sub(plc.fc, plc.lcb);
  std::size_t ranges = (b.size() - 4) / 4;
  if (ranges <= 6) return out;
  // A trailing group of fewer than six ranges is dropped, so the index i + 1 read below stays
  // within the table. For example, 56 bytes hold 14 CPs, which make 13 ranges and one section.
  std::size_t sections = (ranges - 6) / 6;
  const std::uint64_t base = static_cast<std::uint64_t>(fib.ccpText) + fib.ccpFtn;
  const std::uint64_t end = base + fib.ccpHdd;
  auto story = [&](std::size_t section, StoryKind kind) {
    // The enumerator's value is the story's place within its section, so the order of StoryKind
    // must match the file's.
    std::size_t i = 6 + 6 * section + static_cast<std::size_t>(kind);
    std::uint64_t lo = std::min(base + b.u32(4 * i), end), hi = std::min(base + b.u32(4 * (i + 1)), end);
    if (lo < hi && hi <= 0xFFFFFFFFu)
      out.push_back({static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi), kind});
  };
  for (std::size_t s = 0; s < sections; ++s)
    for (StoryKind k : {StoryKind::OddFooter, StoryKind::FirstFooter, StoryKind::EvenFooter}) story(s, k);
  for (std::size_t s = 0; s < sections; ++s)
    for (StoryKind k : {StoryKind::OddHeader, StoryKind::FirstHeader, StoryKind::EvenHeader}) story(s, k);
  return out;
}

PageFormat buildPageFormat(const std::vector<char32_t>& chars) {
  PageFormat out;
  std::vector<char32_t> text;
  // Per open field: its instruction so far, and whether its result has begun.
  struct Field {
    std::string instruction;
    bool inResult = false;
  };
  std::vector<Field> fields;
  for (char32_t c : chars) {
    if (c == kFieldBegin) {
      fields.push_back({});
      continue;
    }
    if (c == kFieldSeparator) {
      if (fields.empty() || fields.back().inResult) continue;
      fields.back().inResult = true;
      // Only an outermost field leaves a placeholder, written at its separator. A nested field, or
      // one that ends without a separator, adds nothing to the text.
      if (fields.size() == 1) {
        std::string instr = base::toUpperAscii(fields.back().instruction);
        // NUMPAGES must be tested first because it also contains PAGE.
        if (instr.find("NUMPAGES") != std::string::npos) {
          for (char ch : std::string_view("{total}")) text.push_back(static_cast<unsigned char>(ch));
        } else if (instr.find("PAGE") != std::string::npos) {
          for (char ch : std::string_view("{n}")) text.push_back(static_cast<unsigned char>(ch));
          out.found = true;
        } else {
          text.push_back(U'«');
        }
      }
      continue;
    }
    if (c == kFieldEnd) {
      if (!fields.empty()) fields.pop_back();
      continue;
    }
    if (!fields.empty()) {
      if (!fields.back().inResult && c < 0x80) fields.back().instruction += static_cast<char>(c);
      continue;
    }
    // Table and break marks, and anchors of pictures and objects, are not text.
    if (c == 7 || c == 11 || c == 12) continue;
    if (c < 0x20 && c != 9 && c != 13) continue;
    text.push_back(c);
  }
  std::string s = storyText(text);
  out.text = std::string(base::trimAscii(s));
  return out;
}

std::optional<core::PageNumberConfig> parsePageNumberConfig(ByteView wd, ByteView table, const Fib& fib,
                                                            const std::vector<Piece>& pieces, int codepage,
                                                            const std::vector<Span>& papx,
                                                            PropertyResolver& props) {
  if (pieces.empty()) return std::nullopt;
  for (const Hsed& h : parsePlcfHdd(table, fib)) {
    DecodedStory story = decodeStory(wd, pieces, h.cpStart, h.cpEnd, codepage);
    if (story.empty()) continue;
    PageFormat f = buildPageFormat(story.chars);
    // A story with only a total page count does not set found, so the search goes on.
    if (!f.found) continue;
    core::PageNumberConfig cfg;
    cfg.format = f.text.empty() ? "{n}" : f.text;
    int jc = 0;
    if (const Span* s = findSpan(papx, story.bytePos.front())) jc = props.pap(s->istd, s->grpprl).jc;
    else jc = props.pap(-1, ByteView()).jc;
    // Every other value, 0 included, is reported as center.
    cfg.align = jc == 2 ? "right" : jc == 3 ? "justify" : "center";
    return cfg;
  }
  return std::nullopt;
}

}  // namespace quillmere::parser::doc
