// Workbooks written by openpyxl and by LibreOffice (tests/fixtures/xlsx,
// made by make-xlsx.py): each one's workbook JSON against its reviewed
// golden (QM_UPDATE_GOLDEN=1 rewrites them). The key order is checked by the
// reader's own tests.
#include <gtest/gtest.h>

#include "../support/packages.h"
#include "parser/xlsx/workbook.h"

namespace {

const std::string kDir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/";

class XlsxFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(XlsxFixtures, MatchesGolden) {
  const std::string name = GetParam();
  auto json = quillmere::parser::xlsx::ReadXLSX(kDir + name + ".xlsx");
  ASSERT_TRUE(json.ok()) << json.error();
  qmtest::expectGolden(nlohmann::json::parse(*json), kDir + name + ".json");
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
