// One block's framework, on a thread of its own: it makes the block with the
// plug-in's factory, latches its triggers as the framework does, hands it
// exposure texts, calls the processing hook and checks every publication
// whole, then destroys the block and makes it again, until told to keep it.
#ifndef VESK_STRESS_BLOCK_DRIVER_H
#define VESK_STRESS_BLOCK_DRIVER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin_host.h"

namespace vesk_stress {

using Clock = std::chrono::steady_clock;

struct DriverPlan {
  BlockSettings block;
  // Objects in every scene the service sends.
  std::size_t objects = 64;
  // Each block lives for a random time in this range; a longest life of 0
  // keeps the first block for good.
  std::chrono::milliseconds shortest_life{20};
  std::chrono::milliseconds longest_life{400};
  // About this often an exposure text arrives; 0 for none.
  std::chrono::milliseconds text_every{15};
  std::uint64_t seed = 1;
};

struct DriverCounts {
  std::uint64_t blocks_made = 0;
  std::uint64_t processing_calls = 0;
  std::uint64_t scene_publications = 0;
  std::uint64_t texts = 0;
  std::uint64_t faults = 0;
  Clock::duration longest_destruction{};
};

class BlockDriver {
 public:
  BlockDriver(const PluginHost& host, DriverPlan plan);
  ~BlockDriver();
  BlockDriver(const BlockDriver&) = delete;
  BlockDriver& operator=(const BlockDriver&) = delete;

  // The block alive now, or the next one made, stays; its outputs are
  // switched on and no more texts come.
  void keep_block();
  // True once the block kept has been made and switched on.
  bool wait_until_block_kept(std::chrono::seconds patience);

  // Waits until a publication carries a scene the service stamped at or
  // after `epoch_us` (microseconds since the Unix epoch) and returns when
  // it was made; nothing when none came within `patience`.
  std::optional<Clock::time_point> wait_for_scene_stamped_from(std::uint64_t epoch_us,
                                                               std::chrono::seconds patience);

  // Destroys the block on the driver's thread and ends it.
  void stop();

  DriverCounts counts() const;
  // The first faults seen, each with what was published.
  std::vector<std::string> faults() const;
  // The same as one text, a line each.
  std::string fault_report() const;

 private:
  void run() noexcept;
  void drive(Pelorin::Block& block, Clock::time_point end_of_life);
  void fault(const std::string& what);
  void published_scene(std::uint64_t timestamp);

  const PluginHost& host_;
  const DriverPlan plan_;
  // Tells the driver's thread to destroy its block and end; set by the
  // test's thread, read between calls.
  std::atomic<bool> stop_{false};
  // Tells the driver's thread to keep its block from now on; set by the
  // test's thread, read between calls.
  std::atomic<bool> keep_{false};

  // Guards everything below, shared by the driver's and the test's thread.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  DriverCounts counts_;
  std::vector<std::string> faults_;
  std::optional<std::uint64_t> watched_epoch_us_;
  std::optional<Clock::time_point> watched_seen_at_;
  bool block_kept_ = false;

  std::thread thread_;  // last: it starts once everything above exists
};

// Microseconds since the Unix epoch, the service's clock for timestamps.
std::uint64_t epoch_microseconds();

}  // namespace vesk_stress

#endif  // VESK_STRESS_BLOCK_DRIVER_H
