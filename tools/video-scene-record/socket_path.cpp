/*
 * Gives the words for a failed subscription: the socket path that belongs to a channel, found from
 * the environment, and a phrase for each status of the subscriber library. The recorder prints
 * both in its note.
 */
#include "socket_path.h"

#include <unistd.h>

#include <cstdlib>

#include "video_scene_subscriber.h"

namespace video_scene_record {

namespace {

const char* set_and_not_empty(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset; taken as a directory, it would give a path at the root,
  // such as /channel-3.sock.
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string channel_socket_path(int channel) {
  std::string dir;
  // The first variable that is set wins. For channel 3, XDG_RUNTIME_DIR=/run/user/1000 gives
  // /run/user/1000/video-scene/channel-3.sock; with neither set, user 1000 gets
  // /tmp/video-scene-1000/channel-3.sock.
  if (const char* own = set_and_not_empty("VIDEO_SCENE_RUNTIME_DIR")) {
    dir = own;
  } else if (const char* xdg = set_and_not_empty("XDG_RUNTIME_DIR")) {
    dir = std::string(xdg) + "/video-scene";
  } else {
    dir = "/tmp/video-scene-" + std::to_string(::geteuid());
  }
  return dir + "/channel-" + std::to_string(channel) + ".sock";
}

// Returns string literals, with a phrase for unknown statuses too, so the result can go straight
// to a %s and is not freed.
const char* subscriber_status_meaning(int status) {
  switch (status) {
    case VIDEO_SCENE_SUBSCRIBER_EINVAL: return "a null handle or a bad argument";
    case VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER: return "no provider serves the channel";
    case VIDEO_SCENE_SUBSCRIBER_ETIMEDOUT:
      return "a provider accepted the connection and never answered";
    case VIDEO_SCENE_SUBSCRIBER_ESTATE: return "the call is not valid in this state";
    case VIDEO_SCENE_SUBSCRIBER_EPEER: return "the provider or its path is not trusted";
    case VIDEO_SCENE_SUBSCRIBER_ESYSTEM: return "the operating system refused";
    default: return "a status the library does not document";
  }
}

}  // namespace video_scene_record
