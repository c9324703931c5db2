/*
 * Pins down how a semicolon-separated pattern list becomes globs: letters turn into two-case
 * brackets, digits stay, blanks and empty parts drop out, and *.* becomes a bare *.
 */
#include "platform/file_filters.h"

#include <gtest/gtest.h>

using quillmere::platform::caseInsensitiveGlobs;

TEST(FileFilters, PatternsMatchAnyLetterCase) {
  EXPECT_EQ(caseInsensitiveGlobs("*.docx;*.doc"), (std::vector<std::string>{"*.[dD][oO][cC][xX]", "*.[dD][oO][cC]"}));
  EXPECT_EQ(caseInsensitiveGlobs("*.*"), (std::vector<std::string>{"*"}));
  EXPECT_EQ(caseInsensitiveGlobs(" *.pdf ;; "), (std::vector<std::string>{"*.[pP][dD][fF]"}));
  EXPECT_EQ(caseInsensitiveGlobs("*.7z"), (std::vector<std::string>{"*.7[zZ]"}));
  EXPECT_TRUE(caseInsensitiveGlobs("").empty());
}
