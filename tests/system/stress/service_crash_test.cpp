// The scene service killed with SIGKILL and started again while it streams:
// each new service takes over the socket the killed one left, the block
// publishes again each time, and the process does not grow.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block_driver.h"
#include "plugin_host.h"
#include "process_census.h"
#include "stress_settings.h"
#include "video_scene_wire/channel_socket.h"
#include "programs.h"

namespace vesk_stress {
namespace {

constexpr int kChannel = 20;
constexpr std::size_t kObjects = 64;
// Growth allowed between the census after the warm-up and the last one: a
// reader thread of the lost subscription may still be on its way out.
constexpr std::size_t kDescriptorSlack = 2;
constexpr std::size_t kThreadSlack = 2;
constexpr std::size_t kHeapSlackBytes = 1 << 20;
constexpr std::size_t kResidentSlackKib = 8 * 1024;

std::vector<std::string> streaming_options() {
  return {"--objects", std::to_string(kObjects), "--rate", "200", "--wait-subscribers", "0"};
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(ServiceCrash, EachRestartTakesOverTheSocketAndTheBlockPublishesAgain) {
  const int restarts = static_cast<int>(number_from_environment(
      "VESK_CRASH_RESTARTS", number_from_environment("VESK_CRASH_DEFAULT_RESTARTS", 5)));
  const int warm_up = std::min(5, restarts / 2);
  vesk_system::TempDir dir;
  // Read by the subscriber library at each subscription; set before any
  // thread of the plug-in's exists.
  ASSERT_EQ(::setenv("VIDEO_SCENE_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  PluginHost host(vesk_system::plugin_path());

  auto service = std::make_unique<vesk_system::SceneService>(dir, kChannel, streaming_options());
  DriverPlan plan;
  plan.block.channel = kChannel;
  plan.objects = kObjects;
  plan.longest_life = std::chrono::milliseconds(0);
  plan.text_every = std::chrono::milliseconds(0);
  BlockDriver driver(host, plan);
  ASSERT_TRUE(driver.wait_for_scene_stamped_from(0, std::chrono::seconds(30)))
      << "the block never published a whole scene" << driver.fault_report();

  std::vector<Clock::duration> times;
  Census after_warm_up = take_census();
  for (int i = 0; i < restarts; ++i) {
    // A crash: the socket stays behind for the next service to take over.
    service->process().signal(SIGKILL);
    ASSERT_EQ(service->process().wait_exit(), -SIGKILL);
    service.reset();
    struct stat left {};
    ASSERT_EQ(::lstat(video_scene_wire::channel_socket_path(dir.path(), kChannel).c_str(), &left), 0)
        << "the killed service left no socket to take over";
    const std::uint64_t restart_epoch_us = epoch_microseconds();
    const auto restarted = Clock::now();
    service = std::make_unique<vesk_system::SceneService>(dir, kChannel, streaming_options());
    const auto seen = driver.wait_for_scene_stamped_from(restart_epoch_us, std::chrono::seconds(60));
    ASSERT_TRUE(seen) << "no whole scene published within a minute of restart " << i + 1
                      << driver.fault_report();
    times.push_back(*seen - restarted);
    if (i + 1 == warm_up) after_warm_up = take_census();
  }
  const Census last = take_census();

  ASSERT_FALSE(times.empty());
  std::vector<Clock::duration> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const auto limit = reconnect_limit();
  std::printf("[ restarts ] %d in this %s build: publishing again after %.3f s median, "
              "%.3f s at most (goal %.1f s, limit %.1f s)\n",
              restarts, build_kind().c_str(), seconds(sorted[sorted.size() / 2]),
              seconds(sorted.back()), seconds(kReconnectGoal), seconds(limit));
  std::printf("[ census   ] after %d restarts: %s\n", warm_up, describe(after_warm_up).c_str());
  std::printf("[ census   ] after %d restarts: %s\n", restarts, describe(last).c_str());
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_LE(times[i], limit) << "restart " << i + 1;
  }
  EXPECT_LE(last.descriptors, after_warm_up.descriptors + kDescriptorSlack);
  EXPECT_LE(last.threads, after_warm_up.threads + kThreadSlack);
  EXPECT_LE(last.heap_bytes, after_warm_up.heap_bytes + kHeapSlackBytes);
  if (build_kind() == "native") {
    // The sanitizers' allocators keep freed memory in quarantine, which
    // grows the resident set without any leak.
    EXPECT_LE(last.resident_kib, after_warm_up.resident_kib + kResidentSlackKib);
  }

  driver.stop();
  for (const std::string& fault : driver.faults()) ADD_FAILURE() << fault;
  EXPECT_EQ(service->stop(), 0);
  for (const auto& [text, count] : host.log_counts()) {
    std::printf("[ log      ] %zu x %s\n", count, text.c_str());
  }
}

}  // namespace
}  // namespace vesk_stress
