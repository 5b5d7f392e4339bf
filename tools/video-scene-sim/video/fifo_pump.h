// A FIFO read for the decoder through a pipe of our own, so that a stop
// signal ends a read that waits on a writer that stalls (or never comes):
// the decoder's own reads cannot be interrupted. The decoder reads
// `read_fd()` (FFmpeg's "pipe:N"); a thread copies the FIFO into it and, at a
// stop, closes it, which the decoder takes as the end of the video.
#ifndef VIDEO_SCENE_SIM_VIDEO_FIFO_PUMP_H
#define VIDEO_SCENE_SIM_VIDEO_FIFO_PUMP_H

#include <string>
#include <thread>

#include "platform_common/unique_fd.h"
#include "program_support/wakeup.h"

namespace video_scene_sim {

class FifoPump {
 public:
  // Opens the FIFO at `path` (without waiting for a writer) and starts
  // copying; `stop_fd` is readable once the program must stop (-1: none).
  // Throws VideoError naming the path.
  FifoPump(const std::string& path, int stop_fd);
  // Ends the copy, wherever it waits, and joins it.
  ~FifoPump();
  FifoPump(const FifoPump&) = delete;
  FifoPump& operator=(const FifoPump&) = delete;

  int read_fd() const { return read_end_.get(); }

 private:
  void copy();
  // Waits until `fd` has `events` or a stop came; false for a stop.
  bool wait_for(int fd, short events) const;

  platform_common::UniqueFd fifo_;
  platform_common::UniqueFd read_end_;
  platform_common::UniqueFd write_end_;  // the copy's; closed when it ends
  const program_support::Wakeup quit_;  // readable once the pump goes
  int stop_fd_;
  std::thread thread_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_FIFO_PUMP_H
