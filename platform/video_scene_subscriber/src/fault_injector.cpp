/*
 * Turns the parsed rules into one slot per call and answers, for each call made, whether it has to
 * fail. The slots are filled during construction; afterwards take changes nothing but the
 * remaining counts, which is why it needs no lock.
 */
#include "fault_injector.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace scene_subscriber {

FaultInjector::FaultInjector(const FaultRules& parsed) {
  for (std::size_t i = 0; i < kCallCount; ++i) {
    const auto& rule = parsed.rules[i];
    if (!rule) continue;
    slots_[i].active = true;
    slots_[i].status = rule->status;
    slots_[i].counted = rule->count.has_value();
    slots_[i].remaining.store(rule->count.value_or(0), std::memory_order_relaxed);
  }
}

int FaultInjector::take(Call call) {
  Slot& slot = slots_[static_cast<std::size_t>(call)];
  if (!slot.active) return 0;
  // A rule without a count fails every call and leaves the counter alone.
  if (!slot.counted) return slot.status;
  std::uint64_t left = slot.remaining.load(std::memory_order_relaxed);
  while (left > 0) {
    // A failed exchange reloads left, so the loop retries with the current count and stops at
    // zero; a plain decrement could wrap below it. With a count of 2, two calls fail across all
    // threads and the third gets 0.
    if (slot.remaining.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return slot.status;
    }
  }
  return 0;
}

namespace {

FaultRules rules_from_environment() {
  const char* text = std::getenv("VIDEO_SCENE_SUBSCRIBER_FAULTS");
  FaultRules rules = parse_fault_rules(text != nullptr ? text : "");
  for (const auto& entry : rules.malformed_entries) {
    const std::string line = "video_scene_subscriber: ignoring malformed entry \"" + entry +
                             "\" in VIDEO_SCENE_SUBSCRIBER_FAULTS\n";
    // One write, so that the line does not mix with other threads' output.
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
  }
  return rules;
}

}  // namespace

FaultInjector& FaultInjector::instance() {
  // The environment is read on first use; later changes to it have no effect.
  static FaultInjector injector(rules_from_environment());
  return injector;
}

}  // namespace scene_subscriber
