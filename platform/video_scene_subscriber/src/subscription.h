// A live subscription: the connection to the provider and the reader thread
// on which both callbacks run.
#ifndef VIDEO_SCENE_SUBSCRIBER_SUBSCRIPTION_H
#define VIDEO_SCENE_SUBSCRIBER_SUBSCRIPTION_H

#include <memory>
#include <thread>

#include "provider_connection.h"
#include "video_scene_subscriber.h"

namespace scene_subscriber {

struct Callbacks {
  video_scene_on_message_arrived_fn on_message_arrived = nullptr;
  video_scene_on_disconnect_fn on_disconnect = nullptr;
  void* user_data = nullptr;
};

struct SubscriptionState;

class Subscription {
 public:
  // Starts the reader thread; throws std::system_error when none can be made.
  Subscription(ProviderConnection connection, const Callbacks& callbacks);
  // Stops the subscription (see stop).
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // Once this returns, no callback runs or starts, except the one it is
  // called from: from any other thread it waits for the reader thread; from
  // the reader thread itself (inside a callback) it lets the thread run out
  // on its own, and the thread touches nothing of this object afterwards.
  void stop() noexcept;

 private:
  // Owned by this object and by the reader thread together, so that either
  // may go first: the connection stays open until both are done with it.
  std::shared_ptr<SubscriptionState> shared_;
  std::thread reader_;
};

}  // namespace scene_subscriber

#endif  // VIDEO_SCENE_SUBSCRIBER_SUBSCRIPTION_H
