// Lays out small Word 97 binary files for the reader's tests: a FIB, the
// piece table in the table stream and the pieces' text in WordDocument, all
// inside a compound file written by libgsf.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../ole/ole_builder.h"
#include "base/utf8.h"
#include "core/json.h"
#include "parser/doc/doc_parser.h"

namespace doctest {

// Overwrites two bytes in place, low byte first, and drops bits above 16. The string must already
// reach at + 1, since indexing never grows it.
inline void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}
inline std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}

// A character outside the BMP becomes a surrogate pair, so it takes four bytes and counts as two
// characters in Piece::cps().
inline std::string utf16(std::string_view utf8) {
  std::string out;
  for (char16_t u : quillmere::base::utf8ToUtf16(utf8)) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

struct Piece {
  std::string bytes;        // 8-bit text, or UTF-16LE
  bool compressed = false;  // 8-bit
  // Counts UTF-16 units rather than bytes: "Hi\r" gives 3 whether stored as 3 compressed bytes or
  // as 6 bytes of UTF-16.
  std::uint32_t cps() const { return static_cast<std::uint32_t>(compressed ? bytes.size() : bytes.size() / 2); }
};
inline Piece ansi(std::string bytes) { return {std::move(bytes), true}; }
inline Piece unicode(std::string_view utf8) { return {utf16(utf8), false}; }

inline constexpr std::uint16_t kWhich1Table = 0x0200;
inline constexpr std::uint16_t kEncrypted = 0x0100;

struct Word {
  std::vector<Piece> pieces;
  std::uint16_t flags = kWhich1Table;
  int codepage = 0;          // written as the candidate at FIB 810/814 when set
  bool propertyPrefix = false;  // a type-1 entry before the piece table
  std::int64_t ccpText = -1;    // -1: every piece's characters
};

struct Streams {
  std::string wordDocument, table;
};

inline Streams layout(const Word& w) {
  Streams s;
  // The zeroed header must cover the highest field written below (814 plus 4 bytes). Its size is
  // also where the text starts, so it has to equal the value put at 24.
  s.wordDocument.assign(1024, '\0');
  put16(s.wordDocument, 0, 0xA5EC);
  put16(s.wordDocument, 2, 0x00C1);
  put16(s.wordDocument, 10, w.flags);
  put32(s.wordDocument, 24, 1024);
  // Starts with 0 because n pieces need n + 1 character positions but only n file offsets.
  std::vector<std::uint32_t> cps{0}, fcs;
  for (const auto& p : w.pieces) {
    std::uint32_t at = static_cast<std::uint32_t>(s.wordDocument.size());
    // A compressed piece stores its offset doubled with bit 30 set: text at 1024 becomes
    // 0x40000800, while UTF-16 text keeps plain 1024.
    fcs.push_back(p.compressed ? (at * 2) | 0x40000000u : at);
    s.wordDocument += p.bytes;
    cps.push_back(cps.back() + p.cps());
  }
  // Written after the loop, when the stream's size is the end of the text.
  put32(s.wordDocument, 28, static_cast<std::uint32_t>(s.wordDocument.size()));
  put32(s.wordDocument, 76, w.ccpText >= 0 ? static_cast<std::uint32_t>(w.ccpText) : cps.back());

  std::string plc;
  for (auto cp : cps) plc += le32(cp);
  // Each descriptor is 8 bytes with the offset in the middle, so one piece gives 2 * 4 + 8 = 16
  // bytes.
  for (auto fc : fcs) plc += std::string(2, '\0') + le32(fc) + std::string(2, '\0');
  std::string clx;
  // The explicit lengths keep the zero bytes, which would otherwise end the literals early.
  if (w.propertyPrefix) clx += std::string("\x01\x04\x00", 3) + std::string("\x08\x00\x00\x00", 4);
  clx += std::string("\x02") + le32(static_cast<std::uint32_t>(plc.size())) + plc;
  // The 16 filler bytes must match the offset stored at 418.
  s.table = std::string(16, '\0') + clx;
  put32(s.wordDocument, 418, 16);
  put32(s.wordDocument, 422, static_cast<std::uint32_t>(clx.size()));
  if (w.codepage) {
    // Taken before the block is appended: 16 + 21 = 37 for one piece without the prefix.
    std::uint32_t at = static_cast<std::uint32_t>(s.table.size());
    std::string block(64, '\0');
    put16(block, 46, static_cast<std::uint32_t>(w.codepage));
    s.table += block;
    put32(s.wordDocument, 810, at);
    put32(s.wordDocument, 814, 64);
  }
  return s;
}

// The compound file of a Word file, the table stream under `tableName`.
inline std::string docFile(const Word& w, const std::string& tableName = "1Table",
                           std::vector<oletest::Stream> extra = {}) {
  // tableName does not alter w.flags, so a caller choosing "0Table" must clear kWhich1Table itself
  // for the two to agree.
  Streams s = layout(w);
  std::vector<oletest::Stream> streams{{"WordDocument", s.wordDocument}, {tableName, s.table}};
  streams.insert(streams.end(), extra.begin(), extra.end());
  return oletest::buildCompoundFile(streams);
}

inline quillmere::parser::ParseResult parse(const std::string& bytes) {
  auto r = quillmere::parser::doc::readDoc(bytes);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  // A failed EXPECT does not stop the test, so an empty result is returned rather than
  // dereferencing the error.
  return r.ok() ? std::move(*r) : quillmere::parser::ParseResult{};
}

inline nlohmann::json toJson(const quillmere::parser::ParseResult& r) {
  return nlohmann::json::parse(quillmere::core::EncodeDocument(r.document));
}

// The text of every Text run of the body (links' runs too), paragraphs
// joined by "|".
inline std::string bodyText(const quillmere::parser::ParseResult& r) {
  std::string out;
  // A lambda cannot name itself, so it is passed in as self to recurse into link text.
  auto runs = [&](const auto& inlines, auto& self) -> void {
    for (const auto& in : inlines) {
      if (const auto* t = in.template as<quillmere::core::Text>()) out += t->content;
      if (const auto* h = in.template as<quillmere::core::Hyperlink>()) self(h->text, self);
    }
  };
  for (const auto& b : r.document.blocks) {
    if (const auto* p = b.as<quillmere::core::Paragraph>()) {
      // Leading empty paragraphs leave no bar, but later ones do: "a", "", "b" gives "a||b".
      if (!out.empty()) out += "|";
      runs(p->inlines, runs);
    }
  }
  return out;
}

}  // namespace doctest
