// A looping replay that reaches no subscriber waits instead of spinning, and
// a stop signal ends it on every path.
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "vesk_test/eventually.h"

namespace vss_sim_test {
namespace {

struct IdleCase {
  const char* name;
  const char* replay;
  int stop_signal;
};

class IdleLoopTest : public ServiceTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleLoopTest, WaitsWithoutSpinningAndEndsOnASignal) {
  const std::string file = write_file("replay.jsonl", GetParam().replay);
  auto sim = start({"--channel", "52", "--replay", file, "--loop", "--wait-subscribers", "0"});
  ASSERT_TRUE(sim);
  // A spinning loop takes a whole core, several seconds in this window;
  // waiting takes next to nothing, also under an emulator or a sanitizer.
  constexpr double kWindowSeconds = 3.0;
  const double before = cpu_seconds(sim->pid());
  std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
  const double used = cpu_seconds(sim->pid()) - before;
  EXPECT_LT(used, kWindowSeconds / 4) << "CPU seconds used while there was nothing to do";
  sim->signal(GetParam().stop_signal);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
}

INSTANTIATE_TEST_SUITE_P(
    Replays, IdleLoopTest,
    ::testing::Values(IdleCase{"OnlyDisconnect", "{\"disconnect\":true}\n", SIGTERM},
                      IdleCase{"DisconnectAndNoPause", "{\"disconnect\":true}\n{\"sleep_ms\":0}\n",
                               SIGINT},
                      IdleCase{"OnlyZeroPauses", "{\"sleep_ms\":0}\n{\"sleep_ms\":0}\n", SIGTERM},
                      IdleCase{"ScenesForNobody",
                               "{\"timestamp\":1,\"objects\":[]}\n{\"raw_hex\":\"00\"}\n", SIGINT}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, ASubscriberOfAnIdleLoopIsServedAtOnce) {
  const std::string file = write_file("replay.jsonl", "{\"raw_hex\":\"01\"}\n{\"disconnect\":true}\n");
  auto sim = start({"--channel", "52", "--replay", file, "--loop", "--wait-subscribers", "0"});
  ASSERT_TRUE(sim);
  // Every pass closes it after one message. One that joins while a pass
  // runs is served from the next line on, which may be the disconnect
  // itself; like any subscriber it then subscribes again, and the pass that
  // its arrival starts brings it the message.
  std::unique_ptr<CountingSubscriber> subscriber;
  EXPECT_TRUE(vesk_test::eventually([&] {
    if (subscriber && subscriber->messages() >= 1) return true;
    if (!subscriber || subscriber->disconnects() > 0) {
      subscriber = std::make_unique<CountingSubscriber>(52);
      EXPECT_EQ(subscriber->subscribe(), 0);
    }
    return false;
  }));
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(), 0);
}

}  // namespace
}  // namespace vss_sim_test
