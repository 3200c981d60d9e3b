#include "history/one_decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string c_library(double value, int width) {
  char text[512];
  std::snprintf(text, sizeof text, "%*.1f", width, value);
  return text;
}

std::string ours(double value, int width) {
  std::string text = "x";  // appended to what is there
  append_one_decimal(text, value, width);
  return text.substr(1);
}

// Every value written both ways, in a field of no width and of five.
void expect_as_the_c_library(double value) {
  for (int width : {0, 5}) {
    ASSERT_EQ(ours(value, width), c_library(value, width)) << "value " << value << " (bits "
                                                           << std::hex <<
        [&] {
          std::uint64_t bits;
          std::memcpy(&bits, &value, sizeof bits);
          return bits;
        }() << std::dec << "), width " << width;
  }
}

TEST(OneDecimal, WritesTheAwkwardCasesAsTheCLibrary) {
  const double cases[] = {
      0.0,
      -0.0,
      0.04,
      -0.04,
      0.05,
      -0.05,
      0.05000000000000001,
      0.15,
      0.25,
      0.35,
      0.45,
      0.75,
      1.25,
      2.25,
      2.35,
      -2.25,
      9.95,
      99.95,
      999.95,
      45.0,
      45.5,
      -12.5,
      1e-320,
      -1e-320,
      DBL_MIN,
      DBL_TRUE_MIN,
      1e13 + 0.25,
      1e13 + 0.75,
      99999999999999.95,
      99999999999999.9,
      1e14,
      -1e14,
      1e15,
      1e300,
      -1e300,
      DBL_MAX,
      -DBL_MAX,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::nan(""),
      -std::nan(""),
      123456.05,
      1024.45,
      0.95,
      -0.95,
      4.35,
      1.45,
  };
  for (double value : cases) expect_as_the_c_library(value);
}

TEST(OneDecimal, AgreesWithTheCLibraryOnExactHalvesAndTheirNeighbours) {
  // k / 20 lands on an exact half of a tenth when k is odd and the division
  // is exact, and k / 4 often does: each value, and the doubles beside it.
  for (int k = -4000; k <= 4000; ++k) {
    for (double value : {k / 20.0, k / 4.0, k / 40.0, k * 0.05}) {
      expect_as_the_c_library(value);
      expect_as_the_c_library(std::nextafter(value, INFINITY));
      expect_as_the_c_library(std::nextafter(value, -INFINITY));
    }
  }
}

TEST(OneDecimal, AgreesWithTheCLibraryOnRandomDoubles) {
  std::mt19937_64 random(20261226);
  std::uniform_real_distribution<double> exponent(-30.0, 16.0);
  for (int i = 0; i < 200000; ++i) {
    // Magnitudes from 1e-30 to 1e16, either sign.
    const double magnitude = std::pow(10.0, exponent(random));
    expect_as_the_c_library(i % 2 == 0 ? magnitude : -magnitude);
  }
  for (int i = 0; i < 50000; ++i) {
    // Any bit pattern: subnormals, huge values, NaNs.
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    expect_as_the_c_library(value);
  }
}

TEST(OneDecimal, PadsToTheWidthOnly) {
  EXPECT_EQ(ours(4.5, 5), "  4.5");
  EXPECT_EQ(ours(-45.5, 5), "-45.5");
  EXPECT_EQ(ours(12345.5, 5), "12345.5");
  EXPECT_EQ(one_decimal_text(40.0), "40.0");
}

}  // namespace
