// List definitions of a .doc file (PlfLst, PlfLfo) and the kind of list a
// paragraph's override and level make.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/document.h"
#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

struct ListTables {
  std::vector<std::uint32_t> lfoLsid;  // position i: list override i + 1
  std::unordered_map<std::uint32_t, std::array<int, 9>> nfc;  // -1 for a level not read
};

// Number format "none": the level shows no number (LibreOffice's outline
// numbering of its headings is such a list).
inline constexpr int kNfcNone = 255;

std::optional<ListTables> parseListTables(ByteView table, const Fib& fib);

struct ListKind {
  bool ordered = false;
  std::string style;  // "" for none
};
// The list a paragraph with override `ilfo` and level `ilvl` belongs to, or
// none (no such override, an unread level, or a level without numbers).
std::optional<ListKind> ordered(const ListTables& lists, int ilfo, int ilvl);

// The text of a block's runs joined without separators.
std::string blockPlainText(const core::Block& block);
std::string inlinesPlainText(const core::List<core::Inline>& inlines);
// A heading or paragraph naming the references ("参考文献", "references").
bool isRefHeading(const core::Block& block);

}  // namespace quillmere::parser::doc
