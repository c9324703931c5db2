/*
 * Walks the drawing XML once and collects the pictures of each anchor. Element depth, taken
 * relative to the anchor's own depth, tells the anchor's position data from like-named elements
 * inside a picture. Pictures wait in a list until their anchor closes, then each gets a copy of
 * the anchor's data and moves to the result. An anchor whose end is not reached therefore adds
 * nothing.
 */
#include "parser/xlsx/drawing.h"

#include <charconv>
#include <optional>

#include "parser/xlsx/values.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {

namespace {

int64_t toInt(std::string_view v) { return xmlNumber<int64_t>(v).value_or(0); }

}  // namespace

std::vector<DrawingPicture> parseDrawing(std::string_view xml) {
  std::vector<DrawingPicture> out;
  xml::Tokenizer tz(xml);
  xml::Token tok;
  // The anchor being read.
  bool inAnchor = false;
  // Recorded rather than assumed, because an anchor can sit deeper when alternate content wraps
  // it.
  size_t anchorDepth = 0;
  DrawingPicture anchor;
  std::vector<DrawingPicture> pics;  // pictures of the anchor
  // Where character data goes: a field of a marker.
  AnchorMarker* marker = nullptr;
  int64_t* field = nullptr;
  bool inPic = false, inXfrm = false;
  size_t picDepth = 0;
  while (tz.next(tok)) {
    const size_t depth = tz.depth();
    if (tok.kind == xml::TokenKind::StartElement) {
      std::string_view n = tok.local;
      if (n == "Fallback") {
        // Alternate content: the first choice is read, the fallback skipped.
        tz.skipElement(tok);
        continue;
      }
      if (!inAnchor) {
        if (n == "twoCellAnchor" || n == "oneCellAnchor" || n == "absoluteAnchor") {
          inAnchor = true;
          anchorDepth = depth;
          anchor = DrawingPicture{};
          anchor.kind = n == "twoCellAnchor" ? AnchorKind::TwoCell
                        : n == "oneCellAnchor" ? AnchorKind::OneCell
                                               : AnchorKind::Absolute;
          pics.clear();
        }
        continue;
      }
      if (depth == anchorDepth + 1) {
        if (n == "from") marker = &anchor.from;
        else if (n == "to") marker = &anchor.to;
        else if (n == "pos") {
          anchor.posX = toInt(tok.attr("x"));
          anchor.posY = toInt(tok.attr("y"));
        } else if (n == "ext" && tok.hasAttr("cx")) {
          // An ext without cx is some other element of that name and must not reset the size.
          anchor.extCx = toInt(tok.attr("cx"));
          anchor.extCy = toInt(tok.attr("cy"));
        }
      } else if (marker && depth == anchorDepth + 2) {
        field = n == "col" ? &marker->col : n == "row" ? &marker->row : n == "colOff" ? &marker->colOff
                : n == "rowOff" ? &marker->rowOff : nullptr;
        // An empty field element has no character data, so the zero is set here.
        if (field) *field = 0;
      }
      if (n == "pic" && !inPic) {
        inPic = true;
        picDepth = depth;
        pics.emplace_back();
      } else if (inPic) {
        if (n == "blip") pics.back().embed = std::string(tok.attr("embed"));
        else if (n == "cNvPr") pics.back().name = std::string(tok.attr("name"));
        else if (n == "xfrm") inXfrm = true;
        else if (n == "ext" && inXfrm && tok.hasAttr("cx")) {
          pics.back().xfrmCx = toInt(tok.attr("cx"));
          pics.back().xfrmCy = toInt(tok.attr("cy"));
        }
      }
    } else if (tok.kind == xml::TokenKind::CharData) {
      if (field) *field = toInt(tok.text);
    } else if (tok.kind == xml::TokenKind::EndElement) {
      if (!inAnchor) continue;
      std::string_view n = tok.local;
      if (depth < anchorDepth) {
        // Pictures of a group share this one anchor; their own xfrm sizes stay as read.
        for (auto& p : pics) {
          p.kind = anchor.kind;
          p.from = anchor.from;
          p.to = anchor.to;
          p.posX = anchor.posX;
          p.posY = anchor.posY;
          p.extCx = anchor.extCx;
          p.extCy = anchor.extCy;
          out.push_back(std::move(p));
        }
        pics.clear();
        inAnchor = inPic = inXfrm = false;
        // Both point into the reused anchor, so text between anchors would otherwise end up in it.
        marker = nullptr;
        field = nullptr;
        continue;
      }
      // At an end element the depth is already the parent's: closing a marker's field gives
      // anchorDepth + 1, closing the marker itself anchorDepth.
      if (depth == anchorDepth + 1) field = nullptr;
      if (depth == anchorDepth) marker = nullptr, field = nullptr;
      if (inPic && depth < picDepth) inPic = false, inXfrm = false;
      if (n == "xfrm") inXfrm = false;
    }
  }
  return out;
}

}  // namespace quillmere::parser::xlsx
