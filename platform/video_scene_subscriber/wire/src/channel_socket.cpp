/*
 * Builds a channel's socket path and turns a path into the address form that socket calls take.
 */
#include "video_scene_wire/channel_socket.h"

#include <cstddef>
#include <cstring>

namespace video_scene_wire {

std::string channel_socket_name(int channel) {
  return "channel-" + std::to_string(channel) + ".sock";
}

std::string channel_socket_path(const std::string& runtime_dir, int channel) {
  return runtime_dir + "/" + channel_socket_name(channel);
}

bool make_socket_address(const std::string& path, sockaddr_un& address,
                         socklen_t& length) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // Strictly below the array size, to leave room for the terminating zero: a 108-byte sun_path
  // takes at most 107 bytes.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  // The 1 counts the terminating zero left by the memset.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

}  // namespace video_scene_wire
