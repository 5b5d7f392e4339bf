// What the video source takes and gives, without OpenCV: the program and the
// video module (which it loads only for a video) share these.
#ifndef VIDEO_SCENE_SIM_VIDEO_VIDEO_TYPES_H
#define VIDEO_SCENE_SIM_VIDEO_VIDEO_TYPES_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "scene/scene_writer.h"

namespace video_scene_sim {

// A video that cannot be opened, decoded or written out, or no video support.
class VideoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest frame taken unless --max-pixels raises it: 3840 × 2160.
inline constexpr std::uint64_t kDefaultMaxPixels = 3840ull * 2160ull;
// A container's frame rate is taken only within this range.
inline constexpr double kMinContainerFps = 0.1;
inline constexpr double kMaxContainerFps = 1000.0;
// When a container gives no rate in that range, frames are this far apart.
inline constexpr double kFallbackFps = 25.0;

struct VideoInfo {
  int width = 0;
  int height = 0;
  double fps = 0;  // frames a second; the nominal rate for a device
  // The rate the container gave, and whether it was out of range (fps is
  // then kFallbackFps).
  double container_fps = 0;
  bool fps_fallback = false;
};

struct VideoSettings {
  std::string path;  // a file, or a camera device such as /dev/video0
  int frac_bits = 13;
  bool loop = false;  // a file starts again at its end
  // The video's start in microseconds since the epoch; empty: when the
  // first scene is taken.
  std::optional<std::uint64_t> start_us;
  // Frames of more pixels are refused when the video is opened.
  std::uint64_t max_pixels = kDefaultMaxPixels;
  // Readable once the program must stop; a read that waits on a FIFO ends
  // then (as the end of the video). -1: none.
  int stop_fd = -1;
};

struct VideoScene {
  scene_writer::Scene scene;
  // The frame's position in the video (loops added), or for a device its
  // capture time since the first frame.
  double video_seconds = 0;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_VIDEO_TYPES_H
