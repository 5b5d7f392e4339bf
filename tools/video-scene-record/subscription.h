// One subscription to a channel through the subscriber library, made as the
// plug-in makes its own, and the C callbacks turned into calls on an
// interface that never lets an exception reach the library.
#ifndef VIDEO_SCENE_RECORD_SUBSCRIPTION_H
#define VIDEO_SCENE_RECORD_SUBSCRIPTION_H

#include <memory>
#include <string>

#include "scene.h"
#include "video_scene_subscriber.h"

namespace video_scene_record {

// Called on the library's threads from the moment of subscription until the
// handle is released.
class SubscriptionEvents {
 public:
  virtual void on_message(const scene_area_t& message) noexcept = 0;
  virtual void on_disconnect() noexcept = 0;

 protected:
  ~SubscriptionEvents() = default;
};

// Unsubscribes and releases; a failure is reported on standard error. No
// callback of the handle runs once it is gone.
struct SubscriberDeleter {
  void operator()(video_scene_subscriber_t* subscriber) const noexcept;
};
using Subscriber = std::unique_ptr<video_scene_subscriber_t, SubscriberDeleter>;

struct SubscribeResult {
  Subscriber subscriber;     // set when subscribed
  bool created = false;      // false: the library made no subscriber at all
  std::string failed_call;   // the call that failed, when not subscribed
  int status = 0;            // and its status
};

// Creates a subscriber for `channel` with velocities and boxes, registers the
// callbacks (which call `events`) and subscribes. `events` must outlive the
// subscriber.
SubscribeResult subscribe(int channel, SubscriptionEvents& events);

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_SUBSCRIPTION_H
