// A service that cannot keep its cadence falls behind it, never behind its
// subscribers: a new subscriber's handshake is answered within the bounded
// subscribe time whatever the load.
#include <signal.h>

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "vesk_test/eventually.h"

namespace vss_sim_test {
namespace {

struct LoadCase {
  const char* name;
  std::vector<std::string> args;  // after --channel 51 --wait-subscribers 0
  bool replay;                    // args end with --replay, to which the file is added
};

class LoadedServiceTest : public ServiceTest, public ::testing::WithParamInterface<LoadCase> {};

// The most objects at the highest rate: no machine makes these scenes as
// fast as they are asked for.
std::string heavy_scene_line() {
  std::string line = "{\"timestamp\":1,\"frac\":15,\"objects\":[";
  for (int i = 0; i < 10000; ++i) {
    if (i > 0) line += ',';
    line += "{\"velocity\":[1000,-1000],\"box\":[-3000,2000,500,600]}";
  }
  return line + "]}\n";
}

TEST_P(LoadedServiceTest, NewSubscribersAreAnsweredWhileItIsSaturated) {
  std::vector<std::string> args = {"--channel", "51", "--wait-subscribers", "0"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  if (GetParam().replay) args.push_back(write_file("heavy.jsonl", heavy_scene_line()));
  auto sim = start(args);
  ASSERT_TRUE(sim);
  CountingSubscriber first(51);
  ASSERT_EQ(first.subscribe(), 0);
  ASSERT_TRUE(vesk_test::eventually([&] { return first.messages() >= 3; }));
  CountingSubscriber second(51);
  EXPECT_EQ(second.subscribe(), 0);
  CountingSubscriber third(51);
  EXPECT_EQ(third.subscribe(), 0);
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LoadedServiceTest,
    ::testing::Values(LoadCase{"Generated", {"--objects", "10000", "--rate", "10000"}, false},
                      LoadCase{"MaxRate", {"--objects", "10000", "--max-rate"}, false},
                      LoadCase{"Replay", {"--loop", "--replay"}, true}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vss_sim_test
