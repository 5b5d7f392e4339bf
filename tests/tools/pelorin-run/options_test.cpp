#include "options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelorin_run {
namespace {

Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "pelorin-run");
  return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(OptionsTest, TakesEveryOptionInBothSpellings) {
  const Options options =
      parse({"--plugin", "p.so", "--block=T", "--name", "n", "--set", "a=1", "--set=b=x=y",
             "--set", "a=2", "--duration", "1.5", "--max-messages=3", "--svg", "o.svg",
             "--svg-background=f.png", "--log-format", "json"});
  EXPECT_EQ(options.plugin_path, "p.so");
  EXPECT_EQ(options.block_type, "T");
  EXPECT_EQ(options.block_name, "n");
  EXPECT_EQ(options.setting("a"), "2");
  EXPECT_EQ(options.setting("b"), "x=y");
  EXPECT_EQ(options.setting("c"), std::nullopt);
  EXPECT_EQ(options.duration_seconds, 1.5);
  EXPECT_EQ(options.max_messages, 3u);
  EXPECT_EQ(options.svg_path, "o.svg");
  EXPECT_EQ(options.svg_background_path, "f.png");
  EXPECT_EQ(options.log_format, Pelorin::LogFormat::json);
}

TEST(OptionsTest, DefaultsAreNameVeskAndNoLimits) {
  const Options options = parse({"--plugin", "p.so", "--block", "T"});
  EXPECT_EQ(options.block_name, "vesk");
  EXPECT_FALSE(options.duration_seconds);
  EXPECT_FALSE(options.max_messages);
  EXPECT_FALSE(options.svg_path);
  EXPECT_FALSE(options.log_format);
}

TEST(OptionsTest, HelpNeedsNothingElse) { EXPECT_TRUE(parse({"--help"}).help); }

class BadOptionsTest : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(BadOptionsTest, AreUsageErrors) { EXPECT_THROW(parse(GetParam()), UsageError); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptionsTest,
    ::testing::Values(std::vector<const char*>{"--block", "T"},
                      std::vector<const char*>{"--plugin", "p.so"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T", "extra"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T", "--x"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T", "--set"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T", "--set", "k"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T",
                                               "--duration", "inf"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T",
                                               "--duration", "0x10"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T",
                                               "--duration", " 1"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T",
                                               "--max-messages", "-1"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T",
                                               "--max-messages", "18446744073709551616"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T", "--svg="},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T",
                                               "--svg-background", "f.png"},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T", "--svg",
                                               "o.svg", "--svg-background="},
                      std::vector<const char*>{"--plugin", "p.so", "--block", "T",
                                               "--log-format", "JSON"}));

}  // namespace
}  // namespace pelorin_run
