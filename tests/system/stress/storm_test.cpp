// Eight blocks on four channels in one process, each with a framework loop
// of its own, against services sending 64-object scenes as fast as they are
// taken and dropping subscriptions at random, with blocks destroyed and made
// again all the time. Afterwards every block reconnects, each attempt begun
// once the services serve again subscribing, and the process holds what it
// held before. The storm lasts until every driver has made a block again
// and seen a scene.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "block_driver.h"
#include "plugin_host.h"
#include "process_census.h"
#include "programs.h"
#include "reconnection.h"
#include "stress_settings.h"
#include "video_scene_subscriber.h"

namespace vesk_stress {
namespace {

constexpr int kFirstChannel = 10;
constexpr int kChannels = 4;
constexpr int kBlocksPerChannel = 2;
constexpr std::size_t kObjects = 64;
// Ends a hang; nothing slower than that is judged by time.
constexpr std::chrono::seconds kWatchdog{60};

std::vector<std::string> storm_options(int channel) {
  return {"--objects", std::to_string(kObjects), "--max-rate", "--drop-every-ms", "10",
          "--wait-subscribers", "0", "--seed", std::to_string(channel)};
}

// After the storm the services send at an ordinary pace, so that what is
// measured is the reconnection, not a machine saturated by the senders.
std::vector<std::string> calm_options() {
  return {"--objects", std::to_string(kObjects), "--rate", "100", "--wait-subscribers", "0"};
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

TEST(Storm, BlocksSurviveDropsAndChurnThenReconnectAndLeaveNothingBehind) {
  const double storm_seconds = number_from_environment(
      "VESK_STRESS_SECONDS", number_from_environment("VESK_STRESS_DEFAULT_SECONDS", 5));
  vesk_system::TempDir dir;
  // Both read by the subscriber library, the trace once at its first call;
  // set before any thread of the plug-in's exists.
  ASSERT_EQ(::setenv("VIDEO_SCENE_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  ASSERT_EQ(::setenv("VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace").c_str(), 1), 0);
  PluginHost host(vesk_system::plugin_path());
  // The library opens its trace at its first call and keeps it open; that
  // call is made before the count begins, on a channel no block uses.
  video_scene_subscriber_delete(video_scene_subscriber_create(
      kFirstChannel - 1, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, nullptr));
  // ThreadSanitizer's runtime starts a thread of its own at the first thread
  // creation, and keeps it; it is made before the count begins.
  std::thread([] {}).join();
  const Census before = take_census();
  std::printf("[ census   ] before: %s\n", describe(before).c_str());

  {
    std::vector<std::unique_ptr<vesk_system::SceneService>> services;
    for (int c = 0; c < kChannels; ++c) {
      services.push_back(std::make_unique<vesk_system::SceneService>(
          dir, kFirstChannel + c, storm_options(kFirstChannel + c)));
    }
    std::vector<std::unique_ptr<BlockDriver>> drivers;
    for (int i = 0; i < kChannels * kBlocksPerChannel; ++i) {
      DriverPlan plan;
      plan.block.channel = kFirstChannel + i % kChannels;
      plan.objects = kObjects;
      plan.seed = static_cast<std::uint64_t>(i) + 1;
      drivers.push_back(std::make_unique<BlockDriver>(host, plan));
    }

    const auto storm_began = Clock::now();
    const auto storm_ends = storm_began + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(storm_seconds));
    // The storm lasts its time, and then until every driver has made a
    // block again and seen a scene: how much of either a driver gets done
    // in a given time depends on the scheduling.
    const auto churned = [&] {
      return std::all_of(drivers.begin(), drivers.end(), [](const auto& driver) {
        const DriverCounts counts = driver->counts();
        return counts.blocks_made > 1 && counts.scene_publications > 0;
      });
    };
    while (Clock::now() < storm_ends || !churned()) {
      ASSERT_LT(Clock::now(), storm_ends + kWatchdog)
          << "a driver made no block again or saw no scene in the storm";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (auto& service : services) {
        ASSERT_FALSE(service->process().wait_exit(std::chrono::milliseconds(0)))
            << "a service ended in the storm";
      }
    }

    // The blocks alive now stay; those being remade are given time to be.
    for (auto& driver : drivers) driver->keep_block();
    for (auto& driver : drivers) {
      ASSERT_TRUE(driver->wait_until_block_kept(kWatchdog));
    }
    // The storm ends with its services; they come back without drops.
    const auto storm_end = Clock::now();
    const std::uint64_t storm_end_epoch_us = epoch_microseconds();
    for (auto& service : services) {
      EXPECT_EQ(service->stop(), 0);
    }
    services.clear();
    std::vector<Clock::time_point> serving_seen;
    for (int c = 0; c < kChannels; ++c) {
      services.push_back(
          std::make_unique<vesk_system::SceneService>(dir, kFirstChannel + c, calm_options()));
      serving_seen.push_back(Clock::now());
    }

    Clock::duration slowest{};
    for (std::size_t i = 0; i < drivers.size(); ++i) {
      // Only to end a hang: the trace checks below judge the reconnection.
      const auto seen = drivers[i]->wait_for_scene_stamped_from(storm_end_epoch_us, kWatchdog);
      ASSERT_TRUE(seen) << "block " << i << " published no whole scene within a minute of the storm"
                        << drivers[i]->fault_report();
      slowest = std::max(slowest, *seen - storm_end);
    }
    const auto calm_end = Clock::now();
    std::printf("[ reconnect] slowest block published again %.3f s after the storm in this %s "
                "build (a figure, not a limit: bench/ keeps the goal)\n",
                seconds_between(storm_end, storm_end + slowest), build_kind().c_str());
    const auto trace = vesk_system::read_call_trace(dir.file("trace"));
    for (int c = 0; c < kChannels; ++c) {
      const ServedSpan span{kFirstChannel + c, kBlocksPerChannel, serving_seen[c], calm_end};
      for (const std::string& fault : reconnection_faults(trace, span)) ADD_FAILURE() << fault;
    }

    DriverCounts total;
    for (auto& driver : drivers) {
      driver->stop();
      const DriverCounts counts = driver->counts();
      for (const std::string& fault : driver->faults()) ADD_FAILURE() << fault;
      total.blocks_made += counts.blocks_made;
      total.processing_calls += counts.processing_calls;
      total.scene_publications += counts.scene_publications;
      total.texts += counts.texts;
      total.faults += counts.faults;
      total.longest_destruction = std::max(total.longest_destruction, counts.longest_destruction);
    }
    std::printf("[ storm    ] %.1f s: %llu blocks made, %llu processing calls, %llu scenes "
                "published, %llu texts, %llu faults; longest destruction %.3f s\n",
                storm_seconds, static_cast<unsigned long long>(total.blocks_made),
                static_cast<unsigned long long>(total.processing_calls),
                static_cast<unsigned long long>(total.scene_publications),
                static_cast<unsigned long long>(total.texts),
                static_cast<unsigned long long>(total.faults),
                std::chrono::duration<double>(total.longest_destruction).count());
    EXPECT_EQ(total.faults, 0u);
    drivers.clear();
    for (auto& service : services) {
      EXPECT_EQ(service->stop(), 0);
    }
  }

  // Threads of the subscriber library and of the connection tasks end on
  // their own time; they are given plenty of it.
  const Census after = wait_for_census_at_most(before, kWatchdog);
  std::printf("[ census   ] after: %s\n", describe(after).c_str());
  // At most where they started: the count taken before may include a thread
  // of its own that was still ending then (the emulator's, a reader of a
  // child that had just gone), never one the blocks left behind.
  EXPECT_LE(after.descriptors, before.descriptors);
  EXPECT_LE(after.threads, before.threads);
  for (const auto& [text, count] : host.log_counts()) {
    std::printf("[ log      ] %zu x %s\n", count, text.c_str());
  }
}

}  // namespace
}  // namespace vesk_stress
