/*
 * Checks that a recording turns the times of its lines into sleep lines between them. Each case
 * writes its steps through a PacedRecording into a LineFile, closes it and compares the whole
 * file, pauses included. The times are handed in with the lines, so fifty hours of recording take
 * no waiting.
 */
#include "replay_format/paced_recording.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace replay_format {
namespace {

using Clock = PacedRecording::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Step {
  microseconds at;  // since an arbitrary start
  const char* line;
};

struct PacingCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> lines;
};

// A pause is the rounded time since the first line less the pauses already written. At 33,333,
// 66,667 and 100,000 microseconds the totals are 33, 67 and 100 ms, so the pauses are 33, 34 and
// 33. A step at 400 microseconds rounds to 0 and writes none; the next at 1,600 rounds to 2. Fifty
// hours are 180,000,000 ms: two full lines of 86,400,000 and a rest of 7,200,000.
const PacingCase kCases[] = {
    {"no pause before the first line, none between lines at the same time",
     {{microseconds(5000000), "a"}, {microseconds(5000000), "b"}},
     {"a", "b"}},
    {"whole milliseconds",
     {{microseconds(0), "a"}, {microseconds(250000), "b"}, {microseconds(1250000), "c"}},
     {"a", R"({"sleep_ms":250})", "b", R"({"sleep_ms":1000})", "c"}},
    // 30 a second: 33.3 ms each, rounded from the start so the sum stays true.
    {"rounding never adds up",
     {{microseconds(0), "a"}, {microseconds(33333), "b"}, {microseconds(66667), "c"},
      {microseconds(100000), "d"}},
     {"a", R"({"sleep_ms":33})", "b", R"({"sleep_ms":34})", "c", R"({"sleep_ms":33})", "d"}},
    {"less than half a millisecond waits for the next line",
     {{microseconds(0), "a"}, {microseconds(400), "b"}, {microseconds(1600), "c"}},
     {"a", "b", R"({"sleep_ms":2})", "c"}},
    {"a time before the previous line adds no pause",
     {{microseconds(10000), "a"}, {microseconds(30000), "b"}, {microseconds(20000), "c"},
      {microseconds(45000), "d"}},
     {"a", R"({"sleep_ms":20})", "b", "c", R"({"sleep_ms":15})", "d"}},
    {"a pause longer than a line holds is split",
     {{microseconds(0), "a"}, {std::chrono::hours(50), "b"}},
     {"a", R"({"sleep_ms":86400000})", R"({"sleep_ms":86400000})", R"({"sleep_ms":7200000})",
      "b"}},
};

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PacedRecording, PausesFromTheLinesOwnTimes) {
  std::string path = ::testing::TempDir() + "paced_XXXXXX";
  const int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  const Clock::time_point start = Clock::now();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      // The cases share one path, which works because opening a LineFile empties what the case
      // before left there.
      LineFile file(path);
      PacedRecording recording(file);
      for (const Step& step : c.steps) ASSERT_TRUE(recording.write(step.line, start + step.at));
      // The sleep lines are not counted, just the lines handed in.
      EXPECT_EQ(recording.lines_written(), c.steps.size());
      ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(read_lines(path), c.lines);
  }
  std::remove(path.c_str());
}

TEST(PacedRecording, AFailedFileEndsIt) {
  LineFile file("/dev/full");
  PacedRecording recording(file);
  // The first line has no pause before it, so the write that fails is that of the line itself, and
  // it must not be counted.
  EXPECT_FALSE(recording.write("a", Clock::now()));
  EXPECT_EQ(recording.lines_written(), 0u);
}

}  // namespace
}  // namespace replay_format
