// The detector filters and labels only the part of the mask that can hold
// objects: its boxes must be those of labelling the whole mask, in the same
// order, wherever the objects are.
#include "motion_detector.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "synthetic_video.h"

namespace vss_video_test {
namespace {

using video_scene_sim::DetectorSettings;
using video_scene_sim::MotionDetector;

// The boxes of the whole mask's components of at least the detector's
// smallest area, in the labelling's order.
std::vector<cv::Rect> whole_mask_boxes(const cv::Mat& mask, const DetectorSettings& settings) {
  cv::Mat labels, stats, centroids;
  const int count =
      cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S, cv::CCL_BBDT);
  const int min_area = std::max(
      1, static_cast<int>(std::lround(settings.min_area_fraction * mask.total())));
  std::vector<cv::Rect> boxes;
  for (int label = 1; label < count; ++label) {
    if (stats.at<int>(label, cv::CC_STAT_AREA) < min_area) continue;
    boxes.emplace_back(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                       stats.at<int>(label, cv::CC_STAT_WIDTH),
                       stats.at<int>(label, cv::CC_STAT_HEIGHT));
  }
  return boxes;
}

// Two rectangles whose top rows are one row apart, the higher one on the
// right and starting on an odd row: labelled from an odd origin, the pair of
// rows would hold both tops and the left one would come first.
SyntheticVideo tops_one_row_apart() {
  SyntheticVideo video;
  video.frames = 40;
  video.rects = {
      {cv::Scalar(20, 220, 240), {40, 30}, {301, 101}, {1, 0}, 30, 10},
      {cv::Scalar(240, 40, 200), {40, 30}, {101, 102}, {1, 0}, 30, 10},
  };
  return video;
}

// A U, whose prongs are two runs of one object in each of their rows and
// are labelled apart until its base joins them, and a rectangle moving up
// along the frame's right edge, whose rows end set.
SyntheticVideo u_and_one_at_the_edge() {
  SyntheticVideo video;
  video.frames = 40;
  const cv::Scalar teal(200, 200, 60), blue(220, 70, 30);
  video.rects = {
      {teal, {12, 40}, {100, 100}, {3, 0}, 30, 10},  // left prong
      {teal, {12, 40}, {140, 100}, {3, 0}, 30, 10},  // right prong
      {teal, {52, 12}, {100, 140}, {3, 0}, 30, 10},  // base
      {blue, {40, 30}, {600, 320}, {0, -4}, 30, 10},
  };
  return video;
}

class MotionDetectorTest : public ::testing::TestWithParam<SyntheticVideo (*)()> {};

TEST_P(MotionDetectorTest, BoxesAreThoseOfTheWholeMaskInItsOrder) {
  const SyntheticVideo video = GetParam()();
  const DetectorSettings settings;
  MotionDetector detector(settings, video.size);
  std::size_t frames_with_objects = 0;
  for (int frame = 0; frame < video.frames; ++frame) {
    const std::vector<cv::Rect> boxes = detector.detect(frame_image(video, frame));
    EXPECT_EQ(boxes, whole_mask_boxes(detector.mask(), settings)) << "frame " << frame;
    frames_with_objects += boxes.empty() ? 0 : 1;
  }
  EXPECT_GT(frames_with_objects, 5u) << "the video must show objects for the test to mean anything";
}

INSTANTIATE_TEST_SUITE_P(Videos, MotionDetectorTest,
                         ::testing::Values(&tops_one_row_apart, &u_and_one_at_the_edge,
                                           &three_rectangles, &clutter));

}  // namespace
}  // namespace vss_video_test
