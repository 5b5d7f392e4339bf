// Names and addresses of a channel's socket in the runtime directory.
#ifndef VIDEO_SCENE_WIRE_CHANNEL_SOCKET_H
#define VIDEO_SCENE_WIRE_CHANNEL_SOCKET_H

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace video_scene_wire {

// "channel-N.sock".
std::string channel_socket_name(int channel);
std::string channel_socket_path(const std::string& runtime_dir, int channel);

// Fills `address` for `path`; false when the path (with its terminating
// zero) does not fit a Unix socket address.
bool make_socket_address(const std::string& path, sockaddr_un& address,
                         socklen_t& length);

}  // namespace video_scene_wire

#endif  // VIDEO_SCENE_WIRE_CHANNEL_SOCKET_H
