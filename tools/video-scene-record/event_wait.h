// The main thread's one way of waiting: until another thread has something
// for it, the stop (a stop signal, or the end of the recording's time), or
// a time passed. The stop signals stay blocked everywhere except inside the
// waits of program_support, so the library's threads never see them.
#ifndef VIDEO_SCENE_RECORD_EVENT_WAIT_H
#define VIDEO_SCENE_RECORD_EVENT_WAIT_H

#include "program_support/stop_signals.h"
#include "program_support/wakeup.h"

namespace video_scene_record {

class EventWait {
 public:
  using Clock = program_support::Clock;

  // Waits for `stop` too; it outlives this.
  explicit EventWait(program_support::StopSignals& stop) : stop_(stop) {}

  // From any thread: the next wait, or the one under way, returns.
  void notify() noexcept;
  // Returns after a notify, the stop, or at `until`, whichever first.
  void wait_until(Clock::time_point until);
  bool stop_requested() const { return stop_.stop_requested(); }
  // Every wait of every thread ends from now on, or from `when`: a write
  // that waits for room included.
  void stop_all() noexcept { stop_.request(); }
  void stop_all_at(Clock::time_point when) { stop_.stop_at(when); }

 private:
  program_support::StopSignals& stop_;
  const program_support::Wakeup wakeup_;
};

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_EVENT_WAIT_H
