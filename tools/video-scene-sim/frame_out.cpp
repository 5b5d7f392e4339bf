#include "frame_out.h"

#include <iostream>
#include <stdexcept>
#include <utility>

#include "frame_file.h"

namespace video_scene_sim {

FrameOut::FrameOut(ModuleVideo& source, std::string path) : source_(source), path_(std::move(path)) {}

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
    const auto png = source_.frame_png();
    if (png.second == 0) return;
    replace_frame_file(path_, png.first, png.second);
    failed_ = false;
  } catch (const std::runtime_error& e) {  // VideoError among them
    if (!failed_) std::cerr << "video-scene-sim: --frame-out: " << e.what() << std::endl;
    failed_ = true;
  }
}

}  // namespace video_scene_sim
