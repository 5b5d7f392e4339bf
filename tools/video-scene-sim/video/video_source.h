// Scenes from a video: each decoded frame of a file or camera device is
// analysed and becomes one scene of the objects that move in it. This
// header needs no OpenCV, so that the service builds without it; such a
// build's VideoSource and probe_video throw VideoError naming the packages
// to install.
#ifndef VIDEO_SCENE_SIM_VIDEO_VIDEO_SOURCE_H
#define VIDEO_SCENE_SIM_VIDEO_VIDEO_SOURCE_H

#include <cstdint>
#include <memory>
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

struct VideoInfo {
  int width = 0;
  int height = 0;
  double fps = 0;  // frames a second; the nominal rate for a device
};

// Opens `path` and decodes its first frame.
VideoInfo probe_video(const std::string& path);

struct VideoSettings {
  std::string path;  // a file, or a camera device such as /dev/video0
  int frac_bits = 13;
  bool loop = false;  // a file starts again at its end
  // The video's start in microseconds since the epoch; empty: when the
  // first scene is taken.
  std::optional<std::uint64_t> start_us;
};

struct VideoScene {
  scene_writer::Scene scene;
  // The frame's position in the video (loops added), or for a device its
  // capture time since the first frame.
  double video_seconds = 0;
};

class VideoSource {
 public:
  // Opens the video and decodes its first frame, so that a file that cannot
  // be read fails here.
  explicit VideoSource(const VideoSettings& settings);
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  const VideoInfo& info() const;
  // A device delivers frames as they are captured: it paces itself.
  bool live() const;

  // The scene of the next frame; empty at the end of a file without loop.
  std::optional<VideoScene> next();

  // Box and velocity values clamped to fit their integer type so far.
  std::uint64_t clamped() const;

  // The frame of the last scene as a PNG image at `path`, written whole to a
  // temporary file beside it and renamed; nothing before the first scene.
  void write_frame(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_VIDEO_SOURCE_H
