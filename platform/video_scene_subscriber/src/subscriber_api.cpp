// The library's C interface. Every call is traced and may be made to fail by
// fault injection; no exception leaves any of them.

// Only the C interface leaves the shared object; everything else is hidden by
// the build's default visibility.
#pragma GCC visibility push(default)
#include "video_scene_subscriber.h"
#pragma GCC visibility pop

#include <memory>
#include <mutex>
#include <new>

#include "call_trace.h"
#include "fault_injector.h"
#include "provider_connection.h"
#include "subscription.h"
#include "video_scene_wire/handshake.h"

namespace vss = scene_subscriber;

struct video_scene_subscriber {
  video_scene_subscriber(int channel_number, void* user) : channel(channel_number) {
    callbacks.user_data = user;
  }

  const int channel;
  // Serialises this handle's calls: the caller's threads and the reader
  // thread (a callback unsubscribing) may reach it at once. It is never held
  // while waiting for the reader thread, which may itself be waiting for it.
  std::mutex mutex;
  bool want_velocity = false;
  bool want_bounding_box = false;
  vss::Callbacks callbacks;
  // Present from a successful subscribe until unsubscribe or delete, also
  // after the subscription was lost (its reader thread has then ended).
  std::unique_ptr<vss::Subscription> subscription;
};

namespace {

// How long subscribe waits for a provider that took the connection to answer.
constexpr std::chrono::milliseconds kAnswerTimeout{2000};

int channel_of(const video_scene_subscriber_t* s) { return s != nullptr ? s->channel : -1; }

// Runs the work of a call unless a fault is injected for it, and traces it.
template <typename Work>
int run_call(vss::Call call, const video_scene_subscriber_t* s, Work&& work) noexcept {
  // Read first: once subscribe has started the reader thread, a callback may
  // delete the handle before this call returns.
  const int channel = channel_of(s);
  int status;
  try {
    status = vss::FaultInjector::instance().take(call);
    if (status == 0) status = work();
  } catch (...) {
    status = VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  }
  vss::trace_call(call, channel, status);
  return status;
}

// Setters change what the next subscribe asks for, so they are refused while
// a subscription is held.
template <typename Change>
int set_before_subscribe(video_scene_subscriber_t* s, Change&& change) {
  if (s == nullptr) return VIDEO_SCENE_SUBSCRIBER_EINVAL;
  std::lock_guard<std::mutex> lock(s->mutex);
  if (s->subscription) return VIDEO_SCENE_SUBSCRIBER_ESTATE;
  change(*s);
  return 0;
}

// Takes the subscription out under the lock and stops it outside, so that a
// callback of it may call this too. Throws only what locking throws.
void end_subscription(video_scene_subscriber_t* s) {
  std::unique_ptr<vss::Subscription> ending;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    ending = std::move(s->subscription);
  }
  ending.reset();
}

}  // namespace

extern "C" {

video_scene_subscriber_t* video_scene_subscriber_create(int channel, int format,
                                                        void* user_data) {
  video_scene_subscriber_t* handle = nullptr;
  try {
    if (vss::FaultInjector::instance().take(vss::Call::kCreate) == 0 &&
        channel >= VIDEO_SCENE_SUBSCRIBER_CHANNEL_MIN &&
        channel <= VIDEO_SCENE_SUBSCRIBER_CHANNEL_MAX &&
        format == VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE) {
      handle = new (std::nothrow) video_scene_subscriber(channel, user_data);
    }
  } catch (...) {
    handle = nullptr;
  }
  vss::trace_call(vss::Call::kCreate, channel, handle != nullptr ? 0 : -1);
  return handle;
}

int video_scene_subscriber_set_velocity_enabled(video_scene_subscriber_t* s) {
  return run_call(vss::Call::kSetVelocityEnabled, s, [&] {
    return set_before_subscribe(s, [](video_scene_subscriber& h) { h.want_velocity = true; });
  });
}

int video_scene_subscriber_set_bounding_box_enabled(video_scene_subscriber_t* s) {
  return run_call(vss::Call::kSetBoundingBoxEnabled, s, [&] {
    return set_before_subscribe(s, [](video_scene_subscriber& h) { h.want_bounding_box = true; });
  });
}

int video_scene_subscriber_set_on_message_arrived_callback(
    video_scene_subscriber_t* s, video_scene_on_message_arrived_fn callback) {
  return run_call(vss::Call::kSetOnMessageArrivedCallback, s, [&] {
    if (callback == nullptr) return VIDEO_SCENE_SUBSCRIBER_EINVAL;
    return set_before_subscribe(
        s, [&](video_scene_subscriber& h) { h.callbacks.on_message_arrived = callback; });
  });
}

int video_scene_subscriber_set_on_disconnect_callback(video_scene_subscriber_t* s,
                                                      video_scene_on_disconnect_fn callback) {
  return run_call(vss::Call::kSetOnDisconnectCallback, s, [&] {
    if (callback == nullptr) return VIDEO_SCENE_SUBSCRIBER_EINVAL;
    return set_before_subscribe(
        s, [&](video_scene_subscriber& h) { h.callbacks.on_disconnect = callback; });
  });
}

int video_scene_subscriber_subscribe(video_scene_subscriber_t* s) {
  return run_call(vss::Call::kSubscribe, s, [&] {
    if (s == nullptr) return VIDEO_SCENE_SUBSCRIBER_EINVAL;
    // Held across the handshake: there is no reader thread yet that could
    // need the lock, and concurrent setters must not change the request.
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->subscription) return VIDEO_SCENE_SUBSCRIBER_ESTATE;
    std::uint32_t flags = 0;
    if (s->want_velocity) flags |= video_scene_wire::kWantVelocity;
    if (s->want_bounding_box) flags |= video_scene_wire::kWantBoundingBox;
    vss::ProviderConnection connection = vss::connect_to_provider(s->channel, flags, kAnswerTimeout);
    if (connection.status != 0) return connection.status;
    s->subscription = std::make_unique<vss::Subscription>(std::move(connection), s->callbacks);
    return 0;
  });
}

int video_scene_subscriber_unsubscribe(video_scene_subscriber_t* s) {
  const int channel = channel_of(s);
  int status = 0;
  try {
    status = vss::FaultInjector::instance().take(vss::Call::kUnsubscribe);
  } catch (...) {
    status = VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  }
  // An injected failure still ends the subscription, so that nothing leaks.
  if (s == nullptr) {
    if (status == 0) status = VIDEO_SCENE_SUBSCRIBER_EINVAL;
  } else {
    try {
      end_subscription(s);
    } catch (...) {
      status = VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
    }
  }
  vss::trace_call(vss::Call::kUnsubscribe, channel, status);
  return status;
}

int video_scene_subscriber_delete(video_scene_subscriber_t* s) {
  int status = 0;
  try {
    status = vss::FaultInjector::instance().take(vss::Call::kDelete);
  } catch (...) {
    status = VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  }
  const int channel = channel_of(s);
  if (s == nullptr) {
    if (status == 0) status = VIDEO_SCENE_SUBSCRIBER_EINVAL;
  } else {
    try {
      end_subscription(s);
    } catch (...) {
      status = VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
    }
    // Released whatever the status, so that nothing leaks; the handle's own
    // destruction stops a subscription still in it.
    delete s;
  }
  vss::trace_call(vss::Call::kDelete, channel, status);
  return status;
}

}  // extern "C"
