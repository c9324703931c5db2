// Placeholder tables: the boxes and text anchors of a layout's or master's
// placeholders, through which a slide placeholder without a box or an anchor
// of its own inherits them.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "parser/pptx/records.h"
#include "xml/tokenizer.h"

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
  std::map<std::string, ListStyle> styles;     // every placeholder's own list style, empty ones too
  bool empty() const { return boxes.empty() && anchors.empty() && styles.empty(); }
};

// One walk over a layout or master part gives the tables: a placeholder
// with an offset and a size stores its box, one whose bodyPr names an anchor
// stores the anchor, and each stores its text body's list style, under each
// of its keys; a later shape with the same key replaces the earlier one.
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

// The list style of the placeholder the keys find first in the table (the
// layout's or the master's own placeholder), or nullptr.
const ListStyle* lookupPhStyle(const PhTables& table, std::string_view type, std::string_view idx);

// pPr's algn as an alignment word: "r", "ctr" as "c", any other "l".
std::string alignWord(std::string_view algn);

// Collects a list style (lstStyle, titleStyle, bodyStyle, otherStyle) from
// the tokens met inside it: each lvlNpPr's algn and its bullet (buNone,
// buChar or a picture bullet, buAutoNum).
class ListStyleReader {
 public:
  explicit ListStyleReader(ListStyle& into) : into_(&into) {}
  void token(const xml::Token& tok);

 private:
  ListStyle* into_;
  int level_ = -1;
};
// The level (0..8) a lvlNpPr element names; -1 for any other element.
int listLevelOf(std::string_view local);

// bodyPr's anchor attribute as an anchor word: "t", "b", anything else "ctr".
std::string anchorWord(std::string_view anchor);

}  // namespace quillmere::parser::pptx
