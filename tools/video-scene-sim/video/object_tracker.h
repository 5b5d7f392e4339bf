// Objects followed from frame to frame: each frame's boxes are matched to the
// tracks so far, a track is reported once it has been seen in a few frames in
// a row and dropped after a few frames unseen, and the reported tracks keep
// their order from frame to frame.
#ifndef VIDEO_SCENE_SIM_VIDEO_OBJECT_TRACKER_H
#define VIDEO_SCENE_SIM_VIDEO_OBJECT_TRACKER_H

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "centre_filter.h"

namespace video_scene_sim {

struct TrackerSettings {
  int confirm_frames = 3;  // seen in this many frames in a row: reported
  int drop_frames = 5;     // unseen in this many frames in a row: dropped
  FilterSettings filter;
};

struct TrackedObject {
  std::uint64_t id;    // new for every track
  cv::Rect2d box;      // pixels
  cv::Point2d velocity;  // pixels a second
};

class ObjectTracker {
 public:
  // `frame_rate`: the video's nominal frames a second, the filter's unit of
  // time.
  ObjectTracker(const TrackerSettings& settings, double frame_rate);

  // The boxes found in the frame at `seconds` (later than the last call's)
  // update the tracks; returns the reported ones, in creation order, which
  // is also the order in which they were first reported.
  const std::vector<TrackedObject>& update(const std::vector<cv::Rect>& boxes, double seconds);

  // Forgets every track, as after a jump in the video.
  void reset();

 private:
  struct Track {
    std::uint64_t id;
    CentreFilter filter;
    cv::Size2d size;  // of the last box seen
    cv::Rect2d box;   // the last box seen, or where the filter expects it
    int seen_in_row = 0;
    int unseen_in_row = 0;
    bool confirmed = false;
  };
  void match(const std::vector<cv::Rect>& boxes, std::vector<int>& box_of_track) const;

  TrackerSettings settings_;
  double frame_rate_;
  std::optional<double> last_seconds_;
  std::uint64_t next_id_ = 1;
  std::vector<Track> tracks_;  // in creation order
  std::vector<TrackedObject> reported_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_OBJECT_TRACKER_H
