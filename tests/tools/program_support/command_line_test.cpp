/*
 * Covers the path of a program's arguments from words to exit status. parse_with runs the CLI11
 * parser and then a callback that builds the options, giving either options or an error text.
 * command_line_end turns that result into an exit status, or into no status when the run should go
 * on. The tests build results by hand for the second step, so each step fails on its own.
 */
#include "program_support/command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_support/cli_parse.h"

namespace program_support {
namespace {

struct UnsignedCase {
  const char* text;
  std::uint64_t min;
  std::uint64_t max;
  // The accepted cases include both ends of the range, as min and max are inclusive; the largest
  // 64-bit number must pass without overflowing.
  std::optional<std::uint64_t> value;  // empty: refused
};

TEST(UnsignedOptionTest, TakesTheRangeAndNamesTheOptionTheRangeAndTheText) {
  const UnsignedCase cases[] = {
      {"5", 1, 9, 5},
      {"1", 1, 9, 1},
      {"9", 1, 9, 9},
      {"0", 1, 9, std::nullopt},
      {"10", 1, 9, std::nullopt},
      {"+5", 1, 9, std::nullopt},
      {"", 1, 9, std::nullopt},
      {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
  };
  for (const UnsignedCase& c : cases) {
    if (c.value) {
      EXPECT_EQ(unsigned_option("--n", c.text, c.min, c.max), *c.value) << c.text;
      continue;
    }
    try {
      unsigned_option("--n", c.text, c.min, c.max);
      // Reached only when nothing was thrown; without it a wrongly accepted text would pass
      // unnoticed.
      ADD_FAILURE() << "\"" << c.text << "\" taken";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), "--n needs an integer in " + std::to_string(c.min) + ".." +
                                           std::to_string(c.max) + ", not \"" + c.text + "\"");
    }
  }
}

struct Choice {
  bool help = false;
  int number = 0;
};

std::string usage() { return "usage: test\n"; }

struct Ending {
  // Empty means the program carries on, which differs from 0, where it ends successfully.
  std::optional<int> status;
  std::vector<std::string> reported;
  std::string out;
};

Ending end_of(const OptionsResult<Choice>& parsed) {
  Ending ending;
  // Capturing spans just the call, so the text compared is what command_line_end itself printed,
  // while errors go to the callback.
  testing::internal::CaptureStdout();
  ending.status = command_line_end(
      parsed, usage, [&ending](const std::string& what) { ending.reported.push_back(what); });
  ending.out = testing::internal::GetCapturedStdout();
  return ending;
}

TEST(CommandLineEndTest, AUsageErrorIsReportedWithExitTwo) {
  OptionsResult<Choice> parsed;
  parsed.error = "--n is required";
  const Ending ending = end_of(parsed);
  EXPECT_EQ(ending.status, kExitUsage);
  EXPECT_EQ(ending.reported, std::vector<std::string>{"--n is required (see --help)"});
  EXPECT_EQ(ending.out, "");
}

TEST(CommandLineEndTest, HelpPrintsTheUsageWithExitZero) {
  OptionsResult<Choice> parsed;
  parsed.options = Choice{true, 0};
  const Ending ending = end_of(parsed);
  EXPECT_EQ(ending.status, 0);
  EXPECT_TRUE(ending.reported.empty());
  EXPECT_EQ(ending.out, "usage: test\n");
}

TEST(CommandLineEndTest, OptionsOfARunLetItGoOn) {
  OptionsResult<Choice> parsed;
  parsed.options = Choice{false, 3};
  const Ending ending = end_of(parsed);
  EXPECT_EQ(ending.status, std::nullopt);
  EXPECT_TRUE(ending.reported.empty());
  EXPECT_EQ(ending.out, "");
}

OptionsResult<Choice> parse(const std::vector<std::string>& args) {
  // Bound by reference to the option, so it must outlive the parse. It stays text so that
  // unsigned_option, not CLI11, checks the number and words the refusal.
  std::string number;
  CLI::App app("test");
  CLI::Option* number_option = app.add_option("--number", number);
  return parse_with<Choice>(app, args, [&] {
    // Has to come before the conversion: an absent option leaves the text empty, and
    // unsigned_option would then complain of a bad integer instead of a missing option.
    if (number_option->count() == 0) throw UsageError("--number is required");
    Choice choice;
    // The upper bound of 100 keeps the cast to int lossless.
    choice.number = static_cast<int>(unsigned_option("--number", number, 0, 100));
    return choice;
  });
}

TEST(ParseWithTest, ReadsThePlacedWordsAndTurnsBothKindsOfErrorIntoText) {
  const OptionsResult<Choice> taken = parse({"--number", "42"});
  ASSERT_TRUE(taken.options) << taken.error;
  EXPECT_EQ(taken.options->number, 42);
  EXPECT_EQ(parse({"--number=7"}).options->number, 7);

  const OptionsResult<Choice> unknown = parse({"--number", "1", "--other"});
  EXPECT_FALSE(unknown.options);
  // Only the option's name is looked for, because this wording comes from CLI11.
  EXPECT_NE(unknown.error.find("--other"), std::string::npos) << unknown.error;

  const OptionsResult<Choice> missing = parse({});
  EXPECT_FALSE(missing.options);
  EXPECT_EQ(missing.error, "--number is required");

  const OptionsResult<Choice> bad = parse({"--number", "101"});
  EXPECT_FALSE(bad.options);
  EXPECT_EQ(bad.error, "--number needs an integer in 0..100, not \"101\"");
}

}  // namespace
}  // namespace program_support
