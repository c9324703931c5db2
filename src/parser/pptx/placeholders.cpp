#include "parser/pptx/placeholders.h"

#include <vector>

#include "parser/pptx/package.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {
namespace {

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
  std::string_view variant = type == "ctrTitle" ? "title" : type == "subTitle" ? "body" : type;
  if (variant != type) keys.push_back("t:" + std::string(variant));
  if (!idx.empty()) keys.push_back("i:" + std::string(idx));
  return keys;
}

template <class Table>
auto lookup(const Table& layout, const Table& master, std::string_view type, std::string_view idx)
    -> std::optional<typename Table::mapped_type> {
  const auto keys = lookupKeys(type, idx);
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

PhTables parsePlaceholderTables(std::string_view partXml) {
  PhTables tables;
  xml::Tokenizer tz(partXml);
  xml::Token tok;
  bool inShape = false, sawOff = false, sawExt = false;
  std::string type, idx, anchor;
  PhXfrm box;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::StartElement) {
      if (tok.local == "sp") {
        inShape = true;
        sawOff = sawExt = false;
        type.clear(), idx.clear(), anchor.clear();
        box = {};
      } else if (!inShape) {
        continue;
      } else if (tok.local == "ph") {
        type = tok.attr("type"), idx = tok.attr("idx");
      } else if (tok.local == "off") {
        box.x = signedDigits(tok.attr("x")), box.y = signedDigits(tok.attr("y"));
        sawOff = true;
      } else if (tok.local == "ext") {
        if (tok.hasAttr("cx")) box.cx = leadingDigits(tok.attr("cx"));
        if (tok.hasAttr("cy")) box.cy = leadingDigits(tok.attr("cy"));
        sawExt = true;
      } else if (tok.local == "bodyPr" && !tok.attr("anchor").empty()) {
        anchor = anchorWord(tok.attr("anchor"));
      }
    } else if (tok.isEnd("sp") && inShape) {
      inShape = false;
      for (const auto& key : keysOf(type, idx)) {
        if (sawOff && sawExt) tables.boxes[key] = box;
        if (!anchor.empty()) tables.anchors[key] = anchor;
      }
    }
  }
  return tables;
}

void mergePlaceholderTables(PhTables& into, const PhTables& from) {
  into.boxes.insert(from.boxes.begin(), from.boxes.end());  // insert keeps present keys
  into.anchors.insert(from.anchors.begin(), from.anchors.end());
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
