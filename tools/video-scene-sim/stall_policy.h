// When a subscriber that holds a lossless replay up is reported, and when it
// is dropped: the replay waits for every subscriber, so one that never reads
// would stop it without a word.
#ifndef VIDEO_SCENE_SIM_STALL_POLICY_H
#define VIDEO_SCENE_SIM_STALL_POLICY_H

#include <chrono>
#include <optional>

namespace video_scene_sim {

class StallPolicy {
 public:
  static constexpr std::chrono::seconds kFirstReport{5};
  static constexpr std::chrono::seconds kReportEvery{30};

  // Without `drop_after` a stalled subscriber is only reported, so that the
  // replay stays lossless.
  explicit StallPolicy(std::optional<std::chrono::seconds> drop_after = std::nullopt)
      : drop_after_(drop_after) {}

  enum class Action { kNone, kReport, kDrop };

  using Duration = std::chrono::steady_clock::duration;

  // For a subscriber that has taken nothing for `stalled_for`, last reported
  // in this stall when it had taken nothing for `reported_at`.
  Action decide(Duration stalled_for, std::optional<Duration> reported_at) const;

  std::optional<std::chrono::seconds> drop_after() const { return drop_after_; }

 private:
  std::optional<std::chrono::seconds> drop_after_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_STALL_POLICY_H
