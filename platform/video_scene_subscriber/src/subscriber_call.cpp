/*
 * Translates between the library's calls and their text names through one table, indexed one way
 * and searched linearly the other.
 */
#include "subscriber_call.h"

namespace scene_subscriber {

namespace {
// Must stay in the order of Call, because call_name uses the enum value as the index.
constexpr const char* kNames[kCallCount] = {
    "create",
    "set_velocity_enabled",
    "set_bounding_box_enabled",
    "set_on_message_arrived_callback",
    "set_on_disconnect_callback",
    "subscribe",
    "unsubscribe",
    "delete",
};
}  // namespace

const char* call_name(Call call) { return kNames[static_cast<std::size_t>(call)]; }

std::optional<Call> call_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kCallCount; ++i) {
    if (name == kNames[i]) return static_cast<Call>(i);
  }
  return std::nullopt;
}

}  // namespace scene_subscriber
