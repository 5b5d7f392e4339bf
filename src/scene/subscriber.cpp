// One connection attempt, and the release of subscribers.
#include "scene/subscriber.h"

#include "ilog.h"
#include "scene/callbacks.h"
#include "vesk_block.h"

namespace vesk {

SceneSubscriberException::SceneSubscriberException(const std::string& text,
                                                   std::int32_t code)
    : message(text + ": error code = " + std::to_string(code)) {}

const char* SceneSubscriberException::what() const noexcept {
  return message.c_str();
}

void delete_subscriber(video_scene_subscriber_t* handle) noexcept {
  const int status = video_scene_subscriber_delete(handle);
  if (status != 0) {
    Pelorin::ilog(1) << "Failed to delete video scene subscriber: error_code = "
                     << status;
  }
}

void close_subscriber(video_scene_subscriber_t* handle) noexcept {
  const int status = video_scene_subscriber_unsubscribe(handle);
  if (status != 0) {
    Pelorin::ilog(1) << "Failed to unsubscribe from video scene: error_code = "
                     << status;
  }
  delete_subscriber(handle);
}

namespace {

void check(int status, const char* what_failed) {
  if (status != 0) throw SceneSubscriberException(what_failed, status);
}

}  // namespace

// The first failure ends the attempt; the guard deletes the handle on every
// way out but success.
bool VeskBlock::connect() {
  SubscriberGuard handle(video_scene_subscriber_create(
      channel_num, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, this));
  if (!handle) {
    Pelorin::ilog(1) << "Could not create subscriber\n";
    return false;
  }
  check(video_scene_subscriber_set_velocity_enabled(handle.get()),
        "Could not activate motion vector");
  check(video_scene_subscriber_set_bounding_box_enabled(handle.get()),
        "Could not activate bounding boxes");
  check(video_scene_subscriber_set_on_message_arrived_callback(
            handle.get(), on_message_arrived),
        "Could not register on_message_arrived callback");
  check(video_scene_subscriber_set_on_disconnect_callback(handle.get(),
                                                          on_disconnect),
        "Could not register disconnect callback");
  check(video_scene_subscriber_subscribe(handle.get()),
        "Could not find a video scene provider");
  subscriber.store(handle.get());
  handle.release();
  return true;
}

}  // namespace vesk
