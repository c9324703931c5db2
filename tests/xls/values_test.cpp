// Numbers as cell text and RK values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "parser/xls/biff.h"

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
