// Decoded frames of a video file or camera device, each with its time.
#ifndef VIDEO_SCENE_SIM_VIDEO_VIDEO_INPUT_H
#define VIDEO_SCENE_SIM_VIDEO_VIDEO_INPUT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "fifo_pump.h"
#include "video_types.h"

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
  // Opens the settings' path and decodes its first frame; throws VideoError
  // naming it, also for frames of more than the settings' max_pixels.
  explicit VideoInput(const VideoSettings& settings);

  const VideoInfo& info() const { return info_; }
  bool is_device() const { return device_; }

  // The next frame, the first one included; false at the end.
  bool read(Frame& frame);
  // Starts a file again from its first frame.
  void restart();

  // After read() found the end of a file: why it ended before the frames
  // its container announced ("... ended after 8 of the 60 frames ..."), or
  // nothing when it did not, or the container announced none.
  std::optional<std::string> short_end() const;

 private:
  void open();
  bool decode(Frame& frame);
  void check_size(int width, int height) const;

  std::string path_;
  std::uint64_t max_pixels_;
  int stop_fd_;
  bool device_;
  bool fifo_ = false;
  // A FIFO's reads, for the decoder; goes after the capture that reads it.
  std::unique_ptr<FifoPump> pump_;
  cv::VideoCapture capture_;
  VideoInfo info_;
  std::optional<Frame> first_;  // decoded when opened, not yet read
  std::optional<double> start_position_;
  double last_seconds_ = -1;
  std::uint64_t first_capture_us_ = 0;
  double announced_frames_ = 0;     // the container's count, 0 when unknown
  std::uint64_t frames_decoded_ = 0;  // of this pass
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_VIDEO_INPUT_H
