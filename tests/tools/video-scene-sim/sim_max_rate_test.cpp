// --max-rate is held back by subscribers alone: with none there to take the
// messages, generated scenes go out (and into the record) as fast as they are
// made, whether none ever came or the last one left.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "service_fixture.h"

namespace vss_sim_test {
namespace {

constexpr int kChannel = 55;

TEST_F(ServiceTest, MaxRateWithoutSubscribersRecordsEveryScene) {
  const std::string record = dir_.file("record.jsonl");
  const vesk_test::Outcome run = vesk_test::run_to_end(
      vesk_test::program_command(VIDEO_SCENE_SIM_PATH,
                                 {"--channel", std::to_string(kChannel), "--max-rate",
                                  "--wait-subscribers", "0", "--count", "500", "--record", record}),
      "", {{"VIDEO_SCENE_RUNTIME_DIR", dir_.path()}});
  ASSERT_FALSE(run.timed_out) << "still running after " << vesk_test::kPatience.count() << " ms";
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::ifstream in(record);
  int scenes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("{\"timestamp\":", 0) == 0) {
      ++scenes;
    } else {
      EXPECT_EQ(line.rfind("{\"sleep_ms\":", 0), 0u) << line;
    }
  }
  EXPECT_EQ(scenes, 500);
}

// Scenes of 10,000 objects, each about as large as a socket's buffer: while a
// subscriber that reads nothing is connected the run cannot pass its first
// few scenes, far from the count. Once it has gone, nothing holds the run
// back and it ends.
TEST_F(ServiceTest, MaxRateGoesOnAfterTheLastSubscriberLeft) {
  auto sim = start({"--channel", std::to_string(kChannel), "--max-rate", "--objects", "10000",
                    "--count", "40"});
  ASSERT_TRUE(sim);
  {
    auto stalled = connect_to(socket_path(kChannel));
    ASSERT_TRUE(stalled.valid());
    ASSERT_EQ(exchange_hello(stalled.get(), kChannel, 3), 0);
  }
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
}

}  // namespace
}  // namespace vss_sim_test
