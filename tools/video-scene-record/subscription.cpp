/*
 * Wraps the subscriber library's C interface in one call that gives back either an owned,
 * subscribed handle or the name of the library call that failed. The events object passed at
 * creation comes back as user_data in both callbacks, which forward to its noexcept methods. A
 * failure after creation deletes the handle through its unique_ptr.
 */
#include "subscription.h"

#include <cstdio>

namespace video_scene_record {

namespace {

// The cast is valid because subscribe passes a SubscriptionEvents pointer, not one to a derived
// class.
extern "C" void message_arrived(void* message, void* user_data) {
  static_cast<SubscriptionEvents*>(user_data)->on_message(*static_cast<const scene_area_t*>(message));
}

extern "C" void disconnected(void* user_data) {
  static_cast<SubscriptionEvents*>(user_data)->on_disconnect();
}

}  // namespace

void SubscriberDeleter::operator()(video_scene_subscriber_t* subscriber) const noexcept {
  const int status = video_scene_subscriber_delete(subscriber);
  if (status != 0) {
    std::fprintf(stderr, "video-scene-record: video_scene_subscriber_delete returned %d\n", status);
  }
}

SubscribeResult subscribe(int channel, SubscriptionEvents& events) {
  SubscribeResult result;
  Subscriber subscriber(
      video_scene_subscriber_create(channel, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, &events));
  if (!subscriber) {
    result.failed_call = "video_scene_subscriber_create";
    return result;
  }
  result.created = true;
  struct Step {
    const char* name;
    int (*call)(video_scene_subscriber_t*);
  };
  // A lambda without captures converts to the plain function pointer a Step holds.
  const auto set_message = [](video_scene_subscriber_t* s) {
    return video_scene_subscriber_set_on_message_arrived_callback(s, message_arrived);
  };
  const auto set_disconnect = [](video_scene_subscriber_t* s) {
    return video_scene_subscriber_set_on_disconnect_callback(s, disconnected);
  };
  // The order matters: subscribe comes last, so properties and callbacks are in place before the
  // first message.
  const Step steps[] = {
      {"video_scene_subscriber_set_velocity_enabled", video_scene_subscriber_set_velocity_enabled},
      {"video_scene_subscriber_set_bounding_box_enabled",
       video_scene_subscriber_set_bounding_box_enabled},
      {"video_scene_subscriber_set_on_message_arrived_callback", set_message},
      {"video_scene_subscriber_set_on_disconnect_callback", set_disconnect},
      {"video_scene_subscriber_subscribe", video_scene_subscriber_subscribe},
  };
  for (const Step& step : steps) {
    const int status = step.call(subscriber.get());
    // Since created is already true, callers can tell this from a failed creation.
    if (status != 0) {
      result.failed_call = step.name;
      result.status = status;
      return result;  // the subscriber is released on the way out
    }
  }
  result.subscriber = std::move(subscriber);
  return result;
}

}  // namespace video_scene_record
