// What a block promises when its scene service comes back, checked from the
// subscriber library's call trace (VIDEO_SCENE_SUBSCRIBER_TRACE) against the
// moment the test read the service's "serving channel N at PATH" line; and
// one crash and restart of a service under a live block, which the crash
// test checks and the reconnection benchmark times.
//
//   CrashingService service(dir, channel, options);
//   const Restart restart = service.crash_and_restart();   // SIGKILL, start again
//   const auto seen = driver.wait_for_scene_stamped_from(restart.started_epoch_us, patience);
//   ... *seen - restart.started is the time to publish again
//   reconnection_faults(read_call_trace(path), {channel, 1, restart.serving_seen, until});
#ifndef VESK_STRESS_RECONNECTION_H
#define VESK_STRESS_RECONNECTION_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block_driver.h"
#include "call_trace.h"
#include "programs.h"

namespace vesk_stress {

// The trace's clock (CLOCK_MONOTONIC, in seconds) for a time of ours.
double trace_seconds(Clock::time_point at);

// From the moment the test had read a channel's serving line until `until`
// (the next crash, or the end of the run), with `blocks` blocks subscribing.
struct ServedSpan {
  int channel = 0;
  std::size_t blocks = 1;
  Clock::time_point serving_seen;
  Clock::time_point until;
};

// Every attempt on the span's channel that began (its `create` traced)
// after the service served must subscribe: only an attempt already under
// way at `serving_seen`, one at most per block, may still have failed.
// Returns what went against that, a line each; empty when nothing did.
std::vector<std::string> reconnection_faults(const std::vector<vesk_system::TracedCall>& trace,
                                             const ServedSpan& span);

// After an attempt that failed, the next one on the channel begins at least
// 0.9 s later (the block retries once a second). For a channel that one
// block uses: with more, their attempts interleave. Returns what went
// against that, a line each.
std::vector<std::string> retry_spacing_faults(const std::vector<vesk_system::TracedCall>& trace,
                                              int channel);

// When a restarted service came.
struct Restart {
  Clock::time_point killed;             // just before the old service was killed
  Clock::time_point started;            // just before the new service was started
  std::uint64_t started_epoch_us = 0;   // the same on the service's clock for timestamps
  Clock::time_point serving_seen;       // once its serving line had been read
};

// A service on one channel that the test kills with SIGKILL and starts again
// with the same options, in the same runtime directory.
class CrashingService {
 public:
  CrashingService(const vesk_system::TempDir& dir, int channel, std::vector<std::string> options);
  // The first service's serving line was read by then.
  Clock::time_point first_serving_seen() const { return first_serving_seen_; }
  // Kills the service and starts a new one, which takes over the socket the
  // killed one left. Throws std::runtime_error when the service does not die
  // of the signal, leaves no socket or the new one does not serve.
  Restart crash_and_restart();
  vesk_system::SceneService& service() { return *service_; }

 private:
  const vesk_system::TempDir& dir_;
  const int channel_;
  const std::vector<std::string> options_;
  std::unique_ptr<vesk_system::SceneService> service_;
  Clock::time_point first_serving_seen_;
};

}  // namespace vesk_stress

#endif  // VESK_STRESS_RECONNECTION_H
