// Process-wide fault injection, set up once from VIDEO_SCENE_SUBSCRIBER_FAULTS.
#ifndef VIDEO_SCENE_SUBSCRIBER_FAULT_INJECTOR_H
#define VIDEO_SCENE_SUBSCRIBER_FAULT_INJECTOR_H

#include <array>
#include <atomic>
#include <cstdint>

#include "fault_rules.h"
#include "subscriber_call.h"

namespace scene_subscriber {

class FaultInjector {
 public:
  explicit FaultInjector(const FaultRules& parsed);

  // The status this call must return instead of doing its work, or 0. Counted
  // calls are shared by every handle and every thread.
  int take(Call call);

  // The one injector of the process; malformed entries are reported on
  // standard error when it is first used.
  static FaultInjector& instance();

 private:
  struct Slot {
    bool active = false;
    bool counted = false;
    int status = 0;
    // Failures still to inject for a counted rule; decremented by whichever
    // thread makes the call, so it is the only shared mutable state here.
    std::atomic<std::uint64_t> remaining{0};
  };
  std::array<Slot, kCallCount> slots_;
};

}  // namespace scene_subscriber

#endif  // VIDEO_SCENE_SUBSCRIBER_FAULT_INJECTOR_H
