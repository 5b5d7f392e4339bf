// A scripted stand-in for the subscriber library's C calls, linked into the
// plug-in's unit tests in place of libvideo_scene_subscriber.so.
#ifndef VESK_TESTS_FAKE_SUBSCRIBER_H
#define VESK_TESTS_FAKE_SUBSCRIBER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "video_scene_subscriber.h"

namespace fake {

struct SubscriberCall {
  std::string name;  // without the video_scene_subscriber_ prefix
  video_scene_subscriber_t* handle;
  std::chrono::steady_clock::time_point at;
};

// Every member is reached from the test's thread and from the block's
// connection task at once; `mutex` guards them all. Like the real library it
// survives running out of memory: a call it cannot record still does its
// work, and a handle it cannot make is null.
class SubscriberLibrary {
 public:
  static SubscriberLibrary& instance();

  // Back to: every call succeeds, create makes a new handle.
  void reset();
  // Statuses the next calls of `name` return, one per call, then 0. For
  // "create" any non-zero entry makes it return null.
  void script(const std::string& name, std::vector<int> statuses);
  // Every later call of `name` returns `status`.
  void fail_always(const std::string& name, int status);

  // Runs `hook` on the calling thread each time `name` is about to return
  // (outside the fake's lock), with the handle.
  void on_call(const std::string& name, std::function<void(video_scene_subscriber_t*)> hook);
  // The next call of `name` throws std::bad_alloc instead of returning.
  void throw_once(const std::string& name);

  // Puts a test's own event into the record of calls, in its place among
  // them, with the handle it concerns (or null).
  void note(const std::string& event, video_scene_subscriber_t* handle = nullptr);

  std::vector<SubscriberCall> calls() const;
  std::vector<std::string> call_names() const;
  int count(const std::string& name) const;
  // How often each handle was deleted.
  int deletes_of(video_scene_subscriber_t* handle) const;
  int live_handles() const;
  video_scene_subscriber_t* last_created() const;
  int last_channel() const;
  int last_format() const;

  // Waits until `name` has been called `n` times in all; the default is a
  // watchdog that only ends a hang, not a limit a loaded machine could miss.
  bool wait_for_count(const std::string& name, int n, int timeout_ms = 60000) const;

  // Callbacks as a subscribed handle would deliver them; false when the
  // handle has none. They run on the caller's thread. Like the real library,
  // a handle reports its loss once and delivers nothing afterwards.
  bool deliver_message(video_scene_subscriber_t* handle, void* message);
  bool deliver_disconnect(video_scene_subscriber_t* handle);

  // Internal: the fake C calls.
  int next_status(const std::string& name, video_scene_subscriber_t* handle);
  // Runs the hook of `name`, or throws when asked to.
  void after_call(const std::string& name, video_scene_subscriber_t* handle);
  video_scene_subscriber_t* create(int channel, int format, void* user_data);
  int set_message_callback(video_scene_subscriber_t* h, video_scene_on_message_arrived_fn f);
  int set_disconnect_callback(video_scene_subscriber_t* h, video_scene_on_disconnect_fn f);
  int release(const std::string& name, video_scene_subscriber_t* h);

 private:
  struct Handle {
    void* user_data = nullptr;
    video_scene_on_message_arrived_fn on_message = nullptr;
    video_scene_on_disconnect_fn on_disconnect = nullptr;
    bool deleted = false;
    bool disconnected = false;
    int deletes = 0;
    int callbacks_running = 0;
  };
  bool begin_callback(video_scene_subscriber_t* h, Handle*& state);
  void end_callback(Handle* state);

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, std::deque<int>> scripted;
  std::map<std::string, int> always;
  std::map<std::string, std::function<void(video_scene_subscriber_t*)>> hooks;
  std::map<std::string, bool> throwing;
  std::vector<SubscriberCall> log;
  std::map<video_scene_subscriber_t*, Handle> handles;
  video_scene_subscriber_t* newest = nullptr;
  int channel = -1;
  int format = -1;
  std::uintptr_t next_handle = 0x1000;
};

}  // namespace fake

#endif  // VESK_TESTS_FAKE_SUBSCRIBER_H
