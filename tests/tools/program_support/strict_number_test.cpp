// The numbers of the programs' command lines: plain decimal text only.
#include "program_support/strict_number.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace program_support {
namespace {

// The whole text has to be digits, so a sign, a blank, a hex prefix, a point or an exponent gives
// nullopt. Leading zeros do no harm: "007" is 7. One above the largest 64-bit value must be
// refused, not wrapped round to 0.
TEST(StrictNumber, UnsignedTakesDigitsWithinItsRangeOnly) {
  const struct {
    std::string text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unsigned(c.text), c.value) << c.text;
  // Both bounds belong to the range: with 5 and 9 the ends pass, while 4 and 10 give nullopt.
  EXPECT_EQ(parse_unsigned("5", 5, 9), 5u);
  EXPECT_EQ(parse_unsigned("9", 5, 9), 9u);
  EXPECT_EQ(parse_unsigned("4", 5, 9), std::nullopt);
  EXPECT_EQ(parse_unsigned("10", 5, 9), std::nullopt);
}

// Digits on one side of the point are enough, so "2." and ".5" pass and "." does not. 1e400 lies
// beyond the largest double, about 1.8e308, and must be refused rather than turned into infinity.
TEST(StrictNumber, DecimalTakesAPointAndAnExponentOnlyWhereAllowed) {
  const struct {
    std::string text;
    std::optional<double> plain;
    std::optional<double> with_exponent;
  } cases[] = {
      {"1.5", 1.5, 1.5},
      {"2.", 2.0, 2.0},
      {".5", 0.5, 0.5},
      {"0", 0.0, 0.0},
      {"1e3", std::nullopt, 1000.0},
      {"2.5E-1", std::nullopt, 0.25},
      {"1e300", std::nullopt, 1e300},
      {"1e400", std::nullopt, std::nullopt},
      {"1e", std::nullopt, std::nullopt},
      {"e3", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Comparing doubles for equality is right here, as the parsed text and the literal should both
    // round to the same nearest double.
    EXPECT_EQ(parse_decimal(c.text), c.plain) << c.text;
    EXPECT_EQ(parse_decimal(c.text, Exponent::allowed), c.with_exponent) << c.text;
  }
}

}  // namespace
}  // namespace program_support
