// --frame-out: the last frame sent kept as an image, renewed at most once a
// second while the video plays and once more at the end.
#ifndef VIDEO_SCENE_SIM_FRAME_OUT_H
#define VIDEO_SCENE_SIM_FRAME_OUT_H

#include <chrono>
#include <optional>
#include <string>

#include "video_module.h"

namespace video_scene_sim {

class FrameOut {
 public:
  using Clock = std::chrono::steady_clock;

  FrameOut(ModuleVideo& source, std::string path);

  // A frame went out at `now`: written when a second has passed since the
  // last write (the first one at once).
  void sent(Clock::time_point now);
  // The last frame sent, written whatever the time.
  void finish();

 private:
  void write();

  ModuleVideo& source_;
  std::string path_;
  std::optional<Clock::time_point> last_write_;
  bool unwritten_ = false;  // a frame went out since the last write
  bool failed_ = false;     // one message is enough
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_FRAME_OUT_H
