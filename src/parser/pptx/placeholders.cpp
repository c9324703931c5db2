/*
 * Files the boxes, anchors and list styles of a layout's or master's placeholders under string
 * keys and finds the entry that fits a slide's placeholder. parsePlaceholderTables walks the
 * part's tokens, hands those inside a shape's lstStyle to a ListStyleReader and stores the
 * findings when the shape ends. The lookups try exact keys before looser ones. keysOf and
 * lookupKeys spell the keys separately, so a change to one must be made in the other.
 */
#include "parser/pptx/placeholders.h"

#include <vector>

#include "parser/pptx/package.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {
namespace {

// A placeholder with type "body" and idx "1" is filed under "t:body", "b:body|1" and "i:1". With
// neither attribute there are no keys, which keeps ordinary shapes out of the tables.
std::vector<std::string> keysOf(std::string_view type, std::string_view idx) {
  std::vector<std::string> keys;
  if (!type.empty()) keys.push_back("t:" + std::string(type));
  if (!type.empty() && !idx.empty()) keys.push_back("b:" + std::string(type) + "|" + std::string(idx));
  if (!idx.empty()) keys.push_back("i:" + std::string(idx));
  return keys;
}

// Candidate keys in lookup order.
std::vector<std::string> lookupKeys(std::string_view type, std::string_view idx) {
  std::vector<std::string> keys;
  if (!type.empty() && !idx.empty()) keys.push_back("b:" + std::string(type) + "|" + std::string(idx));
  if (!type.empty()) keys.push_back("t:" + std::string(type));
  // For type "subTitle" and idx "1" the keys are "b:subTitle|1", "t:subTitle", "t:body" and "i:1".
  std::string_view variant = type == "ctrTitle" ? "title" : type == "subTitle" ? "body" : type;
  if (variant != type) keys.push_back("t:" + std::string(variant));
  if (!idx.empty()) keys.push_back("i:" + std::string(idx));
  return keys;
}

template <class Table>
auto lookup(const Table& layout, const Table& master, std::string_view type, std::string_view idx)
    -> std::optional<typename Table::mapped_type> {
  const auto keys = lookupKeys(type, idx);
  // All keys are tried on the layout before the master, so even a match by idx alone in the layout
  // beats an exact match in the master.
  for (const Table* table : {&layout, &master})
    for (const auto& key : keys)
      if (auto it = table->find(key); it != table->end()) return it->second;
  return std::nullopt;
}

}  // namespace

std::string anchorWord(std::string_view anchor) {
  if (anchor == "t" || anchor == "b") return std::string(anchor);
  return "ctr";
}

std::string alignWord(std::string_view algn) {
  if (algn == "r") return "r";
  if (algn == "ctr") return "c";
  return "l";
}

int listLevelOf(std::string_view local) {
  if (local.size() != 7 || local.substr(0, 3) != "lvl" || local.substr(4) != "pPr") return -1;
  char d = local[3];
  return d >= '1' && d <= '9' ? d - '1' : -1;
}

void ListStyleReader::token(const xml::Token& tok) {
  if (tok.kind == xml::TokenKind::EndElement) {
    // Only the level's own end closes it; the end of a bullet element inside leaves it open.
    if (listLevelOf(tok.local) >= 0) level_ = -1;
    return;
  }
  if (tok.kind != xml::TokenKind::StartElement) return;
  if (int level = listLevelOf(tok.local); level >= 0) {
    level_ = level;
    if (tok.hasAttr("algn")) (*into_)[level].align = alignWord(tok.attr("algn"));
    return;
  }
  if (level_ < 0) return;
  Bullet& b = (*into_)[level_].bullet;
  if (tok.local == "buNone") b = Bullet::None;
  else if (tok.local == "buChar" || tok.local == "buBlip") b = Bullet::Char;
  else if (tok.local == "buAutoNum") b = Bullet::Number;
}

PhTables parsePlaceholderTables(std::string_view partXml) {
  PhTables tables;
  xml::Tokenizer tz(partXml);
  xml::Token tok;
  bool inShape = false, sawOff = false, sawExt = false, inList = false;
  std::string type, idx, anchor;
  PhXfrm box;
  ListStyle style;
  ListStyleReader styleReader(style);
  while (tz.next(tok)) {
    if (inList) {
      if (tok.isEnd("lstStyle")) inList = false;
      else styleReader.token(tok);
      continue;
    }
    if (tok.kind == xml::TokenKind::StartElement) {
      if (tok.local == "sp") {
        inShape = true;
        sawOff = sawExt = false;
        type.clear(), idx.clear(), anchor.clear();
        box = {};
        // The reader holds a pointer to this variable, so it is emptied in place; renewing the
        // reader also closes any open level.
        style = {};
        styleReader = ListStyleReader(style);
      } else if (!inShape) {
        continue;
      } else if (tok.local == "lstStyle") {
        inList = true;
      } else if (tok.local == "ph") {
        type = tok.attr("type"), idx = tok.attr("idx");
      } else if (tok.local == "off") {
        box.x = signedDigits(tok.attr("x")), box.y = signedDigits(tok.attr("y"));
        sawOff = true;
      } else if (tok.local == "ext") {
        // An ext element without these attributes must not overwrite a size already read.
        if (tok.hasAttr("cx")) box.cx = leadingDigits(tok.attr("cx"));
        if (tok.hasAttr("cy")) box.cy = leadingDigits(tok.attr("cy"));
        sawExt = true;
      } else if (tok.local == "bodyPr" && !tok.attr("anchor").empty()) {
        anchor = anchorWord(tok.attr("anchor"));
      }
    } else if (tok.isEnd("sp") && inShape) {
      inShape = false;
      // Box and anchor are stored only when the shape has them, so that a lookup can go on to a
      // looser key or to the master. The style is stored even when empty, and then ends a lookup.
      for (const auto& key : keysOf(type, idx)) {
        if (sawOff && sawExt) tables.boxes[key] = box;
        if (!anchor.empty()) tables.anchors[key] = anchor;
        tables.styles[key] = style;
      }
    }
  }
  return tables;
}

// Each map merges by itself: one key can have its box from the first master and its anchor from
// the second.
void mergePlaceholderTables(PhTables& into, const PhTables& from) {
  into.boxes.insert(from.boxes.begin(), from.boxes.end());  // insert keeps present keys
  into.anchors.insert(from.anchors.begin(), from.anchors.end());
  into.styles.insert(from.styles.begin(), from.styles.end());
}

const ListStyle* lookupPhStyle(const PhTables& table, std::string_view type, std::string_view idx) {
  for (const auto& key : lookupKeys(type, idx))
    if (auto it = table.styles.find(key); it != table.styles.end()) return &it->second;
  // The pointer given above leads into the table, so it must not outlive that entry.
  return nullptr;
}

std::optional<PhXfrm> lookupPhXfrm(const PhTables& layout, const PhTables& master, std::string_view type,
                                   std::string_view idx) {
  return lookup(layout.boxes, master.boxes, type, idx);
}

std::optional<std::string> lookupPhVanchor(const PhTables& layout, const PhTables& master, std::string_view type,
                                           std::string_view idx) {
  return lookup(layout.anchors, master.anchors, type, idx);
}

}  // namespace quillmere::parser::pptx
