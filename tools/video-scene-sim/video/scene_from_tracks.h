// Tracked objects as a scene message's integers: pixels become the frame's
// normalised units (-1..1 across, y down), velocities units a second, both in
// fixed point; values that do not fit their type are clamped and counted.
#ifndef VIDEO_SCENE_SIM_VIDEO_SCENE_FROM_TRACKS_H
#define VIDEO_SCENE_SIM_VIDEO_SCENE_FROM_TRACKS_H

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "object_tracker.h"
#include "scene/scene_writer.h"

namespace video_scene_sim {

class SceneFromTracks {
 public:
  SceneFromTracks(cv::Size frame_size, int frac_bits);

  scene_writer::Scene scene(const std::vector<TrackedObject>& objects,
                            std::uint64_t timestamp_us);

  // Values clamped so far.
  std::uint64_t clamped() const { return clamped_; }

 private:
  template <typename T>
  T fixed(double value);

  double width_;
  double height_;
  int frac_bits_;
  std::uint64_t clamped_ = 0;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_SCENE_FROM_TRACKS_H
