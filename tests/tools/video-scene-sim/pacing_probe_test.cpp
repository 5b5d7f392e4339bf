// video-scene-pacing, the measure of how evenly scenes arrive that the
// benchmark calls: its line, and a channel that ends before the count.
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_provider.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace {

// The text expected by NoServiceIsAnError spells this number out, so the two must change together.
constexpr int kChannel = 13;

// The service and the probe are separate processes that meet through the temporary directory,
// which both receive in their environment. A fresh directory for each test keeps a service from an
// earlier one out of reach.
class PacingProbe : public ::testing::Test {
 protected:
  void SetUp() override { vss_test::use_runtime_dir(dir_.path()); }

  std::unique_ptr<vesk_test::ChildProcess> serve(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--channel", std::to_string(kChannel)};
    all.insert(all.end(), args.begin(), args.end());
    auto sim = std::make_unique<vesk_test::ChildProcess>(
        vesk_test::program_command(VIDEO_SCENE_SIM_PATH, all), environment());
    // Waiting for this line keeps the probe from starting before there is a channel to join. A
    // timeout is recorded as a failure, but the process is still returned.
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
  std::size_t arrivals = 0, together = 0;
  double rate = 0, median = 0, p1 = 0, p99 = 0, max = 0, percent = 0, within = 0;
  char end = 0;
  // Ten conversions are expected: nine numbers and the character after "us", which must be the
  // line's end. A changed word in the output stops the scan early and lowers the count.
  ASSERT_EQ(std::sscanf(run.out.c_str(),
                        "arrivals %zu rate %lf/s interval_us median %lf p1 %lf p99 %lf max %lf "
                        "together %zu (%lf %%) within %lf us%c",
                        &arrivals, &rate, &median, &p1, &p99, &max, &together, &percent, &within, &end),
            10)
      << run.out;
  EXPECT_EQ(arrivals, 100u);
  EXPECT_EQ(end, '\n');
  EXPECT_LE(p1, median);
  EXPECT_LE(median, p99);
  EXPECT_LE(p99, max);
  // 100 arrivals have only 99 intervals between them, so 99 is both the upper limit and the base
  // of the percentage.
  EXPECT_LE(together, 99u);
  EXPECT_NEAR(percent, 100.0 * static_cast<double>(together) / 99, 0.01);
  EXPECT_EQ(within, 50);
  // Without --count the service has no end of its own here, and a SIGTERM must lead to a normal
  // exit.
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(), 0);
}

TEST_F(PacingProbe, AChannelThatEndsFirstIsAnError) {
  // The service stops after 50 scenes, so a probe asking for 100 can never finish its count.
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
