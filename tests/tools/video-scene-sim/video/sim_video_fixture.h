// video-scene-sim --video as a program, run by the tests on videos they
// make, with the subscriber library as its client.
#ifndef VSS_VIDEO_TEST_SIM_VIDEO_FIXTURE_H
#define VSS_VIDEO_TEST_SIM_VIDEO_FIXTURE_H

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/callback_recorder.h"
#include "support/subscriber_handle.h"
#include "synthetic_video.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"
#include "video_scene_subscriber.h"

namespace vss_video_test {

inline constexpr int kChannel = 11;

using vss_test::Handle;

// What a scene message holds, read through the scene library.
struct Received {
  std::uint64_t timestamp = 0;
  std::int32_t frac = 0;
  std::vector<std::array<std::int16_t, 4>> boxes;
};

Received read_scene(const std::vector<std::uint8_t>& message);

// 40 frames at 25 a second: the background, then one rectangle moving from
// the 31st frame on.
SyntheticVideo short_video(int width = 20);

class SimVideoTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override;

  // The program with --channel and `args`.
  std::vector<std::string> command(std::vector<std::string> args) const;
  vesk_test::Environment environment() const { return {{"VIDEO_SCENE_RUNTIME_DIR", dir_.path()}}; }
  // Started, and its serving line seen.
  std::unique_ptr<vesk_test::ChildProcess> start(const std::vector<std::string>& args);
  Handle subscribe(vss_test::CallbackRecorder& recorder);
  // Every scene of a run to its end.
  std::vector<Received> receive_all(const std::vector<std::string>& args,
                                    Clock::duration* took = nullptr, std::string* errors = nullptr);
  // Whether the channel's socket is there.
  bool socket_exists() const;

  vesk_test::TempDir dir_;
  vesk_test::TempDir files_;
  SyntheticVideo video_ = short_video();
  std::string video_path_ = files_.file("short.mkv");
};

}  // namespace vss_video_test

#endif  // VSS_VIDEO_TEST_SIM_VIDEO_FIXTURE_H
