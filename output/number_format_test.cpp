#include "output/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

std::string Printf(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

}  // namespace

TEST(NumberFormat, CachedTextsAreThoseOfPercentG) {
  // Whole numbers on either side of the integer path's limit, signed zeros,
  // and values that round up into exponent notation; then many more values
  // than the cache holds, each formatted again after others took its slot.
  std::vector<double> values = {0.0,  -0.0,     1.0,          -1.0,    999999.0, -999999.0, 1e6,
                                -1e6, 999999.5, 999999.4,     4096.0,  72.5,     1e-5,      0.0001,
                                1e15, 5e-324,   2147483648.0, -306.25, 1e21,     0.1 + 0.2};
  std::mt19937_64 random(9);
  for (int i = 0; i < 20000; ++i) {
    double scale = std::ldexp(1.0, static_cast<int>(random() % 80) - 40);
    double x = static_cast<double>(static_cast<int64_t>(random() % 20001) - 10000) * scale;
    values.push_back(i % 3 == 0 ? std::round(x) : x);
  }
  NumberCache cache;
  for (int round = 0; round < 2; ++round)
    for (double x : values) {
      std::string text = "[";
      AppendNumber(&text, x, &cache);
      ASSERT_EQ(text, "[" + Printf(x)) << x;
      std::string plain;
      AppendNumber(&plain, x);
      ASSERT_EQ(plain, Printf(x)) << x;
    }
}
