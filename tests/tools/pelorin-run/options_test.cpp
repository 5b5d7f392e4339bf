/*
 * Feeds command lines to parse_options and checks the Options it returns or the message of the
 * UsageError it throws. The parse helper supplies the program's name, so the tests list only the
 * words that come after it. Accepted command lines are checked member by member; most refused ones
 * stand in a table that gives the exact message for each.
 */
#include "options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelorin_run {
namespace {

// Takes the vector by value, because the program's name is put in at the front and the lists from
// GetParam() are const.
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
  // a is set twice, and the later value is the one found.
  EXPECT_EQ(options.setting("a"), "2");
  // The first = ends the option and the next one ends the key, so --set=b=x=y gives b the value
  // x=y.
  EXPECT_EQ(options.setting("b"), "x=y");
  EXPECT_EQ(options.setting("c"), std::nullopt);
  EXPECT_EQ(options.duration_seconds, 1.5);
  EXPECT_EQ(options.max_messages, 3u);
  EXPECT_EQ(options.svg_path, "o.svg");
  EXPECT_EQ(options.svg_background_path, "f.png");
  EXPECT_EQ(options.log_format, Pelorin::LogFormat::json);
}

TEST(OptionsTest, EqualsFormTakesEveryOption) {
  const Options options =
      parse({"--plugin=p.so", "--block=T", "--name=n", "--set=a=1", "--duration=0",
             "--max-messages=18446744073709551615", "--svg=o.svg", "--log-format=text"});
  EXPECT_EQ(options.plugin_path, "p.so");
  EXPECT_EQ(options.block_type, "T");
  EXPECT_EQ(options.block_name, "n");
  EXPECT_EQ(options.setting("a"), "1");
  // Zero is a valid duration, whereas --max-messages starts at 1.
  EXPECT_EQ(options.duration_seconds, 0.0);
  // This is 2^64 - 1, the largest unsigned 64-bit number; the table of refusals holds the next one
  // up.
  EXPECT_EQ(options.max_messages, 18446744073709551615u);
  EXPECT_EQ(options.svg_path, "o.svg");
  EXPECT_EQ(options.log_format, Pelorin::LogFormat::text);
}

TEST(OptionsTest, ALaterValueReplacesAnEarlierOne) {
  const Options options = parse({"--plugin", "a.so", "--block", "T", "--plugin", "b.so",
                                 "--duration", "1", "--duration=2"});
  EXPECT_EQ(options.plugin_path, "b.so");
  // Both spellings write the same option, so =2 replaces the 1 given as a separate word.
  EXPECT_EQ(options.duration_seconds, 2.0);
}

// The word after an option that needs a value is taken as it stands, even with a leading dash, so
// -n becomes the block's name.
TEST(OptionsTest, AValueMayLookLikeANumberOrAnOption) {
  const Options options =
      parse({"--plugin", "p.so", "--block", "T", "--set", "-k=-1", "--name", "-n"});
  EXPECT_EQ(options.setting("-k"), "-1");
  EXPECT_EQ(options.block_name, "-n");
}

TEST(OptionsTest, DefaultsAreNameVeskAndNoLimits) {
  const Options options = parse({"--plugin", "p.so", "--block", "T"});
  EXPECT_EQ(options.block_name, "vesk");
  EXPECT_TRUE(options.settings.empty());
  EXPECT_FALSE(options.duration_seconds);
  EXPECT_FALSE(options.max_messages);
  EXPECT_FALSE(options.svg_path);
  EXPECT_FALSE(options.log_format);
}

// Help is accepted without --plugin and --block, whose absence is otherwise an error.
TEST(OptionsTest, HelpNeedsNothingElse) {
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
}

struct BadCase {
  std::vector<const char*> args;
  std::string message;
};

class BadOptionsTest : public ::testing::TestWithParam<BadCase> {};

// The whole text is compared, so rewording a message means changing its case too. An exception
// other than UsageError is not caught here and fails the case.
TEST_P(BadOptionsTest, AreUsageErrorsSayingWhy) {
  try {
    parse(GetParam().args);
    ADD_FAILURE() << "no usage error";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// The cases have no labels, so GoogleTest numbers them from 0 and a case put in the middle
// renumbers those after it. A word with one dash is an unexpected argument; one with two is an
// unknown option, named without its = and value. The durations "inf", "0x10" and " 1" are refused
// although strtod would read them, and 18446744073709551616 is 2^64, one more than 64 bits hold.
// In ".text" the dot is there but the block's name before it is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptionsTest,
    ::testing::Values(
        BadCase{{"--block", "T"}, "--plugin PATH is required"},
        BadCase{{"--plugin", "p.so"}, "--block TYPE is required"},
        // An empty value is a value: the next word is not taken for it.
        BadCase{{"--plugin=", "--block", "T"}, "--plugin PATH is required"},
        BadCase{{"--plugin", "p.so", "--svg=", "--block", "T"}, "--svg needs a file name"},
        BadCase{{"--plugin", "p.so", "--block", "T", "--duration="},
                "--duration needs a number of seconds of 0 or more, not \"\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "extra"}, "unexpected argument \"extra\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "-x"}, "unexpected argument \"-x\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--x"}, "unknown option \"--x\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--x=1"}, "unknown option \"--x\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--set"}, "--set needs a value"},
        BadCase{{"--plugin", "p.so", "--block", "T", "--set", "k"},
                "--set needs KEY=VALUE, not \"k\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--set", "a=1", "b=2"},
                "unexpected argument \"b=2\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--duration", "inf"},
                "--duration needs a number of seconds of 0 or more, not \"inf\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--duration", "0x10"},
                "--duration needs a number of seconds of 0 or more, not \"0x10\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--duration", " 1"},
                "--duration needs a number of seconds of 0 or more, not \" 1\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--max-messages", "-1"},
                "--max-messages needs a whole number of 1 or more, not \"-1\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--max-messages", "18446744073709551616"},
                "--max-messages needs a whole number of 1 or more, not "
                "\"18446744073709551616\""},
        BadCase{{"--plugin", "p.so", "--block", "T", "--svg="}, "--svg needs a file name"},
        BadCase{{"--plugin", "p.so", "--block", "T", "--svg-background", "f.png"},
                "--svg-background needs --svg"},
        BadCase{{"--plugin", "p.so", "--block", "T", "--svg", "o.svg", "--svg-background="},
                "--svg-background needs a file name"},
        BadCase{{"--plugin", "p.so", "--block", "T", "--log-format", "JSON"},
                "--log-format is text or json, not \"JSON\""},
        BadCase{{"--graph="}, "--graph needs a file name"},
        BadCase{{"--graph", "g.json", "--input", "vesk"}, "--input needs BLOCK.PORT, not \"vesk\""},
        BadCase{{"--graph", "g.json", "--input", ".text"}, "--input needs BLOCK.PORT, not \".text\""},
        BadCase{{"--graph", "g.json", "--name", "vesk"},
                "--name cannot be given with --graph: the graph file names the plug-ins, blocks "
                "and configurations"}));

TEST(OptionsTest, PlotsKeepTheirOrderAndDescribeIsAFlag) {
  const Options options = parse({"--graph", "g.json", "--svg", "o.svg", "--plot", "b.p.y",
                                 "--plot=a.q.x", "--describe"});
  // The order of the command line is kept; sorting would put a.q.x first.
  EXPECT_EQ(options.plots, (std::vector<std::string>{"b.p.y", "a.q.x"}));
  EXPECT_TRUE(options.describe);
  EXPECT_FALSE(parse({"--graph", "g.json"}).describe);
  // A plot is refused without --svg, while the same graph with neither option parses on the line
  // before.
  EXPECT_THROW(parse({"--graph", "g.json", "--plot", "b.p.y"}), UsageError);
}

}  // namespace
}  // namespace pelorin_run
