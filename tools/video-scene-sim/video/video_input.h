// Decoded frames of a video file or camera device, each with its time.
#ifndef VIDEO_SCENE_SIM_VIDEO_VIDEO_INPUT_H
#define VIDEO_SCENE_SIM_VIDEO_VIDEO_INPUT_H

#include <cstdint>
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "video_source.h"

namespace video_scene_sim {

struct Frame {
  cv::Mat image;  // 8-bit, 3 channels
  // A file: the frame's position from the video's first frame. A device:
  // the capture time since the first frame.
  double seconds = 0;
  // A device: the capture time in microseconds since the epoch.
  std::uint64_t captured_us = 0;
};

class VideoInput {
 public:
  // Opens `path` and decodes its first frame; throws VideoError naming it.
  explicit VideoInput(const std::string& path);

  const VideoInfo& info() const { return info_; }
  bool is_device() const { return device_; }

  // The next frame, the first one included; false at the end.
  bool read(Frame& frame);
  // Starts a file again from its first frame.
  void restart();

 private:
  void open();
  bool decode(Frame& frame);

  std::string path_;
  bool device_;
  cv::VideoCapture capture_;
  VideoInfo info_;
  std::optional<Frame> first_;  // decoded when opened, not yet read
  std::optional<double> start_position_;
  double last_seconds_ = -1;
  std::uint64_t first_capture_us_ = 0;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_VIDEO_INPUT_H
