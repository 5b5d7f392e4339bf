/*
 * Checks VideoSource and probe_video against short lossless videos that the tests generate, so
 * size, rate, timestamps, object counts and pixels are all known beforehand. The fixture writes
 * the same 40-frame video anew for each test, and the tests then pull scenes with next() until it
 * yields nothing or a set count is reached. A separate parameterised suite feeds missing or
 * unreadable files to both entry points and examines the VideoError text.
 */
#include "video_source.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include "synthetic_video.h"
#include "vesk_test/temp_dir.h"

namespace video_scene_sim {
namespace {

using vss_video_test::SyntheticVideo;

// 40 frames at 25 a second: the background, then from the 31st frame on
// one rectangle moving.
SyntheticVideo short_video() {
  SyntheticVideo video;
  video.size = {160, 120};
  video.frames = 40;
  // Frame numbers count from 0, so 30 is the 31st frame. Nine steps of (5, 1) bring the corner
  // from (10, 50) to (55, 59) in frame 39, the last one, so the rectangle moves until the video
  // ends and stays inside the picture.
  video.rects.push_back({cv::Scalar(30, 30, 220), {20, 16}, {10, 50}, {5, 1}, 30, 9});
  return video;
}

class VideoSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vss_video_test::write_video(video_, path_)); }

  VideoSettings settings(bool loop = false) const {
    VideoSettings s;
    s.path = path_;
    s.loop = loop;
    s.start_us = 5'000'000;
    return s;
  }

  vesk_test::TempDir dir_;
  SyntheticVideo video_ = short_video();
  // Must stay declared after dir_, since members are initialised in declaration order and this one
  // asks dir_ for the path. Both are ready before SetUp writes the file.
  std::string path_ = dir_.file("short.mkv");
};

TEST_F(VideoSourceTest, ProbeGivesTheSizeAndRate) {
  const VideoInfo info = probe_video(settings());
  EXPECT_EQ(info.width, 160);
  EXPECT_EQ(info.height, 120);
  EXPECT_DOUBLE_EQ(info.fps, 25.0);
}

// One scene a frame, 40 ms apart from the start given, with the fraction
// bits asked for.
TEST_F(VideoSourceTest, TimestampsAdvanceByEachFramesPosition) {
  VideoSettings s = settings();
  s.frac_bits = 11;
  VideoSource source(s);
  EXPECT_FALSE(source.live());
  std::vector<std::uint64_t> timestamps;
  while (const auto scene = source.next()) {
    timestamps.push_back(*scene->scene.timestamp);
    EXPECT_EQ(scene->scene.frac_bits, 11);
    // The push above has already happened, so size() - 1 is the index of this frame: the fourth
    // scene gives 3 * 0.04 = 0.12 seconds.
    EXPECT_DOUBLE_EQ(scene->video_seconds, static_cast<double>(timestamps.size() - 1) * 0.04);
  }
  ASSERT_EQ(timestamps.size(), 40u);
  for (std::size_t i = 0; i < timestamps.size(); ++i) EXPECT_EQ(timestamps[i], 5'000'000 + 40'000 * i);
  // Asking again after the end must still give nothing.
  EXPECT_FALSE(source.next());
}

// The second pass goes on one frame interval after the first pass's last
// frame, and its objects are new: reported again from their third frame.
TEST_F(VideoSourceTest, LoopStartsAgainWithTimestampsThatKeepIncreasing) {
  VideoSource source(settings(/*loop=*/true));
  std::vector<std::uint64_t> timestamps;
  std::vector<std::size_t> counts;
  // Ninety scenes are two whole passes of 40 and ten frames of a third, so the timestamps cross
  // the wrap twice. Scene 40, the first of the second pass, must carry 5,000,000 + 1,600,000 =
  // 6,600,000.
  for (int i = 0; i < 90; ++i) {
    const auto scene = source.next();
    ASSERT_TRUE(scene) << i;
    timestamps.push_back(*scene->scene.timestamp);
    counts.push_back(scene->scene.objects.size());
  }
  for (std::size_t i = 0; i < timestamps.size(); ++i) EXPECT_EQ(timestamps[i], 5'000'000 + 40'000 * i) << i;
  // The rectangle appears in frame 30 and is reported from its third frame, 32, which makes 32
  // zeros and then 8 ones. An object carried over the wrap would break the zeros at the start of
  // the second pass.
  std::vector<std::size_t> pass(40, 0);
  std::fill(pass.begin() + 32, pass.end(), 1);
  EXPECT_EQ(std::vector<std::size_t>(counts.begin(), counts.begin() + 40), pass);
  EXPECT_EQ(std::vector<std::size_t>(counts.begin() + 40, counts.begin() + 80), pass);
}

TEST_F(VideoSourceTest, FramePngIsTheFrameOfTheLastScene) {
  VideoSource source(settings());
  EXPECT_TRUE(source.frame_png().empty());  // nothing sent yet
  // Five scenes are frames 0 to 4, hence the comparison with frame 4 below.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(source.next());
  const std::vector<unsigned char> png = source.frame_png();
  const cv::Mat written = cv::imdecode(png, cv::IMREAD_COLOR);
  ASSERT_FALSE(written.empty());
  const cv::Mat expected = vss_video_test::frame_image(video_, 4);
  ASSERT_EQ(written.size(), expected.size());
  // The infinity norm is the largest difference in any channel of any pixel, so a single altered
  // value fails the test.
  EXPECT_EQ(cv::norm(written, expected, cv::NORM_INF), 0.0);
}

struct BadVideo {
  const char* name;
  const char* content;  // nullptr: no file
  const char* reason;
};

class BadVideoTest : public ::testing::TestWithParam<BadVideo> {};

TEST_P(BadVideoTest, FailsNamingTheFile) {
  vesk_test::TempDir dir;
  const std::string path = dir.file(GetParam().name);
  if (GetParam().content != nullptr) std::ofstream(path) << GetParam().content;
  // The first round constructs a VideoSource, the second calls probe_video; both must fail with
  // the path and the reason in the message.
  for (int probe = 0; probe < 2; ++probe) {
    try {
      VideoSettings s;
      s.path = path;
      if (probe) {
        probe_video(s);
      } else {
        VideoSource source(s);
      }
      ADD_FAILURE() << "no error for " << path;
    } catch (const VideoError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_NE(what.find(GetParam().reason), std::string::npos) << what;
    }
  }
}

// Test names may hold only letters, digits and underscores, so the suffix is cut at the dot:
// "missing.avi" becomes "missing".
INSTANTIATE_TEST_SUITE_P(
    Files, BadVideoTest,
    ::testing::Values(BadVideo{"missing.avi", nullptr, "No such file or directory"},
                      BadVideo{"text.avi", "not a video at all\n", "cannot "},
                      BadVideo{"empty.mkv", "", "cannot "}),
    [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

}  // namespace
}  // namespace video_scene_sim
