#include "stall_policy.h"

namespace video_scene_sim {

StallPolicy::Action StallPolicy::decide(Duration stalled_for,
                                        std::optional<Duration> reported_at) const {
  if (drop_after_ && stalled_for >= *drop_after_) return Action::kDrop;
  // Counted from the last report, so that one missed while the service was
  // busy elsewhere is made late once rather than followed by a burst.
  const Duration due = reported_at ? *reported_at + kReportEvery : Duration(kFirstReport);
  return stalled_for >= due ? Action::kReport : Action::kNone;
}

}  // namespace video_scene_sim
