/*
 * Opens a channel's socket and carries out the greeting with its provider. connect_checked checks
 * the place in the runtime directory, connects, checks the peer's credentials, sends the hello and
 * waits for the answer, stopping at the first step that yields a nonzero status. The socket is
 * non-blocking during these steps so that a single deadline can bound connecting, sending and
 * receiving together, and it is made blocking again at the end. Bytes received behind the answer
 * stay in the connection's reader.
 */
#include "provider_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "video_scene_subscriber.h"
#include "video_scene_wire/channel_socket.h"
#include "video_scene_wire/frame.h"
#include "video_scene_wire/handshake.h"
#include "video_scene_wire/runtime_dir.h"
#include "video_scene_wire/socket_io.h"

namespace scene_subscriber {

namespace wire = video_scene_wire;

namespace {

// A missing place means that no provider is there, while one of the wrong type, owner or
// permissions counts as a bad peer. Any value the switch doesn't return for ends as a system
// error.
int status_for_place(wire::PlaceCheck check) {
  switch (check) {
    case wire::PlaceCheck::kOk:
      return 0;
    case wire::PlaceCheck::kMissing:
      return VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER;
    case wire::PlaceCheck::kWrongType:
    case wire::PlaceCheck::kForeignOwner:
    case wire::PlaceCheck::kWritableByOthers:
      return VIDEO_SCENE_SUBSCRIBER_EPEER;
    case wire::PlaceCheck::kSystemError:
      break;
  }
  return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
}

// A full listen backlog makes a non-blocking connect fail with EAGAIN and
// offers nothing to wait on, so it is retried in short steps.
int connect_until(int fd, const sockaddr_un& address, socklen_t length,
                  wire::Clock::time_point deadline) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return 0;
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
        // The deadline is looked at after a failed attempt, so connect is tried at least once even
        // when the time is already up.
        if (wire::Clock::now() >= deadline) return VIDEO_SCENE_SUBSCRIBER_ETIMEDOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      case EINPROGRESS: {
        // Writability says just that the pending connect has finished; SO_ERROR then tells whether
        // it succeeded.
        const int revents = wire::poll_until(fd, POLLOUT, deadline);
        if (revents == 0) return VIDEO_SCENE_SUBSCRIBER_ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof error;
        if (revents < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
          return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
        }
        if (error == 0) return 0;
        return error == ECONNREFUSED ? VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER
                                     : VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
      }
      case ECONNREFUSED:  // a socket left behind by a service that is gone
      case ENOENT:        // removed since it was checked
        return VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER;
      case EACCES:
      case EPERM:
        return VIDEO_SCENE_SUBSCRIBER_EPEER;
      default:
        return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
    }
  }
}

// Sends the whole buffer or returns a status. A send may take part of it: if 4 of 10 bytes go out,
// the next round starts at byte 4. The deadline is consulted only when the socket is full.
int send_until(int fd, const std::vector<std::uint8_t>& bytes, wire::Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE; otherwise SIGPIPE could end the process that
    // uses the library.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const int revents = wire::poll_until(fd, POLLOUT, deadline);
      if (revents == 0) return VIDEO_SCENE_SUBSCRIBER_ETIMEDOUT;
      if (revents < 0) return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
      continue;
    }
    // The provider went away before it took the hello.
    if (errno == EPIPE || errno == ECONNRESET) return VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER;
    return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  }
  return 0;
}

// Collects bytes in the connection's reader until it yields a frame, which has to be the answer to
// the hello. An undecodable or oversized frame is the peer's fault; a refusal or a closed
// connection counts as no provider.
int receive_ack(ProviderConnection& connection, wire::Clock::time_point deadline) {
  std::uint8_t chunk[4096];
  for (;;) {
    wire::FrameReader::View frame;
    // The reader is asked before each wait, because one recv can complete a frame and polling then
    // could wait for bytes that aren't coming.
    switch (connection.reader.next(frame)) {
      case wire::FrameReader::Result::kFrame: {
        const auto ack = wire::decode_ack(frame.data, frame.size);
        if (!ack) return VIDEO_SCENE_SUBSCRIBER_EPEER;
        // The provider answered, but it does not serve what was asked.
        if (ack->status != wire::AckStatus::kAccepted) return VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER;
        return 0;
      }
      case wire::FrameReader::Result::kOversized:
        return VIDEO_SCENE_SUBSCRIBER_EPEER;
      case wire::FrameReader::Result::kNeedMore:
        break;
    }
    const int revents = wire::poll_until(connection.fd.get(), POLLIN, deadline);
    if (revents == 0) return VIDEO_SCENE_SUBSCRIBER_ETIMEDOUT;
    if (revents < 0) return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
    const ssize_t n = ::recv(connection.fd.get(), chunk, sizeof chunk, 0);
    if (n > 0) {
      connection.reader.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno == ECONNRESET) {
      // n == 0 is an orderly close. It is tested before errno, which recv doesn't set in that
      // case.
      return VIDEO_SCENE_SUBSCRIBER_ENOPROVIDER;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      // An interrupted or empty read goes back to the poll, which still has the deadline to end
      // the wait.
      return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
    }
  }
}

int connect_checked(ProviderConnection& connection, int channel, std::uint32_t hello_flags,
                    wire::Clock::time_point deadline) {
  const wire::SubscriberPlace place =
      wire::check_subscriber_place(wire::runtime_dir_from_environment(), channel);
  if (place.path_too_long) return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  // Zero is success, so any other status is returned at once; the steps below use the same
  // pattern.
  if (const int s = status_for_place(place.check)) return s;
  // The path is connected by name, so the directory could change in between;
  // what decides trust is the peer's credentials below, which no renaming can
  // forge.
  sockaddr_un address{};
  socklen_t length = 0;
  if (!wire::make_socket_address(place.socket_path, address, length)) {
    return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  }
  connection.fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connection.fd.valid()) return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  if (const int s = connect_until(connection.fd.get(), address, length, deadline)) return s;

  // The peer is checked before anything is sent, so a process that fails the check doesn't see the
  // hello.
  const auto peer = wire::peer_credentials(connection.fd.get());
  if (!peer) return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  if (!wire::peer_is_trusted(*peer)) return VIDEO_SCENE_SUBSCRIBER_EPEER;

  wire::Hello hello;
  hello.channel = static_cast<std::uint16_t>(channel);
  hello.flags = hello_flags;
  if (const int s = send_until(connection.fd.get(), wire::make_frame(wire::encode_hello(hello)),
                               deadline)) {
    return s;
  }
  if (const int s = receive_ack(connection, deadline)) return s;
  // Undone only after the last timed step: a blocking socket could hold send or recv past the
  // deadline.
  if (!wire::set_nonblocking(connection.fd.get(), false)) return VIDEO_SCENE_SUBSCRIBER_ESYSTEM;
  return 0;
}

}  // namespace

ProviderConnection connect_to_provider(int channel, std::uint32_t hello_flags,
                                       std::chrono::milliseconds answer_timeout) {
  ProviderConnection connection;
  // The timeout becomes one fixed point in time here. If connecting uses 1500 of 2000 ms, the
  // hello and its answer share the remaining 500.
  connection.status =
      connect_checked(connection, channel, hello_flags, wire::Clock::now() + answer_timeout);
  // connect_checked can fail with the socket already open; closing it here covers each of its
  // early returns and keeps a nonzero status from coming with an open descriptor.
  if (connection.status != 0) connection.fd.reset();
  return connection;
}

}  // namespace scene_subscriber
