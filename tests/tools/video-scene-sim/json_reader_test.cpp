/*
 * Checks that the JSON reader takes well-formed text and refuses the rest with a reason, and that
 * numbers become integers without loss. parse_json returns a value or an error; the integer tests
 * dereference the value at once, which needs texts that parse. json_to_uint64 and json_to_int then
 * return an empty result for what they refuse.
 */
#include "json_reader.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

class WellFormedJson : public ::testing::TestWithParam<const char*> {};

TEST_P(WellFormedJson, Parses) {
  const JsonResult r = parse_json(GetParam());
  EXPECT_TRUE(r.value.has_value()) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Texts, WellFormedJson,
                         ::testing::Values("{}", " [ ] ", "0", "-0", "-12", "1.5e3", "true",
                                           "null", R"("a\"\\\/\b\f\n\r\t")", R"("\u00e9\ud83d\ude00")",
                                           R"({"a":[1,{"b":false}],"c":"d"})", "\t{\"x\" : 1 }\r"));

class MalformedJson : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedJson, IsRefusedWithAReason) {
  const JsonResult r = parse_json(GetParam());
  EXPECT_FALSE(r.value.has_value());
  EXPECT_FALSE(r.error.empty());
}

// Among the refused texts are some that laxer readers take: a trailing comma, a leading zero, a
// raw control character in a string, a repeated key.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedJson,
                         ::testing::Values("", "{", "{\"a\":1,}", "[1,]", "{\"a\" 1}", "{a:1}",
                                           "01", "1.", "-", "1e", "+1", "tru", "nul",
                                           "\"unterminated", "\"\x01\"", R"("\x")", R"("\ud800")",
                                           R"("\udc00")", R"({"a":1,"a":2})", "{} {}", "[1 2]",
                                           "'a'", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["));

TEST(JsonIntegers, Uint64IsReadExactlyAtBothEnds) {
  EXPECT_EQ(json_to_uint64(*parse_json("18446744073709551615").value),
            std::numeric_limits<std::uint64_t>::max());
  // This is 2^53 + 1: read through a double it would come back as 9007199254740992.
  EXPECT_EQ(json_to_uint64(*parse_json("9007199254740993").value), 9007199254740993ULL);
  EXPECT_EQ(json_to_uint64(*parse_json("0").value), 0u);
  // One above the maximum is refused, not wrapped to 0.
  EXPECT_FALSE(json_to_uint64(*parse_json("18446744073709551616").value));
  EXPECT_FALSE(json_to_uint64(*parse_json("-1").value));
  // 1.0 and 1e3 are whole in value, but a fraction or an exponent is refused for its form.
  EXPECT_FALSE(json_to_uint64(*parse_json("1.0").value));
  EXPECT_FALSE(json_to_uint64(*parse_json("1e3").value));
  EXPECT_FALSE(json_to_uint64(*parse_json("\"1\"").value));
}

// Both bounds are inclusive: 32767 passes for a maximum of 32767, 32768 does not.
struct IntCase {
  const char* text;
  std::int64_t min;
  std::int64_t max;
  std::optional<std::int64_t> expected;
};

class JsonIntRange : public ::testing::TestWithParam<IntCase> {};

TEST_P(JsonIntRange, HonoursTheBounds) {
  const IntCase c = GetParam();
  EXPECT_EQ(json_to_int(*parse_json(c.text).value, c.min, c.max), c.expected) << c.text;
}

// The magnitude of INT64_MIN is one more than INT64_MAX, so reading its digits as a signed number
// and then negating would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonIntRange,
    ::testing::Values(IntCase{"32767", -32768, 32767, 32767}, IntCase{"-32768", -32768, 32767, -32768},
                      IntCase{"32768", -32768, 32767, std::nullopt},
                      IntCase{"-32769", -32768, 32767, std::nullopt},
                      IntCase{"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN},
                      IntCase{"2147483648", INT32_MIN, INT32_MAX, std::nullopt},
                      IntCase{"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
                      IntCase{"-0", 0, 10, 0}, IntCase{"-1", 0, 10, std::nullopt},
                      IntCase{"2.0", 0, 10, std::nullopt}));

}  // namespace
}  // namespace video_scene_sim
