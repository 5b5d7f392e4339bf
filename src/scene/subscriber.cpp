// The error of a failed connection attempt, and the release of subscribers.
#include "scene/subscriber.h"

#include "ilog.h"

namespace vesk {

// The code is written as decimal text into the message here, so no accessor is needed to report
// it.
SceneSubscriberException::SceneSubscriberException(const std::string& text,
                                                   std::int32_t code)
    : message(text + ": error code = " + std::to_string(code)) {}

const char* SceneSubscriberException::what() const noexcept {
  // Points into this exception's own string, so the pointer is valid only as long as the exception
  // object is.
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
  // Runs even when unsubscribing failed, so the handle is finished either way and must not be used
  // afterwards.
  delete_subscriber(handle);
}

}  // namespace vesk
