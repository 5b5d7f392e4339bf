// The text of VIDEO_SCENE_SUBSCRIBER_FAULTS: which calls fail, with which
// status, how many times.
#ifndef VIDEO_SCENE_SUBSCRIBER_FAULT_RULES_H
#define VIDEO_SCENE_SUBSCRIBER_FAULT_RULES_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subscriber_call.h"

namespace scene_subscriber {

struct FaultRule {
  int status = 0;
  std::optional<std::uint64_t> count;  // empty: every call fails
};

struct FaultRules {
  std::array<std::optional<FaultRule>, kCallCount> rules;
  std::vector<std::string> malformed_entries;  // in the order they came
};

// `CALL=STATUS` or `CALL=STATUS:COUNT`, comma-separated; a later entry for a
// call replaces an earlier one; malformed entries are collected, not fatal.
FaultRules parse_fault_rules(std::string_view text);

}  // namespace scene_subscriber

#endif  // VIDEO_SCENE_SUBSCRIBER_FAULT_RULES_H
