// The container and the Parse steps around it: the errors, which streams
// are the document's own, the table stream the FIB names, encrypted files and
// the warnings, on files laid out by the test builder.
#include <gtest/gtest.h>

#include "doc_builder.h"

using namespace doctest;
namespace doc = quillmere::parser::doc;

namespace {

Word simple(std::string_view text) { return Word{{unicode(text)}}; }

TEST(DocContainer, ErrorsUnderFailureHandling) {
  std::string noWord = oletest::buildCompoundFile({{"1Table", std::string(64, 'x')}});
  std::string emptyWord = oletest::buildCompoundFile({{"WordDocument", ""}, {"1Table", "x"}});
  std::string huge = docFile(simple("words\r"));
  oletest::setClaimedSize(huge, "WordDocument", 0xFFFFFFF0u);
  struct Case {
    std::string name, bytes, prefix;
  } cases[] = {
      {"not a compound file", "plain text, no container", "open ole container: "},
      {"zip bytes", std::string("PK\3\4") + std::string(600, 'z'), "open ole container: "},
      {"no WordDocument", noWord, "missing WordDocument stream"},
      {"empty WordDocument", emptyWord, "missing WordDocument stream"},
      // A directory claiming a 4 GiB stream: an error, never an allocation.
      {"4 GiB WordDocument", huge, ""},
  };
  for (const auto& c : cases) {
    auto r = doc::readDoc(c.bytes);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << c.name << ": " << r.error();
  }
}

TEST(DocContainer, TableStreamIsTheOneTheFibNames) {
  Word one = simple("from one table\r");
  Word zero = simple("from zero table\r");
  zero.flags = 0;  // fWhichTblStm clear: 0Table
  Streams s1 = layout(one), s0 = layout(zero);
  struct Case {
    std::string name;
    std::vector<oletest::Stream> streams;
    std::string text;
  } cases[] = {
      // Both tables present: the FIB's flag decides, whichever is listed first.
      {"flag 1Table, 0Table first", {{"0Table", s0.table}, {"1Table", s1.table}, {"WordDocument", s1.wordDocument}},
       "from one table"},
      {"flag 0Table, 1Table first", {{"1Table", s1.table}, {"0Table", s0.table}, {"WordDocument", s0.wordDocument}},
       "from zero table"},
      // The named one missing or empty: the other stands in.
      {"flag 1Table, only 0Table", {{"WordDocument", s1.wordDocument}, {"0Table", s1.table}}, "from one table"},
      {"flag 0Table, empty 0Table", {{"WordDocument", s0.wordDocument}, {"0Table", ""}, {"1Table", s0.table}},
       "from zero table"},
  };
  for (const auto& c : cases) {
    auto r = parse(oletest::buildCompoundFile(c.streams));
    EXPECT_EQ(bodyText(r), c.text) << c.name;
  }
}

TEST(DocContainer, NestedStreamsNeverReplaceTheRootOnes) {
  // An embedded Word object keeps its own streams under ObjectPool.
  Streams inner = layout(simple("the embedded object\r"));
  std::string bytes = docFile(simple("the real document\r"), "1Table",
                              {{"ObjectPool/_1/WordDocument", inner.wordDocument}, {"ObjectPool/_1/1Table", inner.table}});
  EXPECT_EQ(bodyText(parse(bytes)), "the real document");
  // And an embedded object alone is not a document.
  std::string only = oletest::buildCompoundFile({{"ObjectPool/_1/WordDocument", inner.wordDocument}});
  auto r = doc::readDoc(only);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "missing WordDocument stream");
}

TEST(DocContainer, WarningsPageNumberAndSummary) {
  auto r = parse(docFile(simple("Hello\r"), "1Table", {{"\x05SummaryInformation", std::string(64, '\0')}}));
  auto j = toJson(r);
  EXPECT_EQ(j["raw"], nlohmann::json({{"hasSummary", true}}));
  EXPECT_FALSE(j.contains("pageNumber"));  // no page field, no page numbers
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].level, "info");
  EXPECT_EQ(r.warnings[0].message, doc::kInfoWarning);
  EXPECT_FALSE(toJson(parse(docFile(simple("Hello\r")))).contains("raw"));  // an empty map is left out
}

// The FIB's encryption flag: the text is ciphertext, so the file is refused
// with the one reason every reader gives, never answered as an empty
// document.
TEST(DocContainer, EncryptedFilesAreRefused) {
  Word w = simple("ciphertext that must not show\r");
  w.flags |= kEncrypted;
  auto r = doc::readDoc(docFile(w));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the file is encrypted");
}

TEST(DocContainer, TextCheckWarnsWhenNothingCanBeFound) {
  // A WordDocument stream without a FIB or any printable byte still opens.
  auto r = parse(oletest::buildCompoundFile({{"WordDocument", std::string(600, '\0')}}));
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].message, doc::kNoTextWarning);
  EXPECT_EQ(r.warnings[1].message, doc::kInfoWarning);
  EXPECT_EQ(toJson(r)["blocks"], nlohmann::json::array());
  // An empty story gives no blocks (the stream's printable bytes are not
  // taken for text when the piece table worked).
  EXPECT_EQ(toJson(parse(docFile(Word{{unicode("\r")}})))["blocks"], nlohmann::json::array());
}

}  // namespace
