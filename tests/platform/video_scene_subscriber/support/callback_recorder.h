// Records what the library calls back, for a test to wait on and inspect.
#ifndef VSS_TEST_CALLBACK_RECORDER_H
#define VSS_TEST_CALLBACK_RECORDER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "video_scene_subscriber.h"

namespace vss_test {

// How long the recorder waits for a callback: a watchdog that ends a hang,
// reached only when the test fails.
inline constexpr std::chrono::seconds kCallbackPatience{60};

class CallbackRecorder {
 public:
  // Registers both callbacks on `s`, which must have been created with this
  // recorder as its user data.
  static int register_on(video_scene_subscriber_t* s);

  static void on_message(void* message, void* user_data);
  static void on_disconnect(void* user_data);

  // Run inside the callbacks after recording, on the library's thread.
  std::function<void()> after_message;
  std::function<void()> after_disconnect;

  // False when the condition did not hold within the time.
  bool wait_for_messages(std::size_t count, std::chrono::seconds patience = kCallbackPatience);
  bool wait_for_disconnects(int count, std::chrono::seconds patience = kCallbackPatience);

  // A status produced inside a callback (e.g. of an unsubscribe made there),
  // for the test's thread to wait for.
  void put_status(int status);
  std::optional<int> wait_for_status();

  std::vector<std::vector<std::uint8_t>> messages();
  int disconnects();
  std::size_t message_count();
  bool any_on_thread(std::thread::id id);
  bool in_callback();
  // A callback that deleted its own handle ends on its own time; the
  // recorder must outlive it.
  bool wait_until_idle();

 private:
  template <typename Predicate>
  bool wait(Predicate predicate, std::chrono::seconds patience = kCallbackPatience);

  // Guards everything recorded below; callbacks record from the library's thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> messages_;
  int disconnects_ = 0;
  int running_ = 0;  // callbacks inside their body right now
  std::vector<std::thread::id> threads_;
  std::optional<int> status_;
};

}  // namespace vss_test

#endif  // VSS_TEST_CALLBACK_RECORDER_H
