// The tracker on a video with known motion: three rectangles over a textured
// background, one of which stops halfway.
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"
#include "synthetic_video.h"
#include "video_source.h"

namespace {

using vss_video_test::MovingRect;
using vss_video_test::SyntheticVideo;

// A reported object back in pixels.
struct Seen {
  cv::Rect2d box;
  cv::Point2d velocity;  // pixels a frame
};

double iou(const cv::Rect2d& a, const cv::Rect2d& b) {
  const double overlap = (a & b).area();
  return overlap / (a.area() + b.area() - overlap);
}

// Each frame's reported objects, in pixels, from the video written losslessly
// and analysed.
std::vector<std::vector<Seen>> analyse(const SyntheticVideo& video) {
  vesk_test::TempDir dir;
  const std::string path = dir.file("video.mkv");
  if (!vss_video_test::write_video(video, path)) {
    ADD_FAILURE() << "cannot write " << path;
    return {};
  }
  video_scene_sim::VideoSettings settings;
  settings.path = path;
  video_scene_sim::VideoSource source(settings);
  const double half_w = video.size.width / 2.0, half_h = video.size.height / 2.0;
  std::vector<std::vector<Seen>> frames;
  while (const auto scene = source.next()) {
    const double unit = std::ldexp(1.0, -*scene->scene.frac_bits);
    std::vector<Seen> objects;
    for (const auto& o : scene->scene.objects) {
      const auto& b = *o.box;
      const auto& v = *o.velocity;
      objects.push_back({{(b[0] * unit + 1) * half_w, (b[1] * unit + 1) * half_h,
                          b[2] * unit * half_w, b[3] * unit * half_h},
                         {v[0] * unit * half_w / video.fps, v[1] * unit * half_h / video.fps}});
    }
    frames.push_back(std::move(objects));
  }
  return frames;
}

// The rectangle that stops halfway.
constexpr std::size_t kStopping = 2;

class TrackerQuality : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    video_ = vss_video_test::three_rectangles();
    frames_ = analyse(video_);
    ASSERT_EQ(static_cast<int>(frames_.size()), video_.frames);
    position_.assign(video_.rects.size(), {});
    first_report_.assign(video_.rects.size(), -1);
    for (int f = 0; f < video_.frames; ++f) {
      for (std::size_t r = 0; r < video_.rects.size(); ++r) {
        const auto truth = vss_video_test::box_at(video_.rects[r], f);
        if (!truth) continue;
        for (std::size_t i = 0; i < frames_[f].size(); ++i) {
          if (iou(frames_[f][i].box, *truth) < 0.5) continue;
          position_[r][f] = static_cast<int>(i);
          if (first_report_[r] < 0) first_report_[r] = f;
        }
      }
    }
  }

  // The rectangle's object in frame f, when one was reported over it.
  static const Seen* seen(std::size_t rect, int frame) {
    const auto it = position_[rect].find(frame);
    return it == position_[rect].end() ? nullptr : &frames_[frame][static_cast<std::size_t>(it->second)];
  }

  static double speed(cv::Point2d v) { return std::hypot(v.x, v.y); }

  static SyntheticVideo video_;
  static std::vector<std::vector<Seen>> frames_;
  // For each rectangle: the frames it was reported in, and at which position.
  static std::vector<std::map<int, int>> position_;
  static std::vector<int> first_report_;
};

SyntheticVideo TrackerQuality::video_;
std::vector<std::vector<Seen>> TrackerQuality::frames_;
std::vector<std::map<int, int>> TrackerQuality::position_;
std::vector<int> TrackerQuality::first_report_;

TEST_F(TrackerQuality, NothingIsReportedForTheBackground) {
  for (int f = 0; f < video_.frames; ++f) {
    int on_rectangles = 0;
    for (std::size_t r = 0; r < video_.rects.size(); ++r) on_rectangles += position_[r].count(f) > 0;
    EXPECT_EQ(static_cast<int>(frames_[f].size()), on_rectangles) << "frame " << f;
  }
  for (int f = 0; f < 30; ++f) EXPECT_TRUE(frames_[f].empty()) << "frame " << f;
}

// Reported from a few frames after it appears, in every frame until it is
// dropped, and never again after that: the moving ones until the end, the
// stopped one until the background model has taken it in.
TEST_F(TrackerQuality, EachRectangleIsReportedFromAFewFramesOnWithoutAGap) {
  for (std::size_t r = 0; r < video_.rects.size(); ++r) {
    SCOPED_TRACE("rectangle " + std::to_string(r));
    const MovingRect& rect = video_.rects[r];
    ASSERT_GE(first_report_[r], rect.first_frame);
    EXPECT_LE(first_report_[r], rect.first_frame + 4);
    const int last = position_[r].rbegin()->first;
    EXPECT_EQ(static_cast<int>(position_[r].size()), last - first_report_[r] + 1);
    if (r != kStopping) {
      EXPECT_EQ(last, video_.frames - 1);
    } else {
      EXPECT_GE(last, vss_video_test::stop_frame(rect) + 10);
    }
  }
}

TEST_F(TrackerQuality, SpeedWithinFivePercentTenFramesAfterTheFirstReport) {
  double worst = 0;
  for (std::size_t r = 0; r < video_.rects.size(); ++r) {
    const MovingRect& rect = video_.rects[r];
    const double truth = speed(rect.step);
    const int moving_until = vss_video_test::stop_frame(rect);
    ASSERT_GE(first_report_[r], 0);
    for (int f = first_report_[r] + 10; f < std::min(moving_until, video_.frames); ++f) {
      const Seen* s = seen(r, f);
      ASSERT_NE(s, nullptr) << "rectangle " << r << " frame " << f;
      const double error = std::abs(speed(s->velocity) - truth) / truth;
      worst = std::max(worst, error);
      EXPECT_LE(error, 0.05) << "rectangle " << r << " frame " << f << ": " << speed(s->velocity)
                             << " px a frame, truly " << truth;
      // And in the right direction.
      EXPECT_LE(speed(s->velocity - cv::Point2d(rect.step)), 0.05 * truth) << "rectangle " << r << " frame " << f;
    }
  }
  std::printf("largest speed error, ten frames after the first report: %.3f %%\n", 100 * worst);
}

TEST_F(TrackerQuality, BoxEdgesWithinTwoPixelsTenFramesAfterTheFirstReport) {
  double worst = 0;
  for (std::size_t r = 0; r < video_.rects.size(); ++r) {
    ASSERT_GE(first_report_[r], 0);
    for (const auto& [f, position] : position_[r]) {
      if (f < first_report_[r] + 10) continue;
      const Seen& s = frames_[f][static_cast<std::size_t>(position)];
      const cv::Rect truth = *vss_video_test::box_at(video_.rects[r], f);
      const double edges[] = {s.box.x - truth.x, s.box.y - truth.y,
                              s.box.br().x - truth.br().x, s.box.br().y - truth.br().y};
      for (double e : edges) {
        worst = std::max(worst, std::abs(e));
        EXPECT_LE(std::abs(e), 2.0) << "rectangle " << r << " frame " << f;
      }
    }
  }
  std::printf("largest box edge error, ten frames after the first report: %.2f px\n", worst);
}

// Its speed falls below 5 % of its former speed within ten frames of the
// stop and stays there for as long as it is reported.
TEST_F(TrackerQuality, StoppedRectangleSlowsBelowFivePercentWithinTenFrames) {
  const MovingRect& rect = video_.rects[kStopping];
  const int stop = vss_video_test::stop_frame(rect);
  const double former = speed(rect.step);
  std::optional<int> slow_from;
  int reported = 0;
  for (const auto& [f, position] : position_[kStopping]) {
    if (f < stop) continue;
    ++reported;
    if (speed(frames_[f][static_cast<std::size_t>(position)].velocity) < 0.05 * former) {
      if (!slow_from) slow_from = f;
    } else {
      slow_from.reset();
    }
  }
  ASSERT_GT(reported, 10);
  ASSERT_TRUE(slow_from);
  EXPECT_LE(*slow_from - stop, 10);
  std::printf("stopped rectangle below 5 %% of its speed %d frames after the stop\n", *slow_from - stop);
}

TEST_F(TrackerQuality, PositionsInTheSceneDoNotSwap) {
  for (std::size_t r = 0; r < video_.rects.size(); ++r) {
    ASSERT_FALSE(position_[r].empty());
    const int first = position_[r].begin()->second;
    for (const auto& [frame, position] : position_[r]) {
      // The rectangles appear together, and the one that is dropped is the
      // last in the scene: no position may change.
      EXPECT_EQ(position, first) << "rectangle " << r << " frame " << frame;
    }
  }
}

// Specks, an object too small to count and a shadow: only the rectangle
// that casts the shadow is reported, with its own box.
TEST(TrackerClutter, OnlyTheRectangleIsReportedAndItsShadowIsNotInItsBox) {
  const SyntheticVideo video = vss_video_test::clutter();
  const auto frames = analyse(video);
  ASSERT_EQ(static_cast<int>(frames.size()), video.frames);
  const MovingRect& rect = video.rects[0];
  int reported = 0;
  for (int f = 0; f < video.frames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    if (frames[f].empty()) {
      EXPECT_LT(f, rect.first_frame + 4);
      continue;
    }
    ASSERT_EQ(frames[f].size(), 1u);
    ++reported;
    const cv::Rect2d& box = frames[f][0].box;
    const cv::Rect truth = *vss_video_test::box_at(rect, f);
    EXPECT_NEAR(box.x, truth.x, 2.0);
    EXPECT_NEAR(box.y, truth.y, 2.0);
    EXPECT_NEAR(box.br().x, truth.br().x, 2.0);
    EXPECT_NEAR(box.br().y, truth.br().y, 2.0);
  }
  EXPECT_GE(reported, video.frames - rect.first_frame - 4);
}

}  // namespace
