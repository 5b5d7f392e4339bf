/*
 * Passes argument lists to parse_options and checks the outcome, which is either a set of options
 * or an error message with no options. Good command lines are checked value by value, and bad ones
 * come from a table that gives a part of the expected message.
 */
#include "options.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace video_scene_record {
namespace {

using ::testing::HasSubstr;

// A value may follow its option as the next argument or after an equals sign, and both forms mix
// in one command line. The count is the largest 64-bit unsigned number. 2.5 has an exact binary
// form, so the duration can be compared with plain equality.
TEST(RecorderOptions, TheWholeCommandLine) {
  const OptionsResult r = parse_options(
      {"--channel", "255", "--output", "scenes.jsonl", "--count=18446744073709551615",
       "--duration", "2.5"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->channel, 255);
  EXPECT_EQ(r.options->output, "scenes.jsonl");
  EXPECT_EQ(r.options->count, 18446744073709551615u);
  EXPECT_EQ(r.options->duration_seconds, 2.5);
  EXPECT_FALSE(r.options->help);
}

// A limit that is not given stays empty instead of becoming 0.
TEST(RecorderOptions, WithoutLimitsItRunsUntilStopped) {
  const OptionsResult r = parse_options({"--output=out", "--channel=0"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->channel, 0);
  EXPECT_EQ(r.options->output, "out");
  EXPECT_FALSE(r.options->count);
  EXPECT_FALSE(r.options->duration_seconds);
}

// Help must be accepted alone, although channel and output are otherwise required.
TEST(RecorderOptions, Help) {
  for (const char* flag : {"--help", "-h"}) {
    const OptionsResult r = parse_options({flag});
    ASSERT_TRUE(r.options) << flag << ": " << r.error;
    EXPECT_TRUE(r.options->help);
  }
  EXPECT_THAT(usage_text(), HasSubstr("video-scene-record --channel N --output FILE [--count M] "
                                      "[--duration SECONDS]"));
}

struct BadCase {
  std::vector<std::string> args;
  const char* message;  // a part of the one-line error
};

// Number forms are strict: a plus sign, trailing letters, an exponent and inf are all refused,
// though common library conversions take some of them. 256 and 18446744073709551616 are each one
// past the largest value allowed. A count or duration of 0 is an error, not a way to say no limit.
TEST(RecorderOptions, BadCommandLinesNameTheProblem) {
  const BadCase cases[] = {
      {{"--output", "f"}, "--channel is required"},
      {{"--channel", "1"}, "--output is required"},
      {{"--channel", "256", "--output", "f"}, "--channel needs an integer in 0..255"},
      {{"--channel", "-1", "--output", "f"}, "--channel"},
      {{"--channel", "+1", "--output", "f"}, "--channel needs an integer"},
      {{"--channel", "1x", "--output", "f"}, "--channel needs an integer"},
      {{"--channel", "1", "--output="}, "--output"},
      {{"--channel", "1", "--output", "f", "--count", "0"}, "--count needs an integer in 1.."},
      {{"--channel", "1", "--output", "f", "--count", "18446744073709551616"}, "--count"},
      {{"--channel", "1", "--output", "f", "--duration", "0"}, "--duration needs a number"},
      {{"--channel", "1", "--output", "f", "--duration", "inf"}, "--duration needs a number"},
      {{"--channel", "1", "--output", "f", "--duration", "1e3"}, "--duration needs a number"},
      {{"--channel", "1", "--output", "f", "--duration", "1.2.3"}, "--duration needs a number"},
      {{"--channel", "1", "--output", "f", "--frobnicate"}, "--frobnicate"},
      {{"--channel", "1", "--output", "f", "extra"}, "extra"},
      {{"--channel"}, "--channel"},
  };
  for (const auto& c : cases) {
    const OptionsResult r = parse_options(c.args);
    // The joined arguments label a failure, since all cases run in one test.
    std::string words;
    for (const auto& a : c.args) words += a + " ";
    EXPECT_FALSE(r.options) << words;
    EXPECT_THAT(r.error, HasSubstr(c.message)) << words;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << words;
  }
}

}  // namespace
}  // namespace video_scene_record
