// The main thread's one way of waiting: until another thread has something
// for it, a stop signal (SIGINT, SIGTERM) came, or a time passed. The stop
// signals stay blocked everywhere except inside the wait, so the library's
// threads never see them and none comes between a check and the wait.
#ifndef VIDEO_SCENE_RECORD_EVENT_WAIT_H
#define VIDEO_SCENE_RECORD_EVENT_WAIT_H

#include <chrono>

namespace video_scene_record {

// Blocks SIGINT and SIGTERM in the calling thread; called first in main,
// before any thread starts, so that every later thread inherits the mask.
void block_stop_signals();

class EventWait {
 public:
  using Clock = std::chrono::steady_clock;

  // Installs the stop signals' handler (one EventWait per process) and
  // ignores SIGPIPE, so that a closed pipe is a failed write.
  EventWait();
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // From any thread: the next wait, or the one under way, returns.
  void notify() noexcept;
  // Returns after a notify, a stop signal, or at `until`, whichever first.
  void wait_until(Clock::time_point until);
  bool stop_requested() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_EVENT_WAIT_H
