/*
 * Checks how RenderToBytes treats its format name: a name outside the known set is refused, and a
 * known one may be written in upper, lower or mixed case.
 */
#include <gtest/gtest.h>

#include "renderer/render.h"

namespace {

TEST(RenderToBytes, UnknownFormatsAreRefusedWithTheFormatAsGiven) {
  quillmere::core::Document doc;
  for (const char* f : {"Odt", "", "txt", "docx "}) {
    auto r = quillmere::renderer::RenderToBytes(doc, f);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("unsupported format: ") + f);
  }
}

TEST(RenderToBytes, KnownFormatsReachAWriter) {
  quillmere::core::Document doc;
  doc.blocks.markFilled();
  for (const char* f : {"docx", "DOC", "Wps", "PDF"}) {
    auto r = quillmere::renderer::RenderToBytes(f, doc);
    if (r.ok()) {
      std::string want = std::string(".") + f;
      for (auto& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(r->ext, want);
      EXPECT_FALSE(r->bytes.empty());
    } else {
      // A writer may still fail for reasons of its own, so this branch rules out just the refusal
      // of the format name.
      EXPECT_EQ(r.error().find("unsupported format"), std::string::npos) << f;
    }
  }
}

}  // namespace
