// The recording's pauses come from the arrival times of what the library
// delivers: tried on a clock the test sets, so that each pause is exact.
#include "recording.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "event_wait.h"
#include "vesk_test/temp_dir.h"

namespace video_scene_record {
namespace {

using std::chrono::milliseconds;

// The test's clock: what Recording takes as the time of each arrival.
Recording::Clock::time_point test_now;
// Recording is handed this function's address, so a change to test_now is the time of the next
// arrival. The clock is not reset between cases or tests: only differences count.
Recording::Clock::time_point read_test_clock() { return test_now; }

struct Arrival {
  milliseconds after;  // since the previous arrival
  bool disconnect;     // otherwise a message
};

// One row of the table: the arrivals to play in order, and the whole file they must leave, line by
// line.
struct PauseCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<std::string> lines;
};

const char kRaw[] = R"({"raw_hex":"0102"})";
const char kLost[] = R"({"disconnect":true})";

// In the last case the arrivals come at 0, 100 and 101 ms. The loss counts as an arrival, so the
// pause after it is 1 and not 101.
const PauseCase kCases[] = {
    {"each pause between arrivals, none before the first",
     {{milliseconds(7000), false}, {milliseconds(250), false}, {milliseconds(3000), false}},
     {kRaw, R"({"sleep_ms":250})", kRaw, R"({"sleep_ms":3000})", kRaw}},
    {"messages at the same time have no pause between them",
     {{milliseconds(0), false}, {milliseconds(0), false}},
     {kRaw, kRaw}},
    {"a loss at its own time, and the next message after its pause",
     {{milliseconds(0), false}, {milliseconds(100), true}, {milliseconds(1), false}},
     {kRaw, R"({"sleep_ms":100})", kLost, R"({"sleep_ms":1})", kRaw}},
};

// A file that can't be opened gives no lines, so the comparison fails instead of the read.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Recording, PausesAreTheTimesBetweenArrivals) {
  program_support::StopSignals stop;
  EventWait wake(stop);
  const std::uint8_t bytes[] = {1, 2};  // no scene: kept as raw_hex
  const scene_area_t message{bytes, sizeof bytes};
  for (const PauseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    vesk_test::TempDir dir;
    const std::string path = dir.file("out.jsonl");
    {
      replay_format::LineFile file(path);
      // A new Recording for each case, since the first arrival must have no pause though the clock
      // runs on from the case before. With std::nullopt there is no count to reach.
      Recording recording(file, std::nullopt, wake, &read_test_clock);
      for (const Arrival& arrival : c.arrivals) {
        // The clock moves before the call, as the arrival is timed during it.
        test_now += arrival.after;
        if (arrival.disconnect) {
          recording.on_disconnect();
        } else {
          recording.on_message(message);
        }
      }
      // Closed before it is read back; a failure here ends the test, later cases included.
      ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(read_lines(path), c.lines);
  }
}

TEST(Recording, NothingIsWrittenAfterTheCount) {
  program_support::StopSignals stop;
  EventWait wake(stop);
  const std::uint8_t bytes[] = {1, 2};
  const scene_area_t message{bytes, sizeof bytes};
  vesk_test::TempDir dir;
  const std::string path = dir.file("out.jsonl");
  {
    replay_format::LineFile file(path);
    Recording recording(file, 2, wake, &read_test_clock);
    // Arrivals at 40, 80 and 120 ms after the start: the third comes when the count of 2 is
    // already reached.
    for (int i = 0; i < 3; ++i) {
      test_now += milliseconds(40);
      recording.on_message(message);
    }
    EXPECT_TRUE(recording.state().complete);
    EXPECT_EQ(recording.state().messages, 2u);
    ASSERT_TRUE(file.close());
  }
  // The third message must leave neither its line nor the pause before it.
  EXPECT_THAT(read_lines(path), ::testing::ElementsAre(kRaw, R"({"sleep_ms":40})", kRaw));
}

}  // namespace
}  // namespace video_scene_record
