// Workbooks written by openpyxl and by LibreOffice (tests/fixtures/xlsx,
// made by make-xlsx.py): each one's workbook JSON against its reviewed
// golden. QM_UPDATE_GOLDEN=1 rewrites the goldens instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "parser/xlsx/workbook.h"

namespace {

const std::string kDir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/";

// Pretty-printed with keys in their written order, so diffs are readable.
std::string pretty(const std::string& compact) {
  return nlohmann::ordered_json::parse(compact).dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
}

class XlsxFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(XlsxFixtures, MatchesGolden) {
  const std::string name = GetParam();
  auto json = quillmere::parser::xlsx::ReadXLSX(kDir + name + ".xlsx");
  ASSERT_TRUE(json.ok()) << json.error();
  const std::string got = pretty(*json);
  const std::string goldenPath = kDir + name + ".json";
  if (std::getenv("QM_UPDATE_GOLDEN")) {
    ASSERT_TRUE(quillmere::base::writeFile(goldenPath, got).ok());
    return;
  }
  auto want = quillmere::base::readFile(goldenPath);
  ASSERT_TRUE(want.ok()) << want.error();
  EXPECT_TRUE(got == *want) << "workbook JSON of " << name << " differs from " << goldenPath;
}

INSTANTIATE_TEST_SUITE_P(All, XlsxFixtures,
                         ::testing::Values("formats", "styles", "layout", "patched", "lo/formats", "lo/styles",
                                           "lo/layout"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (auto& c : n)
                             if (c == '/') c = '_';
                           return n;
                         });

}  // namespace
