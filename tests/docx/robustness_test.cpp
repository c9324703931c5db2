// Hostile input never crashes the reader: random bytes, mutated packages and
// parts, and deep nesting. Bounded counts with fixed seeds (the libFuzzer
// target in tests/fuzz/ explores further).
#include <gtest/gtest.h>

#include <random>

#include "base/files.h"
#include "helpers.h"
#include "parser/docx/omml.h"

using namespace docxtest;
namespace docx = quillmere::parser::docx;

namespace {

std::string fixtureBytes(const char* name) {
  auto b = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/" + name);
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : std::string();
}

std::string mainPartOf(const std::string& package) {
  auto zr = quillmere::zip::Reader::open(package);
  EXPECT_TRUE(zr.ok());
  auto part = zr->read("word/document.xml");
  EXPECT_TRUE(part.ok());
  return part.ok() ? *part : std::string();
}

// Makes one to eight edits, each an overwrite, insert, erase or cut at a random offset. The loop
// also ends once the string is empty, since the modulo by its size needs at least one byte; a cut
// at offset 0 gets there in one step.
std::string mutate(std::string s, std::mt19937& rng) {
  // Markup characters that break tags, quotes and entities, plus two bytes that spoil UTF-8: 0xff
  // is never valid, and 0xc3 needs a continuation byte. The picks use sizeof minus one to leave
  // out the closing NUL.
  static const char kBytes[] = "<>/=\"'&;:#x0 \n\xff\xc3";
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < edits && !s.empty(); ++i) {
    size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = kBytes[rng() % (sizeof kBytes - 1)]; break;
      case 1: s.insert(at, 1, kBytes[rng() % (sizeof kBytes - 1)]); break;
      case 2: s.erase(at, 1 + rng() % 16); break;
      default: s.resize(at); break;
    }
  }
  return s;
}

TEST(Robustness, RandomBytesAreAnOpenZipError) {
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    std::string bytes(rng() % 512, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    // Every third input starts with a zip local header signature, so a check of the first four
    // bytes alone would accept it; the error must still come from opening the zip.
    if (i % 3 == 0) bytes.insert(0, "PK\x03\x04");
    auto r = docx::readDocx(bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("open zip: ", 0), 0u) << r.error();
  }
}

TEST(Robustness, MutatedPackagesNeverCrash) {
  std::mt19937 rng(12);
  for (const char* name : {"pandoc.docx", "lo.docx"}) {
    std::string package = fixtureBytes(name);
    for (int i = 0; i < 150; ++i) {
      std::string bytes = package;
      for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
      auto r = docx::readDocx(bytes);
      // Four overwritten bytes may or may not leave a readable package, so both results are
      // accepted, but a document that comes back must also encode.
      if (r.ok()) EXPECT_FALSE(quillmere::core::EncodeDocument(r->document).empty());
    }
  }
}

TEST(Robustness, MutatedPartsAlwaysReadWithAWarningAtMost) {
  std::mt19937 rng(13);
  for (const char* name : {"pandoc.docx", "lo.docx"}) {
    std::string body = mainPartOf(fixtureBytes(name));
    for (int i = 0; i < 200; ++i) {
      std::string part = mutate(body, rng);
      Entries entries;
      // The same damaged body goes in under eight part names. The zip around it is newly built, so
      // the read must succeed, and all eight parts together may give one warning at most.
      for (const char* p : {"word/document.xml", "word/footnotes.xml", "word/comments.xml", "word/numbering.xml",
                            "word/styles.xml", "word/footer1.xml", "docProps/core.xml", "docProps/quillmere_protect.xml"})
        entries.emplace_back(p, part);
      auto r = docx::readDocx(zipOf(entries));
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_LE(r->warnings.size(), 1u);
      EXPECT_FALSE(quillmere::core::EncodeDocument(r->document).empty());
    }
  }
}

TEST(Robustness, DeepNestingIsBounded) {
  auto nest = [](const std::string& open, const std::string& close, int n, const std::string& inner) {
    std::string s;
    s.reserve((open.size() + close.size()) * n + inner.size());
    for (int i = 0; i < n; ++i) s += open;
    s += inner;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // Deep enough that one stack frame per element would exhaust a usual stack. Each body below
  // nests a different element.
  const int n = 100000;
  for (const std::string& body :
       {nest("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", n, para(run("deep"))),
        nest("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", n, para(run("deep"))),
        para(nest("<w:hyperlink>", "</w:hyperlink>", n, run("deep"))),
        para("<m:oMath>" + nest("<m:e>", "</m:e>", n, "<m:r><m:t>x</m:t></m:r>") + "</m:oMath>"),
        para("<w:r><w:drawing>" + nest("<a:g>", "</a:g>", n, "") + "</w:drawing></w:r>")}) {
    auto r = docx::readDocx(zipOf({{"word/document.xml", documentXml(body)}}));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(quillmere::core::EncodeDocument(r->document).empty());
  }
  // Called directly, with unprefixed names, the converter gives an empty string for a formula this
  // deep, not a partial one.
  EXPECT_EQ(docx::ommlToLatex("<oMath>" + nest("<e>", "</e>", n, "<r><t>x</t></r>") + "</oMath>"), "");
}

}  // namespace
