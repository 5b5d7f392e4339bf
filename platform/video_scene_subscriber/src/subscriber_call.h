// The library's C calls, by the names that fault injection and the trace use.
#ifndef VIDEO_SCENE_SUBSCRIBER_CALL_H
#define VIDEO_SCENE_SUBSCRIBER_CALL_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace scene_subscriber {

enum class Call {
  kCreate,
  kSetVelocityEnabled,
  kSetBoundingBoxEnabled,
  kSetOnMessageArrivedCallback,
  kSetOnDisconnectCallback,
  kSubscribe,
  kUnsubscribe,
  kDelete,
};
constexpr std::size_t kCallCount = 8;

// The call's name without the library's prefix, e.g. "subscribe".
const char* call_name(Call call);
std::optional<Call> call_from_name(std::string_view name);

}  // namespace scene_subscriber

#endif  // VIDEO_SCENE_SUBSCRIBER_CALL_H
