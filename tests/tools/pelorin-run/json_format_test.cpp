/*
 * Checks the text that the JSON writers append for floats and strings. Fixed examples pin the
 * exact form, and a sweep over random bit patterns checks that no finite value loses precision.
 */
#include "json_format.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace pelorin_run {
namespace {

std::string json_float(float value) {
  std::string out;
  append_json_float(out, value);
  return out;
}

TEST(JsonFormatTest, FloatsUseTheirShortestForm) {
  EXPECT_EQ(json_float(200.0f), "200");
  EXPECT_EQ(json_float(0.1f), "0.1");
  EXPECT_EQ(json_float(-0.5f), "-0.5");
  // Eight digits are needed here: 0.3333333 would read back as a neighbouring float.
  EXPECT_EQ(json_float(1.0f / 3.0f), "0.33333334");
  EXPECT_EQ(json_float(std::numeric_limits<float>::denorm_min()), "1e-45");
}

TEST(JsonFormatTest, NonFiniteFloatsAreNull) {
  EXPECT_EQ(json_float(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(json_float(std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(json_float(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonFormatTest, EveryFiniteFloatReadsBackExactly) {
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = json_float(value);
    const float back = std::strtof(text.c_str(), nullptr);
    // Compares bytes because == would accept 0.0 for -0.0.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

TEST(JsonFormatTest, StringsEscapeQuotesBackslashesAndControlBytes) {
  std::string out;
  // The last two bytes are one UTF-8 character and pass through unchanged, while 0x7f is escaped
  // like a control byte.
  append_json_string(out, "a\"b\\c\nd\x01\x7f\xc3\xa9");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001\\u007f\xc3\xa9\"");
}

}  // namespace
}  // namespace pelorin_run
