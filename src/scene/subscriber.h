// The life of one subscriber handle: made and subscribed by
// VeskBlock::connect() (scene/connection.cpp), released by the helpers below.
#ifndef VESK_SCENE_SUBSCRIBER_H
#define VESK_SCENE_SUBSCRIBER_H

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "video_scene_subscriber.h"

namespace vesk {

// A subscriber call failed during a connection attempt; the attempt may be
// retried. The code exists only inside the message.
class SceneSubscriberException : public std::exception {
 public:
  // "<text>: error code = <code>"
  SceneSubscriberException(const std::string& text, std::int32_t code);
  const char* what() const noexcept override;

 private:
  std::string message;
};

// Deletes the handle; a failure is logged, never thrown.
void delete_subscriber(video_scene_subscriber_t* handle) noexcept;

// Unsubscribes and deletes a live handle; failures are logged, never thrown.
void close_subscriber(video_scene_subscriber_t* handle) noexcept;

struct SubscriberDeleter {
  void operator()(video_scene_subscriber_t* handle) const noexcept {
    delete_subscriber(handle);
  }
};
// Owns a handle until it is handed over to the block.
using SubscriberGuard =
    std::unique_ptr<video_scene_subscriber_t, SubscriberDeleter>;

}  // namespace vesk

#endif  // VESK_SCENE_SUBSCRIBER_H
