// video-annotate on a video made here, with one rectangle moving 9 px a
// frame: the service records its scenes, the test publishes the
// rectangle's true box for most of them, and the annotated video is decoded
// back and its drawn boxes found in the pixels.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "synthetic_video.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace {

using vss_video_test::MovingRect;
using vss_video_test::SyntheticVideo;

// A drawn edge's centre may be this far from the published one: the line is
// centred on the box's outermost pixels, and Motion-JPEG blurs its colour by
// about a pixel. The rectangle moves 9 px a frame, so a box of another
// frame is far outside it.
constexpr double kTolerancePx = 1.5;
// Where an edge is looked for around its published place.
constexpr int kSearchPx = 12;

SyntheticVideo moving_rectangle() {
  SyntheticVideo video;
  video.size = {320, 240};
  video.fps = 25;
  video.frames = 24;
  // Green on grey: far from the first output's colour, which outlines it.
  video.rects.push_back({cv::Scalar(40, 200, 40), {60, 40}, {20, 100}, {9, 2}, 0, 23});
  return video;
}

// The first output's colour, #e6194b, after Motion-JPEG.
bool first_output_colour(const cv::Vec3b& bgr) {
  return bgr[2] > 150 && bgr[1] < 110 && bgr[0] < 160 && bgr[2] - bgr[1] > 90;
}

// The held tag's yellow, and the off tag's white, which the grey
// background never reaches.
bool held_colour(const cv::Vec3b& bgr) { return bgr[0] < 100 && bgr[1] > 160 && bgr[2] > 190; }
bool off_colour(const cv::Vec3b& bgr) { return bgr[0] > 215 && bgr[1] > 215 && bgr[2] > 215; }

struct DrawnLine {
  double centre = 0;
  int width = 0;
};

// The line of the first output's colour nearest `expected`: a vertical one
// (at a column, along rows [from, to)) or a horizontal one (at a row, along
// columns [from, to)). A column or row is part of it where at least 60 % of
// the span has the colour.
std::optional<DrawnLine> find_line(const cv::Mat& image, bool vertical, int expected, int from,
                                   int to) {
  const int limit = vertical ? image.cols : image.rows;
  std::vector<int> coloured;
  for (int at = std::max(0, expected - kSearchPx); at <= std::min(limit - 1, expected + kSearchPx);
       ++at) {
    int count = 0;
    for (int along = from; along < to; ++along) {
      const auto& pixel = vertical ? image.at<cv::Vec3b>(along, at) : image.at<cv::Vec3b>(at, along);
      count += first_output_colour(pixel) ? 1 : 0;
    }
    if (count * 10 >= (to - from) * 6) coloured.push_back(at);
  }
  std::optional<DrawnLine> nearest;
  for (std::size_t i = 0; i < coloured.size();) {
    std::size_t j = i;
    while (j + 1 < coloured.size() && coloured[j + 1] == coloured[j] + 1) ++j;
    const DrawnLine run{(coloured[i] + coloured[j]) / 2.0, static_cast<int>(j - i + 1)};
    if (!nearest || std::abs(run.centre - expected) < std::abs(nearest->centre - expected)) {
      nearest = run;
    }
    i = j + 1;
  }
  return nearest;
}

// The share of the top right corner, inside the tag, in a tag's colour.
double tag_fraction(const cv::Mat& image, bool (*colour)(const cv::Vec3b&)) {
  const cv::Rect corner(image.cols - 30, 7, 18, 10);
  int count = 0;
  for (int y = corner.y; y < corner.y + corner.height; ++y) {
    for (int x = corner.x; x < corner.x + corner.width; ++x) {
      count += colour(image.at<cv::Vec3b>(y, x)) ? 1 : 0;
    }
  }
  return static_cast<double>(count) / corner.area();
}

// The box drawn in `image` is `box`: each edge a line at least 3 px wide
// within the tolerance of its place.
void expect_box_drawn(const cv::Mat& image, const cv::Rect& box, std::size_t frame) {
  const int right = box.x + box.width - 1;
  const int bottom = box.y + box.height - 1;
  // Clear of the corners, and of the label above the box.
  const struct {
    const char* name;
    bool vertical;
    int at, from, to;
  } edges[] = {{"left", true, box.x, box.y + 8, bottom - 8},
               {"right", true, right, box.y + 8, bottom - 8},
               {"top", false, box.y, box.x + 8, right - 8},
               {"bottom", false, bottom, box.x + 8, right - 8}};
  for (const auto& edge : edges) {
    const auto line = find_line(image, edge.vertical, edge.at, edge.from, edge.to);
    ASSERT_TRUE(line) << "frame " << frame << ": no " << edge.name << " edge near " << edge.at;
    EXPECT_NEAR(line->centre, edge.at, kTolerancePx) << "frame " << frame << ", " << edge.name;
    EXPECT_GE(line->width, 3) << "frame " << frame << ", " << edge.name;
  }
}

class VideoAnnotateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vss_video_test::write_video(video_, video_path_));
  }

  // The service's recording of `path` played through, and its scenes'
  // timestamps.
  std::vector<std::uint64_t> record(const std::string& path, const std::string& recording,
                                    std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--channel", "13", "--video", path, "--record", recording,
                                  "--wait-subscribers", "0", "--rate", "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    const vesk_test::Outcome run = vesk_test::run_to_end(
        vesk_test::program_command(VIDEO_SCENE_SIM_PATH, args), "",
        {{"VIDEO_SCENE_RUNTIME_DIR", runtime_.path()}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::uint64_t> timestamps;
    std::ifstream in(recording);
    for (std::string line; std::getline(in, line);) {
      const auto object = nlohmann::json::parse(line);
      if (object.contains("objects")) timestamps.push_back(object["timestamp"].get<std::uint64_t>());
    }
    return timestamps;
  }

  // The rectangle's box published for every scene but those in `skipped`,
  // scene k being frame k modulo the video's frames; with the lines a run
  // also has that are not drawn.
  // After scene `cleared_after`'s publication, the outputs switched off.
  void publish(const std::string& path, const std::vector<std::uint64_t>& timestamps,
               const std::set<std::size_t>& skipped,
               std::optional<std::size_t> cleared_after = std::nullopt) const {
    std::ofstream out(path);
    out << R"({"block":"vesk","port":"object_bounding_boxes","count":1,"boxes":[[-0.5,-0.5,1,1]]})"
        << "\n";
    for (std::size_t k = 0; k < timestamps.size(); ++k) {
      if (skipped.count(k) != 0) continue;
      const cv::Rect box = expected_box(k);
      const double w = video_.size.width;
      const double h = video_.size.height;
      const nlohmann::json frame_box = {2 * box.x / w - 1, 2 * box.y / h - 1, 2 * box.width / w,
                                        2 * box.height / h};
      const std::string stamp = std::to_string(timestamps[k]);
      out << R"({"block":"vesk","port":"object_pixel_velocities","timestamp":)" << stamp
          << R"(,"values":[230.5]})" << "\n";
      out << R"({"block":"vesk","port":"object_bounding_boxes","timestamp":)" << stamp
          << R"(,"count":1,"boxes":[)" << frame_box.dump() << "]}\n";
      out << R"({"block":"limit","port":"exposure_limit","timestamp":)" << stamp
          << R"(,"fastest_px_s":230.5,"exposure_us":8676})" << "\n";
      out << R"({"block":"crowd","port":"crowd_count","datatype":"/prefix/acme.u/crowd_count"})"
          << "\n";
      if (cleared_after == k) {
        out << R"({"block":"vesk","port":"object_pixel_velocities","cleared":true,"timestamp":)"
            << stamp << R"(,"values":[]})" << "\n";
        out << R"({"block":"vesk","port":"object_bounding_boxes","cleared":true,"timestamp":)"
            << stamp << R"(,"count":0,"boxes":[]})" << "\n";
      }
    }
  }

  cv::Rect expected_box(std::size_t scene) const {
    const int frame = static_cast<int>(scene % static_cast<std::size_t>(video_.frames));
    return *vss_video_test::box_at(video_.rects.front(), frame);
  }

  vesk_test::Outcome annotate(const std::string& recording, const std::string& publications,
                              std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"--video", video_path_, "--recording", recording,
                                  "--publications", publications, "--output", output_};
    args.insert(args.end(), extra.begin(), extra.end());
    return vesk_test::run_to_end(vesk_test::program_command(VIDEO_ANNOTATE_PATH, args));
  }

  // Every frame of the annotated video shows the box published for its
  // scene, or, when none was, the last one published and the held tag; after
  // the outputs went off, no box and the off tag.
  void expect_annotated(std::size_t scenes, const std::set<std::size_t>& skipped,
                        std::optional<std::size_t> cleared_after = std::nullopt) const {
    cv::VideoCapture capture(output_, cv::CAP_FFMPEG);
    ASSERT_TRUE(capture.isOpened());
    EXPECT_NEAR(capture.get(cv::CAP_PROP_FPS), video_.fps, 0.01);
    cv::Mat image;
    std::size_t frame = 0;
    std::optional<std::size_t> last_published;
    bool off = false;
    for (; capture.read(image); ++frame) {
      ASSERT_EQ(image.size(), video_.size);
      ASSERT_LT(frame, scenes);
      const bool fresh = skipped.count(frame) == 0;
      if (fresh) {
        last_published = frame;
        off = false;
      }
      if (last_published && !off) {
        expect_box_drawn(image, expected_box(*last_published), frame);
      } else {
        const cv::Rect box = expected_box(last_published.value_or(frame));
        EXPECT_FALSE(find_line(image, true, box.x, box.y + 8, box.y + box.height - 8))
            << "frame " << frame << " shows a box while none is published";
      }
      const bool held = !fresh && !off;
      EXPECT_EQ(tag_fraction(image, held_colour) > 0.4, held) << "frame " << frame << " held";
      EXPECT_LT(tag_fraction(image, held ? off_colour : held_colour), 0.05) << "frame " << frame;
      EXPECT_EQ(tag_fraction(image, off_colour) > 0.4, off && !fresh) << "frame " << frame << " off";
      if (cleared_after == frame) off = true;
    }
    EXPECT_EQ(frame, scenes);
  }

  // Nothing but the output, when it was written.
  std::vector<std::string> output_files() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(out_.path().c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  vesk_test::TempDir runtime_;
  vesk_test::TempDir files_;
  vesk_test::TempDir out_;
  SyntheticVideo video_ = moving_rectangle();
  std::string video_path_ = files_.file("moving.mkv");
  std::string recording_ = files_.file("scenes.jsonl");
  std::string publications_ = files_.file("publications.jsonl");
  std::string output_ = out_.file("annotated.avi");
};

TEST_F(VideoAnnotateTest, EveryFrameShowsItsPublishedBoxOrTheHeldOne) {
  const auto timestamps = record(video_path_, recording_);
  ASSERT_EQ(timestamps.size(), static_cast<std::size_t>(video_.frames));
  // The first scene too: before any publication a frame is held. After
  // scene 16 the outputs go off, and 19 brings a box again.
  const std::set<std::size_t> skipped{0, 4, 5, 11, 12, 13, 17, 18};
  publish(publications_, timestamps, skipped, 16);
  const vesk_test::Outcome run = annotate(recording_, publications_);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("16 with boxes of their own from block vesk, 6 held, 2 off"),
            std::string::npos)
      << run.err;
  expect_annotated(timestamps.size(), skipped, 16);
  EXPECT_EQ(output_files(), std::vector<std::string>{"annotated.avi"});
  // The mode of any new file of the user's, not the temporary file's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat written {};
  ASSERT_EQ(::stat(output_.c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 0777, 0666 & ~mask);
}

TEST_F(VideoAnnotateTest, ALoopedRecordingMapsModuloTheFramesOnlyWithLoop) {
  const auto timestamps = record(video_path_, recording_, {"--loop", "--count", "40"});
  ASSERT_EQ(timestamps.size(), 40u);
  const std::set<std::size_t> skipped{3, 23, 24, 30};
  publish(publications_, timestamps, skipped);
  const vesk_test::Outcome refused = annotate(recording_, publications_);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("ends after 24 frames"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--loop"), std::string::npos) << refused.err;
  EXPECT_TRUE(output_files().empty());

  const vesk_test::Outcome run = annotate(recording_, publications_, {"--loop"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  expect_annotated(timestamps.size(), skipped);
}

// Each refused with exit 2 and a line naming the problem, and nothing left
// in the output's folder.
TEST_F(VideoAnnotateTest, InputOfAnotherRunIsRefused) {
  SyntheticVideo slower = video_;
  slower.fps = 10;
  SyntheticVideo longer = video_;
  longer.frames = 30;
  // The same frame rate and length, the rectangle elsewhere: the frame
  // times agree, the scenes do not.
  SyntheticVideo elsewhere = video_;
  elsewhere.rects.front().start = {200, 30};
  elsewhere.rects.front().step = {-7, 3};
  const struct {
    const char* name;
    std::optional<SyntheticVideo> other;  // the recording's video, or this one
    bool stray_timestamp;                 // a publication of no scene
    bool second_block;                    // boxes of another block as well
    const char* error;
  } cases[] = {
      {"a publication of no scene", std::nullopt, true, false, "is in no scene of the recording"},
      {"boxes of two blocks without --block", std::nullopt, false, true,
       "boxes of several blocks (vesk, other): choose one with --block"},
      {"a recording of a video of another frame rate", slower, false, false,
       "a recording of another video"},
      {"a recording of another video of the same frame times", elsewhere, false, false,
       "a recording of another video"},
      {"a video that ends early", longer, false, false, "ends after 24 frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string video = video_path_;
    if (c.other) {
      video = files_.file("other.mkv");
      ASSERT_TRUE(vss_video_test::write_video(*c.other, video));
    }
    auto timestamps = record(video, recording_);
    ASSERT_FALSE(timestamps.empty());
    if (c.stray_timestamp) timestamps[7] += 1;
    publish(publications_, timestamps, {});
    if (c.second_block) {
      std::ofstream(publications_, std::ios::app)
          << R"({"block":"other","port":"object_bounding_boxes","timestamp":)" << timestamps[3]
          << R"(,"count":0,"boxes":[]})" << "\n";
    }
    const vesk_test::Outcome run = annotate(recording_, publications_);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(output_files().empty());
  }
}

}  // namespace
