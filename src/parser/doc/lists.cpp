/*
 * Turns the list tables of the Table stream into two lookups and answers from them what kind of
 * list a paragraph belongs to. parseListTables fills both, override position to list id and list
 * id to number-format codes by level, and ordered() follows that chain for one paragraph. The text
 * helpers join a block's runs so that isRefHeading can search them.
 */
#include "parser/doc/lists.h"

#include "base/ascii.h"

namespace quillmere::parser::doc {

std::optional<ListTables> parseListTables(ByteView table, const Fib& fib) {
  if (fib.plfLst.lcb == 0 || fib.plfLfo.lcb == 0 || fib.plfLst.fc >= table.size() ||
      !table.has(fib.plfLfo.fc, fib.plfLfo.lcb))
    return std::nullopt;
  ListTables out;
  // Not bounded by lcb: the level records come after the 28-byte list entries and are reached by
  // walking on from them.
  ByteView lst = table.from(fib.plfLst.fc);
  if (!lst.has(0, 2)) return std::nullopt;
  std::size_t count = lst.u16(0);
  if (count < 1 || count > 2048 || !lst.has(2, count * 28)) return std::nullopt;
  std::size_t pos = 2 + count * 28;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t lsid = lst.u32(2 + 28 * i);
    bool simple = (lst.u8(2 + 28 * i + 26) & 1) != 0;
    std::array<int, 9> codes;
    codes.fill(-1);
    bool stop = false;
    for (std::size_t lvl = 0; lvl < (simple ? 1u : 9u); ++lvl) {
      if (!lst.has(pos, 28)) {
        stop = true;
        break;
      }
      codes[lvl] = lst.u8(pos + 4);
      // A level is a 28-byte head, two byte runs, then a 16-bit count and that many 2-byte units.
      // With runs of 6 and 10 bytes and 3 units, the next level starts at pos + 52.
      std::size_t next = pos + 28 + lst.u8(pos + 24) + lst.u8(pos + 25);
      if (!lst.has(next, 2)) {
        stop = true;
        break;
      }
      pos = next + 2 + 2 * static_cast<std::size_t>(lst.u16(next));
    }
    if (simple && codes[0] >= 0)
      for (std::size_t lvl = 1; lvl < 9; ++lvl) codes[lvl] = codes[0];
    out.nfc[lsid] = codes;
    // Where the next list's levels start is unknown after a cut-off, so later lists get no entry
    // and ordered() returns none for them.
    if (stop) break;
  }
  ByteView lfo = table.sub(fib.plfLfo.fc, fib.plfLfo.lcb);
  if (lfo.size() > 3) {
    // The smaller of the declared count and what fits: 40 bytes give at most 2 entries.
    std::size_t n = std::min<std::size_t>(lfo.u32(0), (lfo.size() - 4) / 16);
    for (std::size_t i = 0; i < n; ++i) out.lfoLsid.push_back(lfo.u32(4 + 16 * i));
  }
  return out;
}

std::optional<ListKind> ordered(const ListTables& lists, int ilfo, int ilvl) {
  if (ilfo < 1 || static_cast<std::size_t>(ilfo) > lists.lfoLsid.size()) return std::nullopt;
  auto it = lists.nfc.find(lists.lfoLsid[ilfo - 1]);
  if (it == lists.nfc.end()) return std::nullopt;
  // A level outside 0 to 8 is read as level 0.
  int code = it->second[ilvl >= 0 && ilvl < 9 ? ilvl : 0];
  if (code < 0 || code == kNfcNone) return std::nullopt;
  switch (code) {
    case 23: return ListKind{false, ""};
    case 0: return ListKind{true, "decimal"};
    case 1: return ListKind{true, "upper-roman"};
    case 2: return ListKind{true, "lower-roman"};
    case 3: return ListKind{true, "upper-alpha"};
    case 4: return ListKind{true, "lower-alpha"};
    case 22: case 24: case 37: return ListKind{true, "cjk-ideographic"};
    default: return ListKind{true, "decimal"};
  }
}

std::string inlinesPlainText(const core::List<core::Inline>& inlines) {
  std::string out;
  for (const auto& in : inlines)
    if (const auto* t = in.as<core::Text>()) out += t->content;
  return out;
}

std::string blockPlainText(const core::Block& block) {
  if (const auto* p = block.as<core::Paragraph>()) return inlinesPlainText(p->inlines);
  if (const auto* h = block.as<core::Heading>()) return inlinesPlainText(h->inlines);
  return {};
}

bool isRefHeading(const core::Block& block) {
  if (!block.is<core::Paragraph>() && !block.is<core::Heading>()) return false;
  std::string text = base::toLowerAscii(blockPlainText(block));
  return text.find("参考文献") != std::string::npos || text.find("references") != std::string::npos;
}

}  // namespace quillmere::parser::doc
