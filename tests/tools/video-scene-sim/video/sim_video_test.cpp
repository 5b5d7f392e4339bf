// video-scene-sim --video as a program: the scenes of a video's frames.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include "sim_video_fixture.h"

namespace vss_video_test {
namespace {

// The file's 40 frames, 40 ms apart in time stamps and at least about that
// in arrival, in 13 fraction bits; the rectangle from its third frame on.
TEST_F(SimVideoTest, EachFrameIsOneSceneAtTheFilesRate) {
  const auto now_us = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::system_clock::now().time_since_epoch()).count());
  Clock::duration took{};
  const auto scenes = receive_all({"--video", video_path_}, &took);
  ASSERT_EQ(scenes.size(), 40u);
  EXPECT_GE(scenes[0].timestamp, now_us);
  EXPECT_LT(scenes[0].timestamp, now_us + 60'000'000u);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    EXPECT_EQ(scenes[i].frac, 13) << i;
    EXPECT_EQ(scenes[i].timestamp - scenes[0].timestamp, 40'000u * i) << i;
    EXPECT_EQ(scenes[i].boxes.size(), i >= 32 ? 1u : 0u) << i;
  }
  // 39 intervals of 40 ms, with a margin for the clocks' grain.
  EXPECT_GE(took, std::chrono::milliseconds(1400));
}

// --rate paces the sending, not the video's time: 10 a second here.
TEST_F(SimVideoTest, RateSetsThePaceAndFracTheFractionBits) {
  Clock::duration took{};
  const auto scenes = receive_all({"--video", video_path_, "--rate", "10", "--count", "20",
                                   "--frac", "11"}, &took);
  ASSERT_EQ(scenes.size(), 20u);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    EXPECT_EQ(scenes[i].frac, 11);
    EXPECT_EQ(scenes[i].timestamp - scenes[0].timestamp, 40'000u * i) << i;
  }
  EXPECT_GE(took, std::chrono::milliseconds(1800));
}

TEST_F(SimVideoTest, LoopGoesOnWithTimestampsThatKeepIncreasing) {
  const auto scenes = receive_all({"--video", video_path_, "--loop", "--max-rate", "--count", "120"});
  ASSERT_EQ(scenes.size(), 120u);
  for (std::size_t i = 1; i < scenes.size(); ++i) {
    EXPECT_EQ(scenes[i].timestamp - scenes[i - 1].timestamp, 40'000u) << i;
  }
  // The rectangle again, as a new object, in the second and third passes.
  for (const std::size_t pass : {40u, 80u}) {
    EXPECT_EQ(scenes[pass + 31].boxes.size(), 0u) << pass;
    EXPECT_EQ(scenes[pass + 32].boxes.size(), 1u) << pass;
    EXPECT_EQ(scenes[pass + 39].boxes.size(), 1u) << pass;
  }
}

// With nobody subscribed nothing holds --max-rate back: the run goes through
// the whole video and its record has every frame's scene, at the frame's
// position, and nothing but pauses between them.
TEST_F(SimVideoTest, MaxRateWithoutSubscribersRecordsEveryFrameAndEnds) {
  const std::string record = files_.file("record.jsonl");
  const auto run = vesk_test::run_to_end(
      command({"--video", video_path_, "--max-rate", "--wait-subscribers", "0", "--record", record}),
      "", environment());
  ASSERT_FALSE(run.timed_out) << "still running after " << vesk_test::kPatience.count() << " ms";
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::ifstream in(record);
  const std::string scene_start = "{\"timestamp\":";
  std::vector<std::uint64_t> timestamps;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(scene_start, 0) == 0) {
      EXPECT_NE(line.find("\"frac\":13,"), std::string::npos) << line;
      timestamps.push_back(std::stoull(line.substr(scene_start.size())));
    } else {
      EXPECT_EQ(line.rfind("{\"sleep_ms\":", 0), 0u) << line;
    }
  }
  ASSERT_EQ(timestamps.size(), 40u);
  for (std::size_t i = 0; i < timestamps.size(); ++i) {
    EXPECT_EQ(timestamps[i] - timestamps[0], 40'000u * i) << i;
  }
}

TEST_F(SimVideoTest, FrameOutHoldsTheLastFrameSentAndNothingElseIsLeft) {
  const std::string png = files_.file("frame.png");
  const auto scenes = receive_all({"--video", video_path_, "--max-rate", "--count", "25",
                                   "--frame-out", png});
  ASSERT_EQ(scenes.size(), 25u);
  const cv::Mat written = cv::imread(png, cv::IMREAD_COLOR);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(cv::norm(written, frame_image(video_, 24), cv::NORM_INF), 0.0);
  EXPECT_EQ(vesk_test::run_to_end({"/bin/sh", "-c", "ls " + files_.path()}).out, "frame.png\nshort.mkv\n");
}

// A box wider than half the frame does not fit 16 bits with 15 fraction
// bits: each such width is counted, once, at the end.
TEST_F(SimVideoTest, ClampedValuesAreCountedInOneLineAtTheEnd) {
  video_ = short_video(/*width=*/100);
  ASSERT_TRUE(write_video(video_, video_path_));
  std::string errors;
  auto scenes = receive_all({"--video", video_path_, "--max-rate", "--frac", "15"}, nullptr, &errors);
  std::size_t clamped = 0;
  for (const auto& s : scenes) {
    for (const auto& box : s.boxes) clamped += box[2] == 32767;
  }
  ASSERT_GT(clamped, 0u);
  EXPECT_EQ(errors, "video-scene-sim: " + std::to_string(clamped) +
                        " values clamped to fit their integer type\n");
  scenes = receive_all({"--video", video_path_, "--max-rate"}, nullptr, &errors);
  EXPECT_EQ(errors, "");
}

TEST_F(SimVideoTest, ProbePrintsSizeAndRate) {
  const auto run = vesk_test::run_to_end(
      vesk_test::program_command(VIDEO_SCENE_SIM_PATH, {"--video", video_path_, "--probe"}));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "160 120 25\n");
}

// The module is looked for beside the program itself: a link to the program
// in another directory, with something else there under the module's name,
// does not make it load that.
TEST_F(SimVideoTest, ALinkToTheProgramLoadsTheModuleBesideTheProgram) {
  const std::string link = files_.file("video-scene-sim");
  ASSERT_EQ(::symlink(VIDEO_SCENE_SIM_PATH, link.c_str()), 0) << std::strerror(errno);
  {
    std::ofstream decoy(files_.file("video-scene-sim-video.so"));
    decoy << "not the module\n";
  }
  const auto run = vesk_test::run_to_end(
      vesk_test::program_command(link, {"--video", video_path_, "--probe"}));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "160 120 25\n");
}

struct Unreadable {
  const char* name;
  const char* content;  // nullptr: no such file
};

class SimUnreadableVideo : public SimVideoTest, public ::testing::WithParamInterface<Unreadable> {};

// Refused before anything is served: no serving line, no socket.
TEST_P(SimUnreadableVideo, ExitsTwoNamingTheFile) {
  const std::string path = files_.file(GetParam().name);
  if (GetParam().content != nullptr) {
    ASSERT_EQ(vesk_test::run_to_end({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh",
                                     GetParam().content, path}).exit_code, 0);
  }
  for (const bool probe : {false, true}) {
    std::vector<std::string> args{"--video", path};
    if (probe) args.push_back("--probe");
    const auto run = vesk_test::run_to_end(command(args), "",
                                           {{"VIDEO_SCENE_RUNTIME_DIR", dir_.path()}});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("video-scene-sim: cannot "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
  }
  EXPECT_FALSE(socket_exists());
}

INSTANTIATE_TEST_SUITE_P(Files, SimUnreadableVideo,
                         ::testing::Values(Unreadable{"missing", nullptr},
                                           Unreadable{"text", "no video in here\n"},
                                           Unreadable{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vss_video_test
