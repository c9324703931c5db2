// Placeholder tables: the boxes and text anchors of a layout's or master's
// placeholders, through which a slide placeholder without a box or an anchor
// of its own inherits them.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::parser::pptx {

// A placeholder box in EMU.
struct PhXfrm {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  bool operator==(const PhXfrm&) const = default;
};

// Keys: "t:" + type, "b:" + type + "|" + idx, "i:" + idx.
struct PhTables {
  std::map<std::string, PhXfrm> boxes;
  std::map<std::string, std::string> anchors;  // "t", "ctr" or "b"
  bool empty() const { return boxes.empty() && anchors.empty(); }
};

// One walk over a layout or master part gives both tables: a placeholder
// with an offset and a size stores its box, one whose bodyPr names an anchor
// stores the anchor, under each of its keys; a later shape with the same key
// replaces the earlier one.
PhTables parsePlaceholderTables(std::string_view partXml);
// Adds the keys `from` has and `into` lacks (the first master to define a
// key keeps it).
void mergePlaceholderTables(PhTables& into, const PhTables& from);

// The layout table first, then the master table, each tried with the keys
// "b:type|idx", "t:type", "t:" + the type's variant (ctrTitle -> title,
// subTitle -> body) and "i:idx".
std::optional<PhXfrm> lookupPhXfrm(const PhTables& layout, const PhTables& master, std::string_view type,
                                   std::string_view idx);
std::optional<std::string> lookupPhVanchor(const PhTables& layout, const PhTables& master, std::string_view type,
                                           std::string_view idx);

// bodyPr's anchor attribute as an anchor word: "t", "b", anything else "ctr".
std::string anchorWord(std::string_view anchor);

}  // namespace quillmere::parser::pptx
