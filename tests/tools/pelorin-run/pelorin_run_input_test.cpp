// pelorin-run's standard input at and beyond the longest line it takes.
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vesk_test/child_process.h"

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;

constexpr std::size_t kLongest = 65536;
const std::string kNote = "pelorin-run: dropped an input line longer than 65536 bytes";

// The echo block publishes a line's bytes as its speeds: "b" is [98].
std::string speeds_of_b(int timestamp) {
  return "{\"block\":\"vesk\",\"port\":\"object_pixel_velocities\",\"timestamp\":" +
         std::to_string(timestamp) + ",\"values\":[98]}";
}

vesk_test::Outcome run_echo(std::vector<std::string> more, const std::string& input) {
  std::vector<std::string> args = {"--plugin", ECHO_PLUGIN_PATH, "--block", "EchoBlock",
                                   "--set", "boxes=2"};
  args.insert(args.end(), more.begin(), more.end());
  return vesk_test::run_to_end(vesk_test::program_command(PELORIN_RUN_PATH, args), input);
}

struct InputCase {
  const char* label;
  std::string input;
  // Publications on the speeds port the run waits for.
  int publications;
  // What the last of them is.
  std::string last_line;
  std::size_t notes;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.label; }

class LongLineTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(LongLineTest, ALineBeyondTheLongestIsDroppedWholeWithOneNote) {
  const InputCase& c = GetParam();
  const vesk_test::Outcome outcome =
      run_echo({"--max-messages", std::to_string(c.publications), "--duration", "120"},
               c.input);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const auto lines = vesk_test::lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 1u + static_cast<std::size_t>(c.publications)) << outcome.err;
  EXPECT_EQ(lines.back(), c.last_line);
  const auto errors = vesk_test::lines_of(outcome.err);
  EXPECT_EQ(static_cast<std::size_t>(std::count(errors.begin(), errors.end(), kNote)), c.notes)
      << outcome.err;
}

std::string speeds_of_longest_a() {
  std::string values;
  for (std::size_t i = 0; i < kLongest; ++i) values += i == 0 ? "97" : ",97";
  return "{\"block\":\"vesk\",\"port\":\"object_pixel_velocities\",\"timestamp\":1,"
         "\"values\":[" + values + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongLineTest,
    ::testing::Values(
        InputCase{"TheLongestIsKept", std::string(kLongest, 'a') + "\n", 1,
                  speeds_of_longest_a(), 0},
        InputCase{"OneByteMoreIsDropped", std::string(kLongest + 1, 'a') + "\nb\n", 1,
                  speeds_of_b(1), 1},
        // Megabytes without a line feed, then lines again.
        InputCase{"MegabytesAreDroppedAsOne", std::string(3 * 1024 * 1024, '\0') + "\nb\n", 1,
                  speeds_of_b(1), 1},
        InputCase{"EachLongLineHasItsNote",
                  "b\n" + std::string(kLongest + 1, 'a') + "\n" +
                      std::string(kLongest * 2, 'a') + "\nb\n",
                  2, speeds_of_b(2), 2}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.label; });

// A last line without its line feed is dropped too when it is too long:
// only the line before it is published, and the run goes on to its end.
TEST(LongLineTest, AnOverlongLastLineWithoutLineFeedIsDropped) {
  std::vector<std::string> args = {"--plugin", ECHO_PLUGIN_PATH, "--block", "EchoBlock",
                                   "--set", "boxes=2"};
  vesk_test::ChildProcess child(vesk_test::program_command(PELORIN_RUN_PATH, args));
  ASSERT_TRUE(child.send("b\n" + std::string(kLongest + 1, 'a')));
  child.close_stdin();
  ASSERT_TRUE(child.wait_for_line(vesk_test::Stream::err, vesk_test::equals(kNote)));
  ASSERT_TRUE(child.wait_for_line(vesk_test::Stream::out, vesk_test::equals(speeds_of_b(1))));
  // Still running: it ends on a signal, and nothing more was published.
  child.signal(SIGTERM);
  EXPECT_EQ(child.wait_exit(), 0) << child.text(vesk_test::Stream::err);
  EXPECT_EQ(child.line_count(vesk_test::Stream::out), 2u);
  const auto errors = child.lines(vesk_test::Stream::err);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), kNote), 1) << child.text(vesk_test::Stream::err);
}

}  // namespace
}  // namespace pelorin_run_test
