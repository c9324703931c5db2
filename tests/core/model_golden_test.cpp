/*
 * Checks the document codec against one fixture that holds many block and inline kinds. The tests
 * take their text from a shared loader, decode it, and then compare the re-encoded text, the
 * pieces handed to a sink, selected fields or whole models. The byte comparison ties the format to
 * the fixture, so a deliberate change of output needs the fixture changed with it.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "core/json.h"
#include "core/json_stream.h"

namespace qc = quillmere::core;

namespace {

// Trailing line breaks are cut because the text is compared byte for byte with encoder output,
// which ends without one. EXPECT is used since ASSERT cannot return from a function with a result;
// a failed read yields an empty string.
std::string golden() {
  auto text = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/model/golden.json");
  EXPECT_TRUE(text.ok());
  std::string s = text.ok() ? text.value() : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Every record, kind and field survives decode + encode byte for byte.
TEST(Golden, RoundTripIsByteIdentical) {
  const std::string in = golden();
  qc::DecodeReport report;
  auto doc = qc::DecodeDocument(in, &report);
  ASSERT_TRUE(doc.ok()) << doc.error();
  // Decoding can succeed and still skip items, so success alone would not prove that nothing was
  // lost.
  EXPECT_EQ(report.skipped, 0u);
  EXPECT_EQ(qc::EncodeDocument(*doc), in);
}

// Written in pieces, the text is the same, whatever the piece size; an
// unfilled block list stays null.
TEST(Golden, PiecesMakeTheSameText) {
  auto doc = qc::DecodeDocument(golden());
  ASSERT_TRUE(doc.ok());
  qc::Document none;
  for (const qc::Document* d : {&*doc, &none}) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 20}) {
      std::string joined;
      std::size_t calls = 0;
      qc::EncodeDocumentTo(*d, [&](std::string_view p) { joined += p, ++calls; }, piece);
      EXPECT_EQ(joined, qc::EncodeDocument(*d)) << piece;
      // With a piece size of 1 the sink gets one call per block plus one more: 14 blocks give 15
      // calls. Larger sizes may merge blocks, so the count is checked only here.
      if (piece == 1 && d == &*doc) EXPECT_EQ(calls, doc->blocks.size() + 1);
    }
  }
}

TEST(Golden, KindsAreRecognised) {
  auto doc = qc::DecodeDocument(golden());
  ASSERT_TRUE(doc.ok());
  std::vector<std::string> kinds;
  for (const auto& b : doc->blocks) kinds.emplace_back(b.BlockType());
  EXPECT_EQ(kinds, (std::vector<std::string>{"paragraph", "heading", "heading", "bulletList", "table", "image",
                                             "codeBlock", "math", "math", "textbox", "raw", "pageBreak",
                                             "footnote_section", "paragraph"}));
  const auto* p = doc->blocks[0].as<qc::Paragraph>();
  ASSERT_TRUE(p);
  std::vector<std::string> inl;
  for (const auto& i : p->inlines) inl.emplace_back(i.InlineType());
  EXPECT_EQ(inl, (std::vector<std::string>{"text", "track", "hyperlink", "image", "raw", "footnote", "text"}));
  EXPECT_EQ(p->props["spaceBefore"], 12.5);
  const auto* t = doc->blocks[4].as<qc::Table>();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows[0][0].rowSpan, 2);
  EXPECT_EQ(t->rows[0][0].vMerge, 0);
  // A null row must stay distinct from an empty one, or the round trip would change the text.
  EXPECT_TRUE(t->rows[2].isNull());
  ASSERT_TRUE(doc->protect);
  EXPECT_EQ(doc->protect->hash, "811c9dc5");
}

// Re-encoding a copy and decoding again is stable (the model compares equal).
TEST(Golden, DecodedDocumentsCompareEqual) {
  auto a = qc::DecodeDocument(golden());
  ASSERT_TRUE(a.ok());
  auto b = qc::DecodeDocument(qc::EncodeDocument(*a));
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(*a == *b);
  qc::Document copy = *a;
  // Changing the copy also shows that its blocks are not shared with the original; if they were,
  // both would change and still compare equal.
  std::get<qc::Paragraph>(copy.blocks[0].variant()).style = "other";
  EXPECT_FALSE(copy == *a);
}

}  // namespace
