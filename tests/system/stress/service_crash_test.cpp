// The scene service killed with SIGKILL and started again while it streams:
// each new service takes over the socket the killed one left; the block's
// first attempt after it serves again subscribes, its failed attempts are a
// second apart, it publishes again each time, and the process does not grow.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block_driver.h"
#include "plugin_host.h"
#include "process_census.h"
#include "programs.h"
#include "reconnection.h"
#include "stress_settings.h"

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
// Ends a hang; nothing slower than that is judged by time.
constexpr std::chrono::seconds kWatchdog{60};

std::vector<std::string> streaming_options() {
  return {"--objects", std::to_string(kObjects), "--rate", "200", "--wait-subscribers", "0"};
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(ServiceCrash, EachRestartTakesOverTheSocketAndTheBlockPublishesAgain) {
  const int restarts = static_cast<int>(number_from_environment(
      "VESK_CRASH_RESTARTS", number_from_environment("VESK_CRASH_DEFAULT_RESTARTS", 5)));
  const int warm_up = std::min(5, restarts / 2);
  vesk_system::TempDir dir;
  // Both read by the subscriber library, the trace once at its first call;
  // set before any thread of the plug-in's exists.
  ASSERT_EQ(::setenv("VIDEO_SCENE_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  ASSERT_EQ(::setenv("VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace").c_str(), 1), 0);
  PluginHost host(vesk_system::plugin_path());

  CrashingService service(dir, kChannel, streaming_options());
  DriverPlan plan;
  plan.block.channel = kChannel;
  plan.objects = kObjects;
  plan.longest_life = std::chrono::milliseconds(0);
  plan.text_every = std::chrono::milliseconds(0);
  BlockDriver driver(host, plan);
  ASSERT_TRUE(driver.wait_for_scene_stamped_from(0, kWatchdog))
      << "the block never published a whole scene" << driver.fault_report();

  std::vector<Restart> served;
  std::vector<Clock::duration> times;
  Census after_warm_up = take_census();
  for (int i = 0; i < restarts; ++i) {
    served.push_back(service.crash_and_restart());
    // Only to end a hang: when the block publishes again is what the trace
    // checks below judge, and the benchmark times.
    const auto seen = driver.wait_for_scene_stamped_from(served.back().started_epoch_us, kWatchdog);
    ASSERT_TRUE(seen) << "no whole scene published within a minute of restart " << i + 1
                      << driver.fault_report();
    times.push_back(*seen - served.back().started);
    if (i + 1 == warm_up) after_warm_up = take_census();
  }
  const Census last = take_census();
  const auto ended = Clock::now();

  std::vector<Clock::duration> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("[ restarts ] %d in this %s build: publishing again after %.3f s median, "
              "%.3f s at most (a figure, not a limit: bench/ keeps the goal)\n",
              restarts, build_kind().c_str(), seconds(sorted[sorted.size() / 2]),
              seconds(sorted.back()));
  std::printf("[ census   ] after %d restarts: %s\n", warm_up, describe(after_warm_up).c_str());
  std::printf("[ census   ] after %d restarts: %s\n", restarts, describe(last).c_str());

  const auto trace = vesk_system::read_call_trace(dir.file("trace"));
  // From each time the service served (the first start, then each restart)
  // to the next crash.
  for (std::size_t i = 0; i <= served.size(); ++i) {
    const ServedSpan span{kChannel, 1,
                          i == 0 ? service.first_serving_seen() : served[i - 1].serving_seen,
                          i < served.size() ? served[i].killed : ended};
    for (const std::string& fault : reconnection_faults(trace, span)) {
      ADD_FAILURE() << (i == 0 ? std::string("first start") : "restart " + std::to_string(i))
                    << ": " << fault;
    }
  }
  for (const std::string& fault : retry_spacing_faults(trace, kChannel)) ADD_FAILURE() << fault;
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
  EXPECT_EQ(service.service().stop(), 0);
  for (const auto& [text, count] : host.log_counts()) {
    std::printf("[ log      ] %zu x %s\n", count, text.c_str());
  }
}

}  // namespace
}  // namespace vesk_stress
