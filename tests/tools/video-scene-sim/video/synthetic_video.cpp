#include "synthetic_video.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace vss_video_test {

namespace {

// As the video source does: OpenCV's worker threads are not built with
// ThreadSanitizer.
void limit_threads_for_sanitizer() {
#ifdef VESK_VIDEO_ONE_THREAD
  cv::setNumThreads(1);
#endif
}

}  // namespace

std::optional<cv::Rect> box_at(const MovingRect& rect, int frame) {
  if (frame < rect.first_frame) return std::nullopt;
  const int steps = std::min(frame - rect.first_frame, rect.steps);
  return cv::Rect(rect.start + rect.step * steps, rect.size);
}

int stop_frame(const MovingRect& rect) { return rect.first_frame + rect.steps + 1; }

// Grey, low-saturation texture: blurred noise with a faint grid, so that the
// background model has detail to learn and nothing in it looks like the
// rectangles' hues.
cv::Mat background(cv::Size size) {
  limit_threads_for_sanitizer();
  cv::Mat noise(size, CV_8UC1);
  cv::RNG random(20261223);
  random.fill(noise, cv::RNG::UNIFORM, 60, 190);
  cv::GaussianBlur(noise, noise, {5, 5}, 0);
  for (int x = 0; x < size.width; x += 32) cv::line(noise, {x, 0}, {x, size.height - 1}, 90);
  for (int y = 0; y < size.height; y += 32) cv::line(noise, {0, y}, {size.width - 1, y}, 160);
  cv::Mat image;
  cv::cvtColor(noise, image, cv::COLOR_GRAY2BGR);
  image += cv::Scalar(8, 4, 0);  // a slight tint
  return image;
}

cv::Mat frame_image(const SyntheticVideo& video, int frame) {
  cv::Mat image = background(video.size);
  for (const MovingRect& rect : video.rects) {
    const auto box = box_at(rect, frame);
    if (!box || rect.shadow == cv::Point(0, 0)) continue;
    const cv::Rect shadow = (*box + rect.shadow) & cv::Rect({0, 0}, video.size);
    image(shadow) *= 0.6;
  }
  for (const MovingRect& rect : video.rects) {
    if (const auto box = box_at(rect, frame)) cv::rectangle(image, *box, rect.colour, cv::FILLED);
  }
  if (frame >= video.specks_from && video.specks > 0) {
    cv::RNG random(static_cast<std::uint64_t>(frame) + 1);
    for (int i = 0; i < video.specks; ++i) {
      image.at<cv::Vec3b>(random.uniform(0, video.size.height), random.uniform(0, video.size.width)) =
          cv::Vec3b(255, 0, 255);
    }
  }
  return image;
}

bool write_video(const SyntheticVideo& video, const std::string& path) {
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'),
                         video.fps, video.size);
  if (!writer.isOpened()) return false;
  for (int frame = 0; frame < video.frames; ++frame) writer.write(frame_image(video, frame));
  return true;
}

SyntheticVideo three_rectangles() {
  SyntheticVideo video;
  // Red, 8 px a frame to the right along the top.
  video.rects.push_back({cv::Scalar(30, 30, 220), {48, 32}, {16, 40}, {8, 0}, 30, 49});
  // Green, (-4, 1) px a frame from the right through the middle.
  video.rects.push_back({cv::Scalar(40, 200, 40), {36, 36}, {560, 150}, {-4, 1}, 30, 49});
  // Blue, (6, -3) px a frame up from the bottom left; stops halfway.
  video.rects.push_back({cv::Scalar(220, 70, 30), {40, 28}, {60, 300}, {6, -3}, 30, 24});
  return video;
}

SyntheticVideo clutter() {
  SyntheticVideo video;
  video.frames = 60;
  video.specks_from = 30;
  video.specks = 40;
  // Yellow, with its shadow below and to the right.
  MovingRect casting{cv::Scalar(30, 210, 230), {44, 30}, {40, 100}, {6, 2}, 30, 29};
  casting.shadow = {10, 12};
  video.rects.push_back(casting);
  // Magenta, 8 by 8: under the smallest object's size.
  video.rects.push_back({cv::Scalar(230, 40, 230), {8, 8}, {600, 300}, {-5, -2}, 30, 29});
  return video;
}

}  // namespace vss_video_test
