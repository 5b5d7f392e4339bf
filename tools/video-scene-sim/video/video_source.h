// Scenes from a video: each decoded frame of a file or camera device is
// analysed and becomes one scene of the objects that move in it. This
// header needs no OpenCV; the program reaches the source only through the
// video module (video_module_abi.h), the tests and the benchmark directly.
#ifndef VIDEO_SCENE_SIM_VIDEO_VIDEO_SOURCE_H
#define VIDEO_SCENE_SIM_VIDEO_VIDEO_SOURCE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video_types.h"

namespace video_scene_sim {

// Opens the video and decodes its first frame; the settings' path, limit
// and stop descriptor count.
VideoInfo probe_video(const VideoSettings& settings);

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

  // Why the file ended early, once a pass of it ended before the frames
  // its container announced (the first such pass); nothing otherwise.
  const std::optional<std::string>& short_end() const;

  // Box and velocity values clamped to fit their integer type so far.
  std::uint64_t clamped() const;

  // The frame of the last scene as a PNG image; empty before the first
  // scene.
  std::vector<unsigned char> frame_png() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_VIDEO_SOURCE_H
