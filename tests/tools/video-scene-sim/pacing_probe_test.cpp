// video-scene-pacing, the measure of how evenly scenes arrive that the
// benchmark calls: its line, and a channel that ends before the count.
#include <signal.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_provider.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace {

constexpr int kChannel = 13;

class PacingProbe : public ::testing::Test {
 protected:
  void SetUp() override { vss_test::use_runtime_dir(dir_.path()); }

  std::unique_ptr<vesk_test::ChildProcess> serve(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--channel", std::to_string(kChannel)};
    all.insert(all.end(), args.begin(), args.end());
    auto sim = std::make_unique<vesk_test::ChildProcess>(
        vesk_test::program_command(VIDEO_SCENE_SIM_PATH, all), environment());
    EXPECT_TRUE(sim->wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving channel")));
    return sim;
  }

  vesk_test::Outcome probe(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"--channel", std::to_string(kChannel)};
    all.insert(all.end(), args.begin(), args.end());
    return vesk_test::run_to_end(vesk_test::program_command(VIDEO_SCENE_PACING_PATH, all), "",
                                 environment());
  }

  vesk_test::Environment environment() const { return {{"VIDEO_SCENE_RUNTIME_DIR", dir_.path()}}; }

  vesk_test::TempDir dir_;
};

TEST_F(PacingProbe, MeasuresTheCountAskedForAfterTheWarmUp) {
  auto sim = serve({"--rate", "500"});
  const auto run = probe({"--count", "100", "--warmup", "10"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("arrivals 100 rate [0-9.]+/s interval_us median [0-9.]+ p1 [0-9.]+ p99 "
                          "[0-9.]+ max [0-9.]+ together [0-9]+ \\([0-9.]+ %\\) within 50 us\n")))
      << run.out;
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(), 0);
}

TEST_F(PacingProbe, AChannelThatEndsFirstIsAnError) {
  auto sim = serve({"--rate", "500", "--count", "50"});
  const auto run = probe({"--count", "100", "--warmup", "0"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("the channel ended after "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" of 100 arrivals"), std::string::npos) << run.err;
  EXPECT_EQ(sim->wait_exit(), 0);
}

TEST_F(PacingProbe, NoServiceIsAnError) {
  const auto run = probe({});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("cannot subscribe to channel 13"), std::string::npos) << run.err;
}

}  // namespace
