#include "motion_detector.h"

#include <string.h>  // memrchr, beside memchr

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace video_scene_sim {

namespace {

// The model marks shadows with this value and objects with 255.
constexpr double kShadowValue = 127;

// What the mask holds where it is set, from the threshold on; elsewhere 0.
constexpr unsigned char kSet = 255;

// Specks are removed with a 3 x 3 square: it reaches one pixel.
constexpr int kSpecksSide = 3;
constexpr int kSpecksReach = kSpecksSide / 2;

// Holes and gaps inside an object scale with the picture: a kernel about a
// hundredth of its width (odd, at least 3) closes them without joining
// objects that are apart.
int holes_kernel_side(cv::Size size) {
  int side = std::max(3, size.width / 100);
  if (side % 2 == 0) ++side;
  return side;
}

const unsigned char* find_byte(const unsigned char* from, const unsigned char* end,
                               unsigned char value) {
  return static_cast<const unsigned char*>(
      std::memchr(from, value, static_cast<std::size_t>(end - from)));
}

// The bounds of the set pixels of `part`, in its coordinates. memchr and
// memrchr find a row's first and last set pixel many bytes at a time: a
// third of cv::boundingRect's time on the sample video.
cv::Rect set_bounds(const cv::Mat& part) {
  int left = part.cols, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < part.rows; ++y) {
    const unsigned char* row = part.ptr<unsigned char>(y);
    const unsigned char* first = find_byte(row, row + part.cols, kSet);
    if (first == nullptr) continue;
    const auto* last = static_cast<const unsigned char*>(
        memrchr(row, kSet, static_cast<std::size_t>(part.cols)));
    left = std::min(left, static_cast<int>(first - row));
    right = std::max(right, static_cast<int>(last - row));
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// The part of the mask that can hold objects after an opening or a closing
// with a kernel reaching `reach` pixels from its centre, from the bounds
// `set` of what is set before: what is set grows by at most `reach`, and
// the second step reads `reach` further. Outside it either leaves 0, so
// filtering this part alone gives the whole mask's result.
cv::Rect filtering_extent(cv::Rect set, int reach, cv::Size size) {
  const cv::Rect grown(set.x - 2 * reach, set.y - 2 * reach, set.width + 4 * reach,
                       set.height + 4 * reach);
  return grown & cv::Rect({0, 0}, size);
}

// The set pixels' bounds, widened to even coordinates: the labelling scans
// the picture in 2 x 2 blocks from its origin, so from an even one it meets
// the objects in the same blocks, and in the same order, as over the whole.
cv::Rect labelling_extent(cv::Rect set) {
  const int x = set.x & ~1;
  const int y = set.y & ~1;
  return {x, y, set.x + set.width - x, set.y + set.height - y};
}

}  // namespace

MotionDetector::MotionDetector(const DetectorSettings& settings, cv::Size frame_size)
    : model_(cv::createBackgroundSubtractorMOG2(settings.history, settings.variance_threshold,
                                                /*detectShadows=*/true)),
      history_(settings.history),
      warmup_frames_(settings.warmup_frames),
      specks_kernel_(cv::getStructuringElement(cv::MORPH_RECT, {kSpecksSide, kSpecksSide})),
      holes_kernel_(cv::getStructuringElement(
          cv::MORPH_ELLIPSE, {holes_kernel_side(frame_size), holes_kernel_side(frame_size)})),
      holes_reach_(holes_kernel_side(frame_size) / 2),
      min_area_(std::max(1, static_cast<int>(std::lround(settings.min_area_fraction *
                                                         frame_size.area())))) {
  model_->setShadowValue(kShadowValue);
}

cv::Rect MotionDetector::filter_where_set(int operation, const cv::Mat& kernel, int reach,
                                          cv::Rect set) {
  if (set.empty()) return set;
  const cv::Rect extent = filtering_extent(set, reach, foreground_.size());
  cv::Mat part = foreground_(extent);
  cv::morphologyEx(part, part, operation, kernel);
  const cv::Rect after = set_bounds(part);
  return after.empty() ? after : after + extent.tl();
}

// Run by run: the set pixels of a run in a row are neighbours, so one
// component, and one label read and a few comparisons a run do what OpenCV's
// statistics do at every pixel, background included (with centroids nobody
// needs): the same boxes and areas in a small share of the time.
void MotionDetector::gather_components(const cv::Mat& part, int count) {
  components_.assign(static_cast<std::size_t>(count), Component{INT_MAX, INT_MAX, -1, -1, 0});
  for (int y = 0; y < part.rows; ++y) {
    const unsigned char* row = part.ptr<unsigned char>(y);
    const unsigned char* end = row + part.cols;
    const int* labels = labels_.ptr<int>(y);
    for (const unsigned char* run = find_byte(row, end, kSet); run != nullptr;) {
      const unsigned char* past = find_byte(run, end, 0);
      if (past == nullptr) past = end;
      const int from = static_cast<int>(run - row);
      const int to = static_cast<int>(past - row);
      Component& component = components_[static_cast<std::size_t>(labels[from])];
      component.left = std::min(component.left, from);
      component.right = std::max(component.right, to - 1);
      component.top = std::min(component.top, y);
      component.bottom = y;
      component.area += to - from;
      run = past == end ? nullptr : find_byte(past, end, kSet);
    }
  }
}

std::vector<cv::Rect> MotionDetector::detect(const cv::Mat& frame) {
  // A negative rate is OpenCV's own: 1 / min(2 * frames, history).
  const double rate = frames_ < warmup_frames_ ? -1.0 : 1.0 / history_;
  if (frames_ < warmup_frames_) ++frames_;
  model_->apply(frame, raw_, rate);
  // Shadows are the darker background, not objects.
  cv::threshold(raw_, foreground_, (kShadowValue + 255) / 2, kSet, cv::THRESH_BINARY);
  // Each step only where objects can be, the bounds of what is set handed
  // from one to the next: the same mask in a fraction of the time (a third
  // of the frame on average on the sample video).
  cv::Rect set = set_bounds(foreground_);
  set = filter_where_set(cv::MORPH_OPEN, specks_kernel_, kSpecksReach, set);
  set = filter_where_set(cv::MORPH_CLOSE, holes_kernel_, holes_reach_, set);

  std::vector<cv::Rect> boxes;
  if (set.empty()) return boxes;
  const cv::Rect labelled = labelling_extent(set);
  const cv::Mat part = foreground_(labelled);
  // BBDT: on the sample video's 795 frames the same labels in the same
  // order as the default algorithm over the whole frame, in well under half
  // its time. The labels alone; the boxes and areas come from the runs.
  const int count = cv::connectedComponents(part, labels_, 8, CV_32S, cv::CCL_BBDT);
  gather_components(part, count);
  for (int label = 1; label < count; ++label) {  // 0 is the background
    const Component& c = components_[static_cast<std::size_t>(label)];
    if (c.area < min_area_) continue;
    boxes.emplace_back(labelled.x + c.left, labelled.y + c.top, c.right - c.left + 1,
                       c.bottom - c.top + 1);
  }
  return boxes;
}

}  // namespace video_scene_sim
