#include "motion_detector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace video_scene_sim {

namespace {

// The model marks shadows with this value and objects with 255.
constexpr double kShadowValue = 127;

// Holes and gaps inside an object scale with the picture: a kernel about a
// hundredth of its width (odd, at least 3) closes them without joining
// objects that are apart.
cv::Mat holes_kernel_for(cv::Size size) {
  int side = std::max(3, size.width / 100);
  if (side % 2 == 0) ++side;
  return cv::getStructuringElement(cv::MORPH_ELLIPSE, {side, side});
}

}  // namespace

MotionDetector::MotionDetector(const DetectorSettings& settings, cv::Size frame_size)
    : model_(cv::createBackgroundSubtractorMOG2(settings.history, settings.variance_threshold,
                                                /*detectShadows=*/true)),
      history_(settings.history),
      warmup_frames_(settings.warmup_frames),
      specks_kernel_(cv::getStructuringElement(cv::MORPH_RECT, {3, 3})),
      holes_kernel_(holes_kernel_for(frame_size)),
      min_area_(std::max(1, static_cast<int>(std::lround(settings.min_area_fraction *
                                                         frame_size.area())))) {
  model_->setShadowValue(kShadowValue);
}

std::vector<cv::Rect> MotionDetector::detect(const cv::Mat& frame) {
  // A negative rate is OpenCV's own: 1 / min(2 * frames, history).
  const double rate = frames_ < warmup_frames_ ? -1.0 : 1.0 / history_;
  if (frames_ < warmup_frames_) ++frames_;
  model_->apply(frame, raw_, rate);
  // Shadows are the darker background, not objects.
  cv::threshold(raw_, foreground_, (kShadowValue + 255) / 2, 255, cv::THRESH_BINARY);
  cv::morphologyEx(foreground_, foreground_, cv::MORPH_OPEN, specks_kernel_);
  cv::morphologyEx(foreground_, foreground_, cv::MORPH_CLOSE, holes_kernel_);

  // BBDT: on the sample video's 795 frames the same statistics in the same
  // order as the default algorithm, in well under half its time.
  const int count = cv::connectedComponentsWithStats(foreground_, labels_, stats_, centroids_,
                                                     8, CV_32S, cv::CCL_BBDT);
  std::vector<cv::Rect> boxes;
  for (int label = 1; label < count; ++label) {  // 0 is the background
    if (stats_.at<int>(label, cv::CC_STAT_AREA) < min_area_) continue;
    boxes.emplace_back(stats_.at<int>(label, cv::CC_STAT_LEFT), stats_.at<int>(label, cv::CC_STAT_TOP),
                       stats_.at<int>(label, cv::CC_STAT_WIDTH),
                       stats_.at<int>(label, cv::CC_STAT_HEIGHT));
  }
  return boxes;
}

}  // namespace video_scene_sim
