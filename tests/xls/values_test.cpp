// Numbers as cell text, RK values, and what a cell's number format gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "parser/xls/biff.h"
#include "parser/xlsx/numfmt.h"

using quillmere::parser::xls::formatNumber;
using quillmere::parser::xls::rkValue;

TEST(XlsValues, FormatNumber) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {3, "3"},
      {-42, "-42"},
      {1.5, "1.5"},
      {-42.25, "-42.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.5, "123456.5"},
      {1234567.5, "1.2345675e+06"},
      {12345678.9, "1.23456789e+07"},
      {123456789012345, "123456789012345"},
      {1e15, "1e+15"},
      {-1e15, "-1e+15"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.000123, "0.000123"},
      {1.25e-7, "1.25e-07"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v), c.text) << c.text;
}

// Many numbers against what printf makes of them: the text reads back as the
// same double, with no fewer significant digits than printf needs for that,
// in exponent form exactly when the decimal exponent is below -4 or above 5.
TEST(XlsValues, FormatNumberIsShortestRoundTrip) {
  std::mt19937_64 rng(7);
  std::vector<double> values;
  for (int i = 0; i < 8000; ++i) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    long long k = static_cast<long long>(rng() % 2000000001) - 1000000000;
    values.push_back(k / 100.0);
    values.push_back(k / 7.0);
    values.push_back(static_cast<double>(k) * 1e-12);
  }
  for (double b : {1e-4, 1e6, 1e15}) {
    double up = b, down = b;
    for (int i = 0; i < 50; ++i, up = std::nextafter(up, 1e300), down = std::nextafter(down, 0))
      values.insert(values.end(), {up, -up, down, -down});
  }
  for (double v : values) {
    std::string t = formatNumber(v);
    ASSERT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
      char whole[32];
      std::snprintf(whole, sizeof whole, "%.0f", v == 0 ? 0.0 : v);
      EXPECT_EQ(t, whole);
      continue;
    }
    char sci[40];
    int precision = 0;
    for (; precision < 17; ++precision) {
      std::snprintf(sci, sizeof sci, "%.*e", precision, v);
      if (std::strtod(sci, nullptr) == v) break;
    }
    int exp = std::atoi(std::strchr(sci, 'e') + 1);
    size_t digits = 0;
    bool leading = true;
    std::string mantissa = t.substr(0, t.find('e'));
    for (char c : mantissa) {
      if (c < '0' || c > '9' || (leading && c == '0')) continue;
      leading = false;
      ++digits;
    }
    EXPECT_EQ(digits, static_cast<size_t>(precision) + 1) << t;
    EXPECT_EQ(t.find('e') != std::string::npos, exp < -4 || exp > 5) << t;
  }
}

TEST(XlsValues, RkValues) {
  const struct {
    uint32_t rk;
    double v;
  } cases[] = {
      {(150u << 2) | 2 | 1, 1.5},                 // integer 150, divided by 100
      {(150u << 2) | 2, 150},                     // integer
      {static_cast<uint32_t>(-7 << 2) | 2, -7},   // negative integer
      {0x3FF00000u, 1.0},                         // upper half of the double 1.0
      {0x3FF00000u | 1, 0.01},                    // 1.0 / 100
      {0x405EC001u, 1.23},
      {0x405EC000u, 123},
      {0xC0240000u, -10},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(rkValue(c.rk), c.v) << std::hex << c.rk;
}

// The keys of a format as the workbook's FORMAT records give them (the code
// of the id, else its built-in one): the token, the code no token carries,
// and whether a number under it is a date or a time.
TEST(XlsValues, NumberFormatKeys) {
  namespace qx = quillmere::parser::xlsx;
  const struct {
    uint32_t id;
    const char* code;
    const char* fmt;
    const char* fmtCode;
    bool date, timeOnly;
  } cases[] = {
      {0, "General", "", "", false, false},
      {2, "0.00", "0.00", "", false, false},
      {165, "0.00", "0.00", "", false, false},                     // LibreOffice's own id for it
      {164, "General", "", "", false, false},
      {14, "m/d/yyyy", "date", "m/d/yyyy", true, false},           // a token's id under a code of the workbook's own
      {15, "d-mmm-yy", "date", "d-mmm-yy", true, false},
      {20, "h:mm", "date", "h:mm", true, true},
      {166, "yyyy\\-mm\\-dd", "yyyy-mm-dd", "yyyy\\-mm\\-dd", true, false},
      {170, "m/d/yyyy", "m/d/yyyy", "", true, false},
      {172, "hh:mm:ss", "hh:mm:ss", "", true, true},
      {165, "dd.mm.yyyy", "date", "dd.mm.yyyy", true, false},      // no separator the page reads
      {168, "mmm\\ d\", \"yyyy", "mmm d, yyyy", "mmm\\ d\", \"yyyy", true, false},  // quoted text as plain text
      {169, "d\" at \"h:mm", "date", "d\" at \"h:mm", true, false},  // letters would read as fields
      {173, "yyyy\\1mm", "date", "yyyy\\1mm", true, false},  // and digits would join them
      {167, "\\$#,##0.00", "", "\\$#,##0.00", false, false},
      {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)", "", "\"$\"#,##0_);\\(\"$\"#,##0\\)", false, false},
      {171, "0%", "0%", "", false, false},
  };
  for (const auto& c : cases) {
    auto k = qx::numFmtKeys(c.id, c.code, c.id >= qx::kFirstCustomNumFmt ? c.code : "");
    EXPECT_EQ(k.fmt.value_or(""), c.fmt) << c.id << " " << c.code;
    EXPECT_EQ(k.fmtCode, c.fmtCode) << c.id << " " << c.code;
    EXPECT_EQ(k.date, c.date) << c.id << " " << c.code;
    EXPECT_EQ(k.timeOnly, c.timeOnly) << c.id << " " << c.code;
  }
}
