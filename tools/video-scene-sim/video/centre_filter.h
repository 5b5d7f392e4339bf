// A box centre's position and velocity, smoothed by a constant-velocity
// Kalman filter. Time is counted in nominal frame intervals, so that the
// filter's settings mean the same whatever the video's frame rate.
#ifndef VIDEO_SCENE_SIM_VIDEO_CENTRE_FILTER_H
#define VIDEO_SCENE_SIM_VIDEO_CENTRE_FILTER_H

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

namespace video_scene_sim {

struct FilterSettings {
  // Standard deviation of a measured centre, in pixels.
  double measurement_noise = 2.0;
  // Standard deviation of the change of velocity from one frame to the next,
  // in pixels a frame per frame. Against the measurement noise it sets how
  // fast the velocity follows a change: a stop shows within about five frames.
  double acceleration_noise = 0.6;
  // Standard deviation of the unknown velocity of a new object, in pixels a
  // frame: the second measurement then sets the velocity almost alone.
  double initial_velocity_noise = 20.0;
};

class CentreFilter {
 public:
  CentreFilter(const FilterSettings& settings, cv::Point2d centre);

  // Moves the state on by `frames` frame intervals (more than 0).
  void predict(double frames);
  void correct(cv::Point2d measured);

  cv::Point2d centre() const;
  // Pixels a frame interval.
  cv::Point2d velocity() const;

 private:
  FilterSettings settings_;
  cv::KalmanFilter filter_;
  cv::Mat measurement_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_VIDEO_CENTRE_FILTER_H
