/*
 * Checks how configuration text is turned into integers and booleans. Each test stores text under
 * a key and reads it back through a typed getter, so the text is judged when it is read. Text that
 * does not fit must throw std::invalid_argument with an exact message that names the key and
 * quotes the value; a key that was never set gets a message of its own.
 */
#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace {

struct IntCase {
  const char* text;
  std::int32_t value;
};

class ConfigurationIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ConfigurationIntTest, ReadsWholeDecimalText) {
  Pelorin::BlockConfiguration configuration;
  Pelorin::set_value(configuration, "width", GetParam().text);
  EXPECT_EQ(configuration.getInt("width"), GetParam().value);
}

// Leading zeros are accepted, and so are both ends of the 32-bit range.
INSTANTIATE_TEST_SUITE_P(Valid, ConfigurationIntTest,
                         ::testing::Values(IntCase{"0", 0}, IntCase{"640", 640},
                                           IntCase{"-640", -640}, IntCase{"007", 7},
                                           IntCase{"2147483647", 2147483647},
                                           IntCase{"-2147483648", INT32_MIN}));

class ConfigurationBadIntTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ConfigurationBadIntTest, ThrowsNamingKeyAndValue) {
  Pelorin::BlockConfiguration configuration;
  Pelorin::set_value(configuration, "width", GetParam());
  try {
    configuration.getInt("width");
    // Reached only when getInt accepted the text; FAIL then leaves the test with the offending
    // value in its output.
    FAIL() << "accepted \"" << GetParam() << "\"";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), std::string("configuration key \"width\": \"") +
                                         GetParam() + "\" is not a decimal 32-bit integer");
  }
}

// "12x" and "1.5" catch a parser that stops at the first character it cannot use, and " 12" and
// "+12" one that relies on strtol's leniency. 2147483648 and -2147483649 lie one step outside the
// range, and the last value does not even fit in 64 bits, so a wider intermediate integer would
// not be enough.
INSTANTIATE_TEST_SUITE_P(Invalid, ConfigurationBadIntTest,
                         ::testing::Values("", "abc", "12x", " 12", "12 ", "+12", "0x10",
                                           "1.5", "-", "2147483648", "-2147483649",
                                           "99999999999999999999"));

TEST(ConfigurationTest, ReadsExactlyTrueAndFalse) {
  Pelorin::BlockConfiguration configuration;
  Pelorin::set_value(configuration, "on", "true");
  Pelorin::set_value(configuration, "off", "false");
  EXPECT_TRUE(configuration.getBool("on"));
  EXPECT_FALSE(configuration.getBool("off"));
}

TEST(ConfigurationTest, RejectsOtherBoolSpellings) {
  // "true " and "falsee" start with an accepted word, so comparing only a prefix would let them
  // through.
  for (const char* text : {"", "TRUE", "True", "1", "0", "yes", "true ", "falsee"}) {
    Pelorin::BlockConfiguration configuration;
    Pelorin::set_value(configuration, "debug_box", text);
    try {
      configuration.getBool("debug_box");
      // ADD_FAILURE rather than FAIL, so that the loop goes on to the remaining spellings.
      ADD_FAILURE() << "accepted \"" << text << "\"";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("configuration key \"debug_box\": \"") +
                                           text + "\" is not true or false");
    }
  }
}

TEST(ConfigurationTest, MissingKeysThrowNamingTheKey) {
  const Pelorin::BlockConfiguration configuration;
  try {
    configuration.getInt("channel_num");
    FAIL();
  } catch (const std::invalid_argument& e) {
    // what() gives a char pointer; STREQ compares the text where EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(e.what(), "configuration key \"channel_num\" is missing");
  }
  try {
    configuration.getBool("debug_box");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "configuration key \"debug_box\" is missing");
  }
}

TEST(ConfigurationTest, CopiesAreIndependentAndLaterValuesReplace) {
  Pelorin::BlockConfiguration original;
  Pelorin::set_value(original, "height", "480");
  Pelorin::BlockConfiguration copy(original);
  // Does two jobs: the copy must keep 480, and in the original the second value must replace the
  // first.
  Pelorin::set_value(original, "height", "240");
  EXPECT_EQ(copy.getInt("height"), 480);
  EXPECT_EQ(original.getInt("height"), 240);
}

}  // namespace
