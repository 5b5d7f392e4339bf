// When each generated scene is due: one a period from the first on. A run
// that fell behind (its process not scheduled for a while) catches up at
// four times the rate, not in a burst, since scenes sent back to back reach
// a subscriber that keeps the latest together; after a stall of more than a
// second (a suspended process, say) the cadence starts afresh rather than
// sending the missed scenes at all. Times are given, never read, so that
// the schedule is tried on any times a test likes.
#ifndef VIDEO_SCENE_SIM_CADENCE_H
#define VIDEO_SCENE_SIM_CADENCE_H

#include <algorithm>
#include <chrono>

namespace video_scene_sim {

class Cadence {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLongestCatchUp{1};

  Cadence(Clock::duration period, Clock::time_point start)
      : period_(period), next_(start), last_sent_(start - period) {}

  // When the next scene may go.
  Clock::time_point due() const { return std::max(next_, last_sent_ + period_ / 4); }
  // The time the schedule gives the next scene, however late it goes.
  Clock::time_point scheduled() const { return next_; }

  // The scene went at `sent`; `now` is a moment later, once it is recorded.
  void sent(Clock::time_point sent, Clock::time_point now) {
    last_sent_ = sent;
    next_ += period_;
    if (now - next_ > kLongestCatchUp) next_ = now;
  }

 private:
  Clock::duration period_;
  Clock::time_point next_;       // the schedule's time for the next scene
  Clock::time_point last_sent_;  // when the last scene went
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_CADENCE_H
