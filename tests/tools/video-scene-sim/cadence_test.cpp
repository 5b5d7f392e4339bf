// The generated scenes' schedule on times the test gives: one a period, a
// late run catching up at four times the rate, a stall starting it afresh.
#include "cadence.h"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

using std::chrono::milliseconds;
using Clock = Cadence::Clock;

constexpr milliseconds kPeriod{20};

struct Send {
  milliseconds at;         // since the start: the scene goes then, and is recorded
  milliseconds due;        // when the one after it may go
  milliseconds scheduled;  // and the time the schedule gives that one
};

struct CadenceCase {
  const char* name;
  std::vector<Send> sends;
};

const CadenceCase kCases[] = {
    {"on time: one a period",
     {{milliseconds(0), milliseconds(20), milliseconds(20)},
      {milliseconds(20), milliseconds(40), milliseconds(40)},
      {milliseconds(40), milliseconds(60), milliseconds(60)}}},
    // 100 ms behind: a scene every 5 ms until the schedule is met again.
    {"late: catches up at four times the rate",
     {{milliseconds(0), milliseconds(20), milliseconds(20)},
      {milliseconds(120), milliseconds(125), milliseconds(40)},
      {milliseconds(125), milliseconds(130), milliseconds(60)},
      {milliseconds(130), milliseconds(135), milliseconds(80)},
      {milliseconds(135), milliseconds(140), milliseconds(100)},
      {milliseconds(140), milliseconds(145), milliseconds(120)},
      {milliseconds(145), milliseconds(150), milliseconds(140)},
      {milliseconds(150), milliseconds(160), milliseconds(160)},
      {milliseconds(160), milliseconds(180), milliseconds(180)}}},
    // Behind by exactly the longest catch-up: still caught up.
    {"a second behind: still caught up",
     {{milliseconds(1020), milliseconds(1025), milliseconds(20)}}},
    // More than a second behind: the schedule starts again where it is.
    {"a stall: starts afresh",
     {{milliseconds(1021), milliseconds(1026), milliseconds(1021)},
      {milliseconds(1026), milliseconds(1041), milliseconds(1041)},
      {milliseconds(1041), milliseconds(1061), milliseconds(1061)}}},
};

TEST(Cadence, TheFirstSceneGoesAtOnce) {
  const Clock::time_point start{std::chrono::seconds(100)};
  const Cadence cadence(kPeriod, start);
  EXPECT_EQ(cadence.due(), start);
  EXPECT_EQ(cadence.scheduled(), start);
}

TEST(Cadence, EachSceneAfterItsPeriodOrItsCatchUpGap) {
  const Clock::time_point start{std::chrono::seconds(100)};
  for (const CadenceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Cadence cadence(kPeriod, start);
    const auto since_start = [&](Clock::time_point t) {
      return std::chrono::duration_cast<milliseconds>(t - start).count();
    };
    for (const Send& send : c.sends) {
      cadence.sent(start + send.at, start + send.at);
      EXPECT_EQ(since_start(cadence.due()), send.due.count())
          << "after the scene at " << send.at.count();
      EXPECT_EQ(since_start(cadence.scheduled()), send.scheduled.count())
          << "after the scene at " << send.at.count();
    }
  }
}

}  // namespace
}  // namespace video_scene_sim
