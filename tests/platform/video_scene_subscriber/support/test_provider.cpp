/*
 * Plays the service's side of the socket protocol under a test's control. The constructor binds
 * and listens, accept_subscriber carries one connection through hello and ack, and the test then
 * drives the returned descriptor with the send functions or watches it for the peer's close.
 * Failures while listening, accepting or sending are thrown as runtime errors.
 */
#include "test_provider.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "video_scene_wire/channel_socket.h"
#include "video_scene_wire/frame.h"
#include "video_scene_wire/frame_reader.h"
#include "video_scene_wire/socket_io.h"

namespace vss_test {

namespace wire = video_scene_wire;

namespace {
constexpr std::chrono::seconds kPatience{10};
}

TestProvider::TestProvider(const std::string& dir, int channel)
    : path_(wire::channel_socket_path(dir, channel)),
      listen_fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  socklen_t length = 0;
  // The order matters: the mode is set between bind and listen, so no client can connect before
  // the file has its final permissions.
  if (!listen_fd_.valid() || !wire::make_socket_address(path_, address, length) ||
      ::bind(listen_fd_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::chmod(path_.c_str(), 0600) != 0 || ::listen(listen_fd_.get(), 16) != 0) {
    throw std::runtime_error("test provider cannot listen at " + path_);
  }
}

TestProvider::Subscriber TestProvider::accept_subscriber(wire::AckStatus status) {
  // One deadline covers both the connection and the hello, so a slow connection leaves less time
  // for the hello.
  const auto deadline = wire::Clock::now() + kPatience;
  if (wire::poll_until(listen_fd_.get(), POLLIN, deadline) <= 0) {
    throw std::runtime_error("no subscriber connected");
  }
  Subscriber subscriber;
  subscriber.fd.reset(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!subscriber.fd.valid()) throw std::runtime_error("accept failed");
  wire::FrameReader reader;
  wire::FrameReader::View frame;
  // The stream may deliver the hello in several parts, so bytes are fed to the reader until it
  // yields a whole frame.
  while (reader.next(frame) != wire::FrameReader::Result::kFrame) {
    if (wire::poll_until(subscriber.fd.get(), POLLIN, deadline) <= 0) {
      throw std::runtime_error("no hello");
    }
    std::uint8_t chunk[256];
    const ssize_t n = ::recv(subscriber.fd.get(), chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("subscriber left before its hello");
    reader.append(chunk, static_cast<std::size_t>(n));
  }
  const auto hello = wire::decode_hello(frame.data, frame.size);
  if (!hello) throw std::runtime_error("malformed hello");
  subscriber.hello = *hello;
  wire::Ack ack;
  // The status comes from the test and not from the hello, so a refusal can be played to a valid
  // subscriber.
  ack.status = status;
  send_frame(subscriber.fd.get(), wire::encode_ack(ack));
  return subscriber;
}

void send_bytes(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the test
    // process. A short send just advances the offset.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("send failed");
    sent += static_cast<std::size_t>(n);
  }
}

void send_frame(int fd, const std::vector<std::uint8_t>& payload) {
  send_bytes(fd, wire::make_frame(payload));
}

bool sees_end_of_stream(int fd) {
  const auto deadline = wire::Clock::now() + kPatience;
  for (;;) {
    if (wire::poll_until(fd, POLLIN, deadline) <= 0) return false;
    std::uint8_t chunk[256];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // A reset counts as closed too. Data that arrives before the end is read and dropped, and the
    // fixed deadline keeps such traffic from prolonging the wait.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

void use_runtime_dir(const std::string& dir) { ::setenv("VIDEO_SCENE_RUNTIME_DIR", dir.c_str(), 1); }

}  // namespace vss_test
