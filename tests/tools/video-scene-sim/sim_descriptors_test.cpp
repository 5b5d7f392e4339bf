// Out of file descriptors the service says so once and waits for some to be
// free, instead of finding its listening socket readable again at once.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "vesk_test/eventually.h"

namespace vss_sim_test {
namespace {

// Well above what the program (and an emulator under it) opens for itself,
// well below the connections the test opens.
constexpr int kDescriptorLimit = 64;
constexpr int kConnections = 150;

TEST_F(ServiceTest, OutOfDescriptorsItSaysSoWaitsAndServesAgainOnceSomeAreFree) {
  // The limit is set in the child, by the shell that then becomes it.
  std::vector<std::string> command = {"/bin/sh", "-c",
                                      "ulimit -n " + std::to_string(kDescriptorLimit) +
                                          " && exec \"$@\"",
                                      "sh"};
  const auto sim_command =
      vesk_test::program_command(VIDEO_SCENE_SIM_PATH, {"--channel", "53", "--wait-subscribers", "0"});
  command.insert(command.end(), sim_command.begin(), sim_command.end());
  vesk_test::ChildProcess sim(command, {{"VIDEO_SCENE_RUNTIME_DIR", dir_.path()}});
  ASSERT_TRUE(sim.wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving channel 53")));

  // Connections that never greet hold one descriptor each in the service
  // until they are closed (or after 5 s without a hello).
  std::vector<platform_common::UniqueFd> hogs;
  for (int i = 0; i < kConnections; ++i) {
    auto fd = connect_to(socket_path(53));
    if (fd.valid()) hogs.push_back(std::move(fd));
  }
  ASSERT_GT(hogs.size(), static_cast<std::size_t>(kDescriptorLimit));
  const auto line = sim.wait_for_line(vesk_test::Stream::err,
                                      vesk_test::contains("out of file descriptors"));
  ASSERT_TRUE(line) << sim.text(vesk_test::Stream::err);

  constexpr double kWindowSeconds = 2.0;
  const double before = cpu_seconds(sim.pid());
  std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
  EXPECT_LT(cpu_seconds(sim.pid()) - before, kWindowSeconds / 4)
      << "CPU seconds used while out of descriptors";
  EXPECT_EQ(sim.line_count(vesk_test::Stream::err), *line + 1)
      << "one line while it lasts: " << sim.text(vesk_test::Stream::err);

  hogs.clear();
  CountingSubscriber subscriber(53);
  EXPECT_TRUE(vesk_test::eventually([&] { return subscriber.subscribe() == 0; }));
  EXPECT_TRUE(vesk_test::eventually([&] { return subscriber.messages() >= 1; }));
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait_exit(), 0) << sim.text(vesk_test::Stream::err);
}

}  // namespace
}  // namespace vss_sim_test
