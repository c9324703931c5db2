/*
 * Checks the parsing of six print arguments, in the order width, height, top, right, bottom, left,
 * into a page whose paper is upright plus a landscape flag, and the refusal of malformed or
 * impossible ones.
 */
#include "platform/print_page.h"

#include <gtest/gtest.h>

using quillmere::platform::printPageFromArgs;

TEST(PrintPage, TurnsAWidePageAndKeepsItsMargins) {
  auto a4 = printPageFromArgs(nlohmann::json::array({210, 297, 25, 20, 30, 15}));
  ASSERT_TRUE(a4.ok()) << a4.error();
  EXPECT_FALSE(a4.value().landscape);
  EXPECT_DOUBLE_EQ(a4.value().paperWidthMm, 210);
  EXPECT_DOUBLE_EQ(a4.value().paperHeightMm, 297);
  EXPECT_DOUBLE_EQ(a4.value().top, 25);
  EXPECT_DOUBLE_EQ(a4.value().right, 20);
  EXPECT_DOUBLE_EQ(a4.value().bottom, 30);
  EXPECT_DOUBLE_EQ(a4.value().left, 15);
  // 297 is wider than 210, so the sides are swapped and the flag carries the turn.
  auto wide = printPageFromArgs(nlohmann::json::array({297, 210, 10, 10, 10, 10}));
  ASSERT_TRUE(wide.ok());
  EXPECT_TRUE(wide.value().landscape);
  EXPECT_DOUBLE_EQ(wide.value().paperWidthMm, 210);
  EXPECT_DOUBLE_EQ(wide.value().paperHeightMm, 297);
}

TEST(PrintPage, RefusesWhatNoPaperHas) {
  using nlohmann::json;
  // Margins are also judged in pairs: 100 + 105 leaves 5 of the 210 width, and 150 + 140 leaves 7
  // of the 297 height.
  for (const json& args : {json::array(), json::array({210, 297, 25, 25, 25}), json::array({210, "297", 25, 25, 25, 25}),
                           json::array({5, 297, 0, 0, 0, 0}), json::array({210, 2500, 0, 0, 0, 0}),
                           json::array({210, 297, -1, 0, 0, 0}), json::array({210, 297, 0, 100, 0, 105}),
                           json::array({210, 297, 150, 0, 140, 0}), json::object()})
    EXPECT_FALSE(printPageFromArgs(args).ok()) << args.dump();
}
