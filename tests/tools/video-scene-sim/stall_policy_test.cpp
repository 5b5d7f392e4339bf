/*
 * Checks, as a table of times, what the stall policy decides for a subscriber that has taken
 * nothing for a while: nothing, a report or a drop. Each row is put to a policy without a timeout
 * and to one of 40 s, and no clock is involved, so the limits are tested to the millisecond.
 */
#include "stall_policy.h"

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Action = StallPolicy::Action;

// `reported_at` is how long the stall had lasted when it was last reported, not a time of day; it
// is empty when this stall has not been reported yet.
struct StallCase {
  milliseconds stalled_for;
  std::optional<milliseconds> reported_at;
  Action without_timeout;
  Action with_timeout_of_40s;
};

class StallPolicyTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(StallPolicyTest, ReportsAfter5sThenEvery30sAndDropsOnlyWhenAsked) {
  const StallCase c = GetParam();
  std::optional<StallPolicy::Duration> reported_at;
  if (c.reported_at) reported_at = *c.reported_at;
  EXPECT_EQ(StallPolicy().decide(c.stalled_for, reported_at), c.without_timeout);
  EXPECT_EQ(StallPolicy(seconds(40)).decide(c.stalled_for, reported_at), c.with_timeout_of_40s);
}

// Rows sit on both sides of each limit. After a report at 5000, 34999 is 29999 ms later and gives
// nothing, while 35000 is 30000 ms later and gives a report. At 65000 a report is due as well, yet
// the policy with a timeout answers with the drop, which goes before a report.
INSTANTIATE_TEST_SUITE_P(
    Times, StallPolicyTest,
    ::testing::Values(
        StallCase{milliseconds(0), std::nullopt, Action::kNone, Action::kNone},
        StallCase{milliseconds(4999), std::nullopt, Action::kNone, Action::kNone},
        StallCase{milliseconds(5000), std::nullopt, Action::kReport, Action::kReport},
        StallCase{milliseconds(6000), milliseconds(5000), Action::kNone, Action::kNone},
        StallCase{milliseconds(34999), milliseconds(5000), Action::kNone, Action::kNone},
        StallCase{milliseconds(35000), milliseconds(5000), Action::kReport, Action::kReport},
        StallCase{milliseconds(39999), milliseconds(35000), Action::kNone, Action::kNone},
        StallCase{milliseconds(40000), milliseconds(35000), Action::kNone, Action::kDrop},
        StallCase{milliseconds(65000), milliseconds(35000), Action::kReport, Action::kDrop},
        // A report made late (the service was busy) sets the next one from
        // then: no burst to catch up.
        StallCase{milliseconds(70000), std::nullopt, Action::kReport, Action::kDrop},
        StallCase{milliseconds(70001), milliseconds(70000), Action::kNone, Action::kDrop},
        StallCase{milliseconds(99999), milliseconds(70000), Action::kNone, Action::kDrop}));

}  // namespace
}  // namespace video_scene_sim
