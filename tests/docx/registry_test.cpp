// The .docx reader in its place in the registry: the open paths reach it by
// extension, and a .doc name over a zip package too.
#include <gtest/gtest.h>

#include "base/files.h"
#include "helpers.h"
#include "parser/docx/docx_parser.h"
#include "parser/registry.h"

namespace {

TEST(DocxRegistry, OpensTheFixturesByExtension) {
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx/pandoc.docx");
  ASSERT_TRUE(bytes.ok());
  auto direct = quillmere::parser::docx::readDocx(*bytes);
  ASSERT_TRUE(direct.ok());
  auto reg = quillmere::parser::NewRegistry();
  for (const char* path : {"/tmp/REPORT.DOCX", "/tmp/renamed.doc"}) {
    auto r = reg->ParseBytes(path, *bytes);
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
    EXPECT_EQ(r->document, direct->document) << path;
  }
  auto bad = reg->ParseBytes("x.docx", "not a zip");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("open zip: ", 0), 0u);
}

TEST(DocxRegistry, CanParseAndSupported) {
  quillmere::parser::docx::DocxParser p;
  EXPECT_EQ(p.Supported(), std::vector<std::string>{".docx"});
  EXPECT_TRUE(p.CanParse("A.DOCX", ""));
  EXPECT_TRUE(p.CanParse("x.bin", "PK\x03\x04"));
  EXPECT_FALSE(p.CanParse("x.bin", "PK"));
  EXPECT_FALSE(p.CanParse("docx", "abcd"));
}

}  // namespace
