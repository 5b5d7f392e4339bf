// A scene provider inside a test: listens on a channel's socket and lets the
// test script each connection byte by byte.
#ifndef VSS_TEST_TEST_PROVIDER_H
#define VSS_TEST_TEST_PROVIDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "video_scene_wire/handshake.h"
#include "platform_common/unique_fd.h"

namespace vss_test {

class TestProvider {
 public:
  // Binds and listens on channel-N.sock in `dir` (mode 0600).
  TestProvider(const std::string& dir, int channel);

  const std::string& path() const { return path_; }
  int listen_fd() const { return listen_fd_.get(); }

  struct Subscriber {
    platform_common::UniqueFd fd;
    video_scene_wire::Hello hello;
  };
  // Accepts one connection, reads its hello and answers with `status`.
  // Throws std::runtime_error when nothing comes within ten seconds.
  Subscriber accept_subscriber(
      video_scene_wire::AckStatus status = video_scene_wire::AckStatus::kAccepted);

 private:
  std::string path_;
  platform_common::UniqueFd listen_fd_;
};

// Writes every byte (blocking); throws on error.
void send_bytes(int fd, const std::vector<std::uint8_t>& bytes);
void send_frame(int fd, const std::vector<std::uint8_t>& payload);
// True when the peer has closed the connection within ten seconds.
bool sees_end_of_stream(int fd);

// Points the library and the service at `dir` for this process.
void use_runtime_dir(const std::string& dir);

}  // namespace vss_test

#endif  // VSS_TEST_TEST_PROVIDER_H
