// SIGINT and SIGTERM turned into a readable descriptor for the poll loop.
#ifndef VIDEO_SCENE_SIM_SIGNAL_WATCHER_H
#define VIDEO_SCENE_SIM_SIGNAL_WATCHER_H

#include "video_scene_wire/unique_fd.h"

namespace video_scene_sim {

class SignalWatcher {
 public:
  // Installs the handlers (one watcher per process) and ignores SIGPIPE.
  SignalWatcher();
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // Readable once a stop signal has come.
  int fd() const { return read_end_.get(); }
  bool stop_requested() const;

 private:
  video_scene_wire::UniqueFd read_end_;
  video_scene_wire::UniqueFd write_end_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_SIGNAL_WATCHER_H
