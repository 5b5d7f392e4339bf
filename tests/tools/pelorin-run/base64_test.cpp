/*
 * Checks base64() against pairs of raw bytes and expected text, one parameterized run per pair,
 * with lengths that need two, one or no padding characters.
 */
#include "base64.h"

#include <string>

#include <gtest/gtest.h>

namespace pelorin_run {
namespace {

struct Vector {
  // A std::string can hold a zero byte; the value that has one passes its length, 3, because the
  // literal would otherwise end there.
  std::string bytes;
  const char* encoded;
};

class Base64Test : public ::testing::TestWithParam<Vector> {};

TEST_P(Base64Test, EncodesAsTheStandardSays) { EXPECT_EQ(base64(GetParam().bytes), GetParam().encoded); }

// RFC 4648's own vectors, and bytes with the high bit set.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Test,
                         ::testing::Values(Vector{"", ""}, Vector{"f", "Zg=="}, Vector{"fo", "Zm8="},
                                           Vector{"foo", "Zm9v"}, Vector{"foob", "Zm9vYg=="},
                                           Vector{"fooba", "Zm9vYmE="}, Vector{"foobar", "Zm9vYmFy"},
                                           Vector{std::string("\xff\xfe\x00", 3), "//4A"},
                                           Vector{"\x89PNG", "iVBORw=="}));

}  // namespace
}  // namespace pelorin_run
