#include "frame_out.h"

#include <iostream>
#include <utility>

namespace video_scene_sim {

FrameOut::FrameOut(const VideoSource& source, std::string path)
    : source_(source), path_(std::move(path)) {}

void FrameOut::sent(Clock::time_point now) {
  unwritten_ = true;
  if (last_write_ && now - *last_write_ < std::chrono::seconds(1)) return;
  last_write_ = now;
  write();
}

void FrameOut::finish() {
  if (unwritten_) write();
}

// A frame that cannot be written costs the picture, not the service: the
// scenes go on, with one message.
void FrameOut::write() {
  unwritten_ = false;
  try {
    source_.write_frame(path_);
    failed_ = false;
  } catch (const VideoError& e) {
    if (!failed_) std::cerr << "video-scene-sim: --frame-out: " << e.what() << std::endl;
    failed_ = true;
  }
}

}  // namespace video_scene_sim
