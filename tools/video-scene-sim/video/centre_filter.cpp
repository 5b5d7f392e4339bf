/*
 * Wraps a cv::KalmanFilter that starts from one measured centre at rest. predict() rebuilds the
 * time-dependent matrices and moves the state on; correct() then pulls that prediction towards a
 * measurement, and the getters read the resulting statePost.
 */
#include "centre_filter.h"

namespace video_scene_sim {

// State (x, y, vx, vy), measurement (x, y).
CentreFilter::CentreFilter(const FilterSettings& settings, cv::Point2d centre)
    : settings_(settings), filter_(4, 2, 0, CV_64F), measurement_(2, 1, CV_64F) {
  // Velocity carries over unchanged; predict() fills in the two cells that add it to the position.
  cv::setIdentity(filter_.transitionMatrix);
  filter_.measurementMatrix = cv::Mat::zeros(2, 4, CV_64F);
  filter_.measurementMatrix.at<double>(0, 0) = 1;
  filter_.measurementMatrix.at<double>(1, 1) = 1;
  const double r = settings.measurement_noise * settings.measurement_noise;
  cv::setIdentity(filter_.measurementNoiseCov, cv::Scalar::all(r));
  const double v = settings.initial_velocity_noise * settings.initial_velocity_noise;
  // The starting centre is itself a measurement, hence r; the velocity is a guess, hence the wider
  // v. The defaults give 4 and 400.
  filter_.errorCovPost = cv::Mat::diag((cv::Mat_<double>(4, 1) << r, r, v, v));
  filter_.statePost = (cv::Mat_<double>(4, 1) << centre.x, centre.y, 0, 0);
}

void CentreFilter::predict(double frames) {
  const double t = frames;
  filter_.transitionMatrix.at<double>(0, 2) = t;
  filter_.transitionMatrix.at<double>(1, 3) = t;
  // A random change of velocity in each interval (discrete white-noise
  // acceleration), on both axes apart.
  const double q = settings_.acceleration_noise * settings_.acceleration_noise;
  // With the default noise q is 0.36, so one interval gives 0.09, 0.18 and 0.36.
  const double pp = q * t * t * t * t / 4, pv = q * t * t * t / 2, vv = q * t * t;
  cv::Mat& noise = filter_.processNoiseCov;
  noise = cv::Mat::zeros(4, 4, CV_64F);
  for (int axis = 0; axis < 2; ++axis) {
    noise.at<double>(axis, axis) = pp;
    noise.at<double>(axis, axis + 2) = pv;
    noise.at<double>(axis + 2, axis) = pv;
    noise.at<double>(axis + 2, axis + 2) = vv;
  }
  filter_.predict();
}

void CentreFilter::correct(cv::Point2d measured) {
  measurement_.at<double>(0) = measured.x;
  measurement_.at<double>(1) = measured.y;
  // Weighs the measurement against the state and covariance left by predict(), which must
  // therefore run first.
  filter_.correct(measurement_);
}

// After predict() without correct(), statePost holds the prediction too:
// OpenCV copies it there.
cv::Point2d CentreFilter::centre() const {
  return {filter_.statePost.at<double>(0), filter_.statePost.at<double>(1)};
}

cv::Point2d CentreFilter::velocity() const {
  return {filter_.statePost.at<double>(2), filter_.statePost.at<double>(3)};
}

}  // namespace video_scene_sim
