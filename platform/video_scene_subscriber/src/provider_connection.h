// One subscription's connection to the provider of a channel: found in the
// runtime directory, checked, and greeted.
#ifndef VIDEO_SCENE_SUBSCRIBER_PROVIDER_CONNECTION_H
#define VIDEO_SCENE_SUBSCRIBER_PROVIDER_CONNECTION_H

#include <chrono>
#include <cstdint>

#include "video_scene_wire/frame_reader.h"
#include "platform_common/unique_fd.h"

namespace scene_subscriber {

struct ProviderConnection {
  int status = 0;  // a VIDEO_SCENE_SUBSCRIBER_* code, 0 when connected
  platform_common::UniqueFd fd;  // blocking, open when status is 0
  // Holds whatever arrived behind the provider's answer.
  video_scene_wire::FrameReader reader;
};

// Waits at most `answer_timeout` for the provider to take the connection and
// answer the hello.
ProviderConnection connect_to_provider(int channel, std::uint32_t hello_flags,
                                       std::chrono::milliseconds answer_timeout);

}  // namespace scene_subscriber

#endif  // VIDEO_SCENE_SUBSCRIBER_PROVIDER_CONNECTION_H
