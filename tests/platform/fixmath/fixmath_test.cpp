// The conversion table gives an integer with k fraction bits its value.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "fixmath.h"

namespace {

TEST(FixedPointTable, ElementKIsExactlyTwoToTheMinusK) {
  for (int k = 0; k < FX_XTOD_TAB_SIZE; ++k) {
    EXPECT_EQ(fx_xtod_tab[k], std::ldexp(1.0, -k)) << "k = " << k;
  }
}

TEST(FixedPointTable, ConvertsFixedPointIntegersExactly) {
  // 15 fraction bits: 1.5 is 49152, -0.25 is -8192.
  EXPECT_EQ(49152 * fx_xtod_tab[15], 1.5);
  EXPECT_EQ(-8192 * fx_xtod_tab[15], -0.25);
  // The largest 32-bit integer with 31 fraction bits stays just below 1.
  EXPECT_EQ(static_cast<double>(INT32_MAX) * fx_xtod_tab[31], 1.0 - std::ldexp(1.0, -31));
  EXPECT_EQ(static_cast<double>(INT32_MIN) * fx_xtod_tab[31], -1.0);
}

}  // namespace
