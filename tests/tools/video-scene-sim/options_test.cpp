/*
 * Pins down how parse_options turns a list of arguments into either an Options value or an error
 * text, and what usage_text promises the user. A result is read in two steps: the options member
 * is tested first, and only when it is set is it dereferenced, with the error text printed by most
 * of the checks when it is not. Bad command lines run through two parameterized suites, one that
 * asks only for a reason on a single line and one that compares the whole message. The video
 * options come last, since they change which other options are required.
 */
#include "options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

TEST(Options, DefaultsAsDocumented) {
  // The channel is the one option this line has to give; an empty command line is among the
  // refused ones below.
  const OptionsResult r = parse_options({"--channel", "4"});
  ASSERT_TRUE(r.options) << r.error;
  const Options& o = *r.options;
  EXPECT_EQ(o.channel, 4);
  EXPECT_EQ(o.objects, 5);
  // Comparing doubles exactly is fine here, because 30.0 and the 0.5 of the next test have exact
  // binary forms.
  EXPECT_EQ(o.rate, 30.0);
  EXPECT_EQ(o.frac_bits, 15);
  EXPECT_EQ(o.seed, 1u);
  // From here on, the options that were not given must test false, so that the program can tell
  // "not asked for" from a value.
  EXPECT_FALSE(o.count);
  EXPECT_FALSE(o.replay);
  EXPECT_FALSE(o.loop);
  EXPECT_EQ(o.wait_subscribers, 1);
  EXPECT_FALSE(o.max_rate);
  EXPECT_FALSE(o.drop_every_ms);
  EXPECT_FALSE(o.stall_timeout_s);
}

TEST(Options, EveryOptionInBothForms) {
  // Joined and separate forms are mixed on purpose, and several values sit on the edge of their
  // range: channel 255, frac 31 and a stall timeout of 86400 are accepted here, while 256, 32 and
  // 86401 are refused in the list below.
  const OptionsResult r = parse_options({"--channel=255", "--objects", "0", "--rate=0.5", "--frac",
                                         "31", "--seed=18446744073709551615", "--count", "7",
                                         "--replay=f.jsonl", "--loop", "--wait-subscribers", "0",
                                         "--max-rate", "--drop-every-ms=10", "--stall-timeout",
                                         "86400"});
  ASSERT_TRUE(r.options) << r.error;
  const Options& o = *r.options;
  EXPECT_EQ(o.channel, 255);
  EXPECT_EQ(o.objects, 0);
  EXPECT_EQ(o.rate, 0.5);
  EXPECT_EQ(o.frac_bits, 31);
  // This is 2^64 - 1, so the seed has to be read as an unsigned 64-bit integer. A detour through
  // double would round it up to 2^64, and the next larger number, 18446744073709551616, must be
  // refused rather than wrapped to 0.
  EXPECT_EQ(o.seed, 18446744073709551615ULL);
  EXPECT_EQ(o.count, 7u);
  EXPECT_EQ(o.replay, "f.jsonl");
  EXPECT_TRUE(o.loop);
  EXPECT_EQ(o.wait_subscribers, 0);
  EXPECT_TRUE(o.max_rate);
  EXPECT_EQ(o.drop_every_ms, 10);
  EXPECT_EQ(o.stall_timeout_s, 86400);
}

TEST(Options, HelpNeedsNoChannel) {
  // Help has to succeed although the required channel is absent, so that requirement may not be
  // enforced before help is looked at.
  const OptionsResult r = parse_options({"--help"});
  ASSERT_TRUE(r.options);
  EXPECT_TRUE(r.options->help);
  EXPECT_NE(usage_text().find("--wait-subscribers"), std::string::npos);
  EXPECT_NE(usage_text().find("--max-rate"), std::string::npos);
  EXPECT_NE(usage_text().find("--drop-every-ms"), std::string::npos);
}

TEST(Options, TheLastOfARepeatedOptionCounts) {
  // The form makes no difference to which value wins: "--objects=9" is replaced by the later
  // "--objects 2", and channel 3 by 4. Repeating the flag --loop is harmless. Replacement does not
  // excuse a bad earlier value, since "--channel x --channel 1" is in the refused list.
  const OptionsResult r = parse_options({"--channel", "3", "--objects=9", "--channel=4", "--loop",
                                         "--loop", "--objects", "2"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->channel, 4);
  EXPECT_EQ(r.options->objects, 2);
  EXPECT_TRUE(r.options->loop);
}

TEST(Options, ShortHelpAndAValueThatLooksLikeAnOptionsName) {
  const OptionsResult help = parse_options({"-h"});
  ASSERT_TRUE(help.options) << help.error;
  EXPECT_TRUE(help.options->help);
  // A separate value is taken as it stands even if it starts with a dash, so "-" reaches the
  // replay option instead of being refused as an unknown option.
  const OptionsResult dash = parse_options({"--channel", "1", "--replay", "-"});
  ASSERT_TRUE(dash.options) << dash.error;
  EXPECT_EQ(dash.options->replay, "-");
}

// The parameter is the complete argument list, without a program name in front.
class BadCommandLine : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLine, IsRefusedWithAReasonOnOneLine) {
  const OptionsResult r = parse_options(GetParam());
  EXPECT_FALSE(r.options);
  EXPECT_FALSE(r.error.empty());
  // The case "extra\nline" gives this check its point: an argument that itself contains a line
  // break may not be copied raw into the message.
  EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
}

// Besides values out of range, the list fixes the notation of numbers. "1e3" would be 1000, inside
// the allowed rate, and "0x10" would be channel 16, yet both are refused, as are a leading plus
// sign and a leading blank. Flags take no value ("--loop=yes"), names may not be shortened
// ("--rep"), and long names need two dashes ("-replay"). Except where the channel itself is
// tested, a valid channel is given, so that its absence cannot be the cause of the refusal.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLine,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--channel"},
                      std::vector<std::string>{"--channel", "256"},
                      std::vector<std::string>{"--channel", "-1"},
                      std::vector<std::string>{"--channel", "x"},
                      std::vector<std::string>{"--channel", "1", "--objects", "10001"},
                      std::vector<std::string>{"--channel", "1", "--rate", "0"},
                      std::vector<std::string>{"--channel", "1", "--rate", "1e3"},
                      std::vector<std::string>{"--channel", "1", "--frac", "32"},
                      std::vector<std::string>{"--channel", "1", "--seed", "18446744073709551616"},
                      std::vector<std::string>{"--channel", "1", "--count", "0"},
                      std::vector<std::string>{"--channel", "1", "--replay", ""},
                      std::vector<std::string>{"--channel", "1", "--loop=yes"},
                      std::vector<std::string>{"--channel", "1", "--wait-subscribers", "-2"},
                      std::vector<std::string>{"--channel", "1", "--max-rate=yes"},
                      std::vector<std::string>{"--channel", "1", "--drop-every-ms", "0"},
                      std::vector<std::string>{"--channel", "1", "--drop-every-ms", "x"},
                      std::vector<std::string>{"--channel", "1", "extra"},
                      std::vector<std::string>{"--channel", "1", "extra\nline"},
                      std::vector<std::string>{"--channel", "x", "--channel", "1"},
                      std::vector<std::string>{"--channel", "0x10"},
                      std::vector<std::string>{"--channel", "010", "--objects", "1e2"},
                      std::vector<std::string>{"--channel", "+1"},
                      std::vector<std::string>{"--channel", " 1"},
                      std::vector<std::string>{"--channel="},
                      std::vector<std::string>{"--channel", "1", "--count", "-1"},
                      std::vector<std::string>{"--channel", "1", "--rate", "inf"},
                      std::vector<std::string>{"--channel", "1", "--help=yes"},
                      std::vector<std::string>{"--channel", "1", "--rep", "f"},
                      std::vector<std::string>{"--channel", "1", "--stall-timeout", "0"},
                      std::vector<std::string>{"--channel", "1", "--stall-timeout", "86401"},
                      std::vector<std::string>{"--channel", "1", "-replay", "f"},
                      std::vector<std::string>{"--channel", "1", "--unknown", "2"},
                      std::vector<std::string>{"--channel", "1", "--video", ""},
                      std::vector<std::string>{"--channel", "1", "--video", "v", "--probe=yes"}));

// The message is the full expected text, so rewording an error in the parser means changing the
// matching case here.
struct ErrorCase {
  std::vector<std::string> args;
  const char* message;
};

class BadCommandLineMessage : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BadCommandLineMessage, NamesTheProblem) {
  const OptionsResult r = parse_options(GetParam().args);
  // The test stops here if the line was accepted, as there would be no error text worth comparing.
  ASSERT_FALSE(r.options);
  EXPECT_EQ(r.error, GetParam().message);
}

// The cases also show how the checks combine. A video alone still needs a channel, as the last
// case shows, so the two --max-pixels range cases add --probe to lift that requirement and leave
// the bad number as the only problem. Their values 0 and 2147483649 lie one step outside the
// accepted range on either side.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLineMessage,
    ::testing::Values(
        ErrorCase{{}, "--channel is required"},
        ErrorCase{{"--channel", "256"}, "--channel: \"256\" is not a channel in 0..255"},
        ErrorCase{{"--channel=1", "--rate=1e3"},
                  "--rate: \"1e3\" is not a rate above 0 and at most 10000 messages a second"},
        ErrorCase{{"--channel", "1", "--drop-every-ms", "0"},
                  "--drop-every-ms: \"0\" is not a time in 1..86400000 milliseconds"},
        ErrorCase{{"--channel", "1", "--count"}, "--count: 1 required M missing"},
        ErrorCase{{"--channel", "1", "--video", "v.avi", "--replay", "r.jsonl"},
                  "--video and --replay exclude each other"},
        ErrorCase{{"--channel", "1", "--probe"}, "--probe needs --video"},
        ErrorCase{{"--channel", "1", "--frame-out", "f.png"}, "--frame-out needs --video"},
        ErrorCase{{"--channel", "1", "--max-pixels", "100"}, "--max-pixels needs --video"},
        ErrorCase{{"--video", "v", "--probe", "--max-pixels", "0"},
                  "--max-pixels: \"0\" is not a pixel count in 1..2147483648"},
        ErrorCase{{"--video", "v", "--probe", "--max-pixels", "2147483649"},
                  "--max-pixels: \"2147483649\" is not a pixel count in 1..2147483648"},
        ErrorCase{{"--video", "v.avi"}, "--channel is required"}));

// A video has defaults of its own for --frac and --rate, so whether they
// were given is kept; --probe needs no channel.
TEST(Options, VideoOptions) {
  OptionsResult r = parse_options({"--channel", "2", "--video", "v.avi", "--frame-out=f.png"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->video, "v.avi");
  EXPECT_EQ(r.options->frame_out, "f.png");
  EXPECT_FALSE(r.options->probe);
  EXPECT_FALSE(r.options->frac_given);
  EXPECT_FALSE(r.options->rate_given);
  // The values given equal the defaults of 15 and 30, so the two flags can only become true by
  // noticing that the options were present, not by comparing values.
  r = parse_options({"--channel", "2", "--video=v.avi", "--frac", "15", "--rate", "30"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_TRUE(r.options->frac_given);
  EXPECT_TRUE(r.options->rate_given);
  EXPECT_EQ(r.options->frac_bits, 15);
  r = parse_options({"--video", "/dev/video0", "--probe"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_TRUE(r.options->probe);
  EXPECT_EQ(r.options->video, "/dev/video0");
  // With no --max-pixels the limit is 3840 * 2160 = 8294400, the number the help text must also
  // state; a change of the default has to be made in both tests.
  EXPECT_EQ(r.options->max_pixels, 3840u * 2160u);
  r = parse_options({"--video", "v.avi", "--probe", "--max-pixels", "16777216"});
  ASSERT_TRUE(r.options) << r.error;
  // 16777216 is about twice the default, so the option can raise the limit as well as lower it.
  EXPECT_EQ(r.options->max_pixels, 16777216u);
}

// The frame size limit is stated where users look for it.
TEST(Options, HelpStatesTheFrameSizeLimit) {
  EXPECT_NE(usage_text().find("--max-pixels N"), std::string::npos);
  EXPECT_NE(usage_text().find("(default 8294400, 3840 x 2160)"), std::string::npos);
}

}  // namespace
}  // namespace video_scene_sim
