// Short lossless videos with known motion, made by the tests themselves: a
// textured static background and solid rectangles moving over it in straight
// lines at constant velocities.
#ifndef VSS_VIDEO_TEST_SYNTHETIC_VIDEO_H
#define VSS_VIDEO_TEST_SYNTHETIC_VIDEO_H

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vss_video_test {

struct MovingRect {
  cv::Scalar colour;  // BGR
  cv::Size size;
  cv::Point start;       // top-left corner in its first frame
  cv::Point step;        // pixels a frame
  int first_frame = 0;  // when it appears
  int steps = 0;        // how many frames it moves on by `step`; then it stays
  // Where its shadow falls (the background darkened, behind it), if not (0, 0).
  cv::Point shadow{0, 0};
};

struct SyntheticVideo {
  cv::Size size{640, 360};
  double fps = 25;
  int frames = 80;
  std::vector<MovingRect> rects;
  // Single bright pixels at new random places in every frame from this one
  // on, `specks` of them.
  int specks_from = 0;
  int specks = 0;
};

// Where `rect` is in `frame`, or nothing before it appears.
std::optional<cv::Rect> box_at(const MovingRect& rect, int frame);
// The first frame in which `rect` is where it was in the frame before.
int stop_frame(const MovingRect& rect);

cv::Mat background(cv::Size size);
cv::Mat frame_image(const SyntheticVideo& video, int frame);

// Writes the video losslessly (FFV1 in Matroska); path should end in .mkv.
// False when OpenCV cannot write it.
bool write_video(const SyntheticVideo& video, const std::string& path);

// The background alone for 30 frames, then three rectangles in hues unlike
// it moving 4 to 8 pixels a frame on paths that do not cross; the third
// stops halfway through.
SyntheticVideo three_rectangles();

// What is no object: after 30 frames of background, specks in every frame,
// a square too small to count moving about, and one rectangle casting a
// shadow.
SyntheticVideo clutter();

}  // namespace vss_video_test

#endif  // VSS_VIDEO_TEST_SYNTHETIC_VIDEO_H
