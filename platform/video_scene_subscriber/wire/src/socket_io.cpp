/*
 * Wraps system calls for switching a descriptor's blocking mode, waiting until a deadline and
 * identifying the peer.
 */
#include "video_scene_wire/socket_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace video_scene_wire {

bool set_nonblocking(int fd, bool nonblocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  // F_SETFL replaces the status flags as a whole, so the current ones are carried over and just
  // this bit changes.
  const int wanted = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

int poll_until(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up: with 0.4 ms left, poll waits 1 ms instead of spinning on a zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // A deadline already past still polls once without waiting, so a pending event is reported.
    const int timeout = left.count() <= 0 ? 0 : static_cast<int>(left.count());
    pollfd entry{fd, events, 0};
    const int n = ::poll(&entry, 1, timeout);
    if (n > 0) return entry.revents;
    if (n == 0) {
      if (timeout == 0) return 0;
      continue;  // woke a little early; the next round sees the deadline
    }
    if (errno != EINTR) return -1;
  }
}

std::optional<PeerCredentials> peer_credentials(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
      length != sizeof cred) {
    return std::nullopt;
  }
  return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

bool peer_is_trusted(const PeerCredentials& peer) {
  return peer.uid == ::geteuid() || peer.uid == 0;
}

}  // namespace video_scene_wire
