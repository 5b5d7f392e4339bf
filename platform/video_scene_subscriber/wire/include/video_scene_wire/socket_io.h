// Small pieces of socket I/O that both ends share.
#ifndef VIDEO_SCENE_WIRE_SOCKET_IO_H
#define VIDEO_SCENE_WIRE_SOCKET_IO_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace video_scene_wire {

using Clock = std::chrono::steady_clock;

bool set_nonblocking(int fd, bool nonblocking);

// Waits for `events` on `fd` until `deadline`, retrying on EINTR.
// Returns the revents, 0 at the deadline, -1 on error (errno set).
int poll_until(int fd, short events, Clock::time_point deadline);

struct PeerCredentials {
  pid_t pid;
  uid_t uid;
  gid_t gid;
};
std::optional<PeerCredentials> peer_credentials(int fd);

// A peer is trusted when it runs as this process's effective user or as root.
bool peer_is_trusted(const PeerCredentials& peer);

}  // namespace video_scene_wire

#endif  // VIDEO_SCENE_WIRE_SOCKET_IO_H
