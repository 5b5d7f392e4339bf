// video-scene-sim started as a child of a test, and the plain clients the
// service tests need: a raw connection, a hello, a subscriber that only
// counts what it gets, and the child's CPU time.
#ifndef VSS_SIM_TEST_SERVICE_FIXTURE_H
#define VSS_SIM_TEST_SERVICE_FIXTURE_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"
#include "video_scene_subscriber.h"
#include "platform_common/unique_fd.h"

namespace vss_sim_test {

class ServiceTest : public ::testing::Test {
 protected:
  // Subscribers made by the test look in the same runtime directory.
  void SetUp() override;

  // The program with `args` and VIDEO_SCENE_RUNTIME_DIR set to the test's
  // directory (`environment` put over it), once it says that it serves;
  // null (with a failure recorded) when it never does.
  std::unique_ptr<vesk_test::ChildProcess> start(const std::vector<std::string>& args,
                                                 const vesk_test::Environment& environment = {});
  // Started without waiting for anything.
  std::unique_ptr<vesk_test::ChildProcess> launch(const std::vector<std::string>& args,
                                                  const vesk_test::Environment& environment = {});

  std::string socket_path(int channel) const;
  std::string write_file(const std::string& name, const std::string& text) const;

  vesk_test::TempDir dir_;
};

// A connection to `path` that has said nothing yet; invalid when refused.
platform_common::UniqueFd connect_to(const std::string& path);

// Sends a hello on `fd` and returns the ack's status, or nothing when the
// connection ended (or 30 s passed) without one.
std::optional<int> exchange_hello(int fd, std::uint16_t channel, std::uint32_t flags,
                                  std::uint16_t version = 1);

// A subscriber of the subscriber library that counts its messages and keeps
// none, so that a test may take large scenes fast.
class CountingSubscriber {
 public:
  explicit CountingSubscriber(int channel);
  ~CountingSubscriber();
  CountingSubscriber(const CountingSubscriber&) = delete;
  CountingSubscriber& operator=(const CountingSubscriber&) = delete;

  // The status of video_scene_subscriber_subscribe.
  int subscribe();
  std::uint64_t messages() const { return messages_.load(); }
  int disconnects() const { return disconnects_.load(); }

 private:
  static void on_message(void* message, void* user_data);
  static void on_disconnect(void* user_data);

  video_scene_subscriber_t* handle_ = nullptr;
  std::atomic<std::uint64_t> messages_{0};
  std::atomic<int> disconnects_{0};
};

// User and system CPU time the process has used, in seconds.
double cpu_seconds(pid_t pid);

}  // namespace vss_sim_test

#endif  // VSS_SIM_TEST_SERVICE_FIXTURE_H
