/*
 * Looks up the page, its scripts, the dictionaries and the fonts by key in the data built into the
 * program, and checks that unknown keys give no value.
 */
#include "embed/embed.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(Embed, PageAndBuiltInDataAreInTheExecutable) {
  auto index = embed::find("app/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  EXPECT_NE(index->data.find("<div id=\"root\">"), std::string_view::npos);
  auto marked = embed::find("app/vendor/marked.min.js");
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(marked->mime, "text/javascript; charset=utf-8");
  EXPECT_TRUE(embed::find("app/vendor/pdf.worker.min.js").has_value());
  EXPECT_TRUE(embed::find("app/vendor/katex/contrib/auto-render.min.js").has_value());
  EXPECT_FALSE(embed::find("app/nope.html").has_value());
  EXPECT_FALSE(embed::find("").has_value());

  // The size floor catches an entry that exists but was embedded empty or as a mere stub.
  for (auto key : {embed::kEnUsAff, embed::kEnUsDic, embed::kJiebaDict, embed::kFontSans,
                   embed::kFontSansBold, embed::kFontMono, embed::kFontSerifCjk}) {
    auto e = embed::find(key);
    ASSERT_TRUE(e.has_value()) << key;
    EXPECT_GT(e->data.size(), 1000u) << key;
  }
  // Font files start with their format's magic.
  EXPECT_EQ(embed::find(embed::kFontSerifCjk)->data.substr(0, 4), "ttcf");
  // The length is given because the signature itself contains NUL bytes.
  EXPECT_EQ(embed::find(embed::kFontSans)->data.substr(0, 4), std::string_view("\0\1\0\0", 4));
  // Sorted for binary search.
  const auto& all = embed::entries();
  // Strictly ascending, so a path that occurs twice fails as well.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].path, all[i].path);
}
