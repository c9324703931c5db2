// Workbooks written by openpyxl and by LibreOffice (tests/fixtures/xlsx,
// made by make-xlsx.py): each one's workbook JSON against its reviewed
// golden (QM_UPDATE_GOLDEN=1 rewrites them). The key order is checked by the
// reader's own tests.
#include <gtest/gtest.h>

#include "../support/packages.h"
#include "base/files.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"

namespace {

const std::string kDir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/";

class XlsxFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(XlsxFixtures, MatchesGolden) {
  const std::string name = GetParam();
  auto json = quillmere::parser::xlsx::ReadXLSX(kDir + name + ".xlsx");
  ASSERT_TRUE(json.ok()) << json.error();
  qmtest::expectGolden(nlohmann::json::parse(*json), kDir + name + ".json");
}

// The JSON cap is checked against each sheet's measured size before anything
// is written: a cap of exactly the text's size passes, one byte less refuses,
// and the streamed pieces join into the same text.
TEST_P(XlsxFixtures, MeasuredSizeIsExact) {
  namespace qx = quillmere::parser::xlsx;
  const std::string name = GetParam();
  auto bytes = quillmere::base::readFile(kDir + name + ".xlsx");
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto whole = qx::ReadXLSXBytes(*bytes);
  ASSERT_TRUE(whole.ok()) << whole.error();
  qx::ReadLimits exact;
  exact.maxJson = whole->size();
  std::string joined;
  auto st = qx::StreamXLSXBytes(*bytes, [&](std::string_view p) { return joined.append(p), true; }, exact);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_TRUE(joined == *whole);
  qx::ReadLimits under;
  under.maxJson = whole->size() - 1;
  size_t handed = 0;
  st = qx::StreamXLSXBytes(*bytes, [&](std::string_view p) { return handed += p.size(), true; }, under);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "marshal: workbook JSON larger than " + std::to_string(under.maxJson) + " bytes");
  EXPECT_EQ(handed, 0u);
}

INSTANTIATE_TEST_SUITE_P(All, XlsxFixtures,
                         ::testing::Values("formats", "styles", "layout", "patched", "quoted", "lo/formats", "lo/styles",
                                           "lo/layout"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (auto& c : n)
                             if (c == '/') c = '_';
                           return n;
                         });

}  // namespace
