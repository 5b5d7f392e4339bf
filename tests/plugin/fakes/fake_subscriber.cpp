/*
 * Plays the subscriber library's C functions on one shared SubscriberLibrary that tests script and
 * inspect. A call is logged and given its status, then takes effect on the handle if it has an
 * effect, and last runs the test's hook or throws, outside the lock. Handles are invented
 * addresses that serve as map keys. Messages and losses are delivered through the stored callbacks
 * on the caller's thread, and a release waits on the condition variable until the callbacks
 * running on its handle have returned.
 */
#include "fakes/fake_subscriber.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace fake {

namespace {
// How long a release waits for the handle's callbacks under way.
constexpr std::chrono::seconds kCallbackWatchdog(5);
}  // namespace

SubscriberLibrary& SubscriberLibrary::instance() {
  static SubscriberLibrary library;
  return library;
}

// next_handle is not set back, so a handle from before the reset is not given out again and a late
// call with it finds no entry. No callback may be under way here: clearing `handles` destroys the
// entry that end_callback still has to count down.
void SubscriberLibrary::reset() {
  std::lock_guard<std::mutex> lock(mutex);
  scripted.clear();
  always.clear();
  hooks.clear();
  throwing.clear();
  log.clear();
  handles.clear();
  newest = nullptr;
  channel = -1;
  format = -1;
}

void SubscriberLibrary::script(const std::string& name, std::vector<int> statuses) {
  std::lock_guard<std::mutex> lock(mutex);
  // Replaces whatever was still queued under this name. With {0, -1} the first call succeeds, the
  // second returns -1 and later ones return 0.
  scripted[name] = std::deque<int>(statuses.begin(), statuses.end());
}

void SubscriberLibrary::fail_always(const std::string& name, int status) {
  std::lock_guard<std::mutex> lock(mutex);
  always[name] = status;
}

void SubscriberLibrary::on_call(const std::string& name,
                                std::function<void(video_scene_subscriber_t*)> hook) {
  std::lock_guard<std::mutex> lock(mutex);
  hooks[name] = std::move(hook);
}

void SubscriberLibrary::throw_once(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex);
  throwing[name] = true;
}

void SubscriberLibrary::after_call(const std::string& name,
                                   video_scene_subscriber_t* handle) {
  // The hook is copied under the lock and run after it is released, so that it may call the fake
  // or deliver a callback itself; the mutex is not recursive, and a hook run under it would
  // deadlock.
  std::function<void(video_scene_subscriber_t*)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto throws = throwing.find(name);
    if (throws != throwing.end() && throws->second) {
      // Cleared first, so that one call alone throws. By now the call has been through next_status
      // and had its effect, and a hook of the same name is skipped.
      throws->second = false;
      throw std::bad_alloc();
    }
    auto it = hooks.find(name);
    if (it != hooks.end()) hook = it->second;
  }
  if (hook) hook(handle);
}

void SubscriberLibrary::note(const std::string& event, video_scene_subscriber_t* handle) {
  std::lock_guard<std::mutex> lock(mutex);
  log.push_back({event, handle, std::chrono::steady_clock::now()});
  // wait_for_count counts noted events like calls, so its waiters must be woken here too.
  changed.notify_all();
}

std::vector<SubscriberCall> SubscriberLibrary::calls() const {
  std::lock_guard<std::mutex> lock(mutex);
  return log;
}

std::vector<std::string> SubscriberLibrary::call_names() const {
  std::vector<std::string> names;
  // calls() takes the lock and returns a copy; locking here as well would deadlock.
  for (const SubscriberCall& call : calls()) names.push_back(call.name);
  return names;
}

int SubscriberLibrary::count(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex);
  int n = 0;
  for (const SubscriberCall& call : log) n += call.name == name;
  return n;
}

int SubscriberLibrary::deletes_of(video_scene_subscriber_t* handle) const {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = handles.find(handle);
  // Deleted handles stay in the map, so a second delete shows up as 2 here instead of being lost.
  return it == handles.end() ? 0 : it->second.deletes;
}

int SubscriberLibrary::live_handles() const {
  std::lock_guard<std::mutex> lock(mutex);
  int n = 0;
  for (const auto& entry : handles) n += !entry.second.deleted;
  return n;
}

video_scene_subscriber_t* SubscriberLibrary::last_created() const {
  std::lock_guard<std::mutex> lock(mutex);
  return newest;
}

int SubscriberLibrary::last_channel() const {
  std::lock_guard<std::mutex> lock(mutex);
  return channel;
}

int SubscriberLibrary::last_format() const {
  std::lock_guard<std::mutex> lock(mutex);
  return format;
}

bool SubscriberLibrary::wait_for_count(const std::string& name, int n,
                                       int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex);
  // The wait gives up the lock, so calls can be logged meanwhile. The whole log is counted each
  // time, so calls made before the wait began count as well, and count() cannot be used because it
  // would lock the mutex again. The result is false if the time runs out first.
  return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    int seen = 0;
    for (const SubscriberCall& call : log) seen += call.name == name;
    return seen >= n;
  });
}

int SubscriberLibrary::next_status(const std::string& name,
                                   video_scene_subscriber_t* handle) {
  std::lock_guard<std::mutex> lock(mutex);
  try {
    log.push_back({name, handle, std::chrono::steady_clock::now()});
  } catch (const std::bad_alloc&) {
    // The call goes unrecorded; it still answers.
  }
  changed.notify_all();
  auto fixed = always.find(name);
  // A fixed status wins over a script and leaves the queue as it is.
  if (fixed != always.end()) return fixed->second;
  auto queued = scripted.find(name);
  if (queued == scripted.end() || queued->second.empty()) return 0;
  const int status = queued->second.front();
  queued->second.pop_front();
  return status;
}

video_scene_subscriber_t* SubscriberLibrary::create(int channel_number, int format_number,
                                                    void* user_data) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    channel = channel_number;
    format = format_number;
  }
  // next_status takes the lock itself, so it must not be held across this call. The record is
  // logged with a null handle, since none exists yet, and keeps it when the creation fails.
  if (next_status("create", nullptr) != 0) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  auto* handle = reinterpret_cast<video_scene_subscriber_t*>(next_handle);
  // Handles run 0x1000, 0x1010, 0x1020 and so on; they are never dereferenced.
  next_handle += 0x10;
  try {
    handles[handle].user_data = user_data;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  newest = handle;
  // This call's record: the latest create without a handle, wherever a note
  // or another call came in after it.
  for (auto call = log.rbegin(); call != log.rend(); ++call) {
    if (call->name == "create" && call->handle == nullptr) {
      call->handle = handle;
      break;
    }
  }
  return handle;
}

int SubscriberLibrary::set_message_callback(video_scene_subscriber_t* h,
                                            video_scene_on_message_arrived_fn f) {
  const int status = next_status("set_on_message_arrived_callback", h);
  // A scripted failure leaves the callback set earlier in place. A handle that is not in the map
  // changes nothing but still gets its status.
  if (status == 0) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(h);
    if (it != handles.end()) it->second.on_message = f;
  }
  return status;
}

int SubscriberLibrary::set_disconnect_callback(video_scene_subscriber_t* h,
                                               video_scene_on_disconnect_fn f) {
  const int status = next_status("set_on_disconnect_callback", h);
  if (status == 0) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(h);
    if (it != handles.end()) it->second.on_disconnect = f;
  }
  return status;
}

// Like the real library, releasing a handle waits for its callbacks under
// way, and no callback starts afterwards.
int SubscriberLibrary::release(const std::string& name, video_scene_subscriber_t* h) {
  // The status is only what the caller is told: even when it is non-zero, the callbacks are
  // cleared and a delete is counted.
  const int status = next_status(name, h);
  std::unique_lock<std::mutex> lock(mutex);
  auto it = handles.find(h);
  if (it == handles.end()) return status;
  // The reference holds while the wait gives up the lock, because insertions into a std::map do
  // not move its entries.
  Handle& state = it->second;
  // Cleared before the wait, so a delivery that begins during it finds no callback to run. One
  // already under way uses its own copy.
  state.on_message = nullptr;
  state.on_disconnect = nullptr;
  // A callback that never returns is a deadlock in the code under test: it
  // fails at once, naming what was awaited, rather than at the test's limit.
  // Returning instead would let the callback outlive its handle.
  if (!changed.wait_for(lock, kCallbackWatchdog, [&] { return state.callbacks_running == 0; })) {
    // A callback that releases its own handle ends here too, because its count cannot drop until
    // this function returns.
    std::fprintf(stderr,
                 "fake subscriber library: video_scene_subscriber_%s waited %lld s for a "
                 "callback under way to return\n",
                 name.c_str(), static_cast<long long>(kCallbackWatchdog.count()));
    std::abort();
  }
  // After an unsubscribe the handle still counts as live and can be given callbacks again.
  if (name == "delete") {
    state.deleted = true;
    ++state.deletes;
  }
  return status;
}

// The caller must hold the mutex, and after a true result must call end_callback without holding
// it. `state` is untouched when the result is false.
bool SubscriberLibrary::begin_callback(video_scene_subscriber_t* h, Handle*& state) {
  auto it = handles.find(h);
  if (it == handles.end() || it->second.deleted || it->second.disconnected) return false;
  state = &it->second;
  ++state->callbacks_running;
  return true;
}

void SubscriberLibrary::end_callback(Handle* state) {
  std::lock_guard<std::mutex> lock(mutex);
  --state->callbacks_running;
  changed.notify_all();
}

bool SubscriberLibrary::deliver_message(video_scene_subscriber_t* h, void* message) {
  Handle* state = nullptr;
  video_scene_on_message_arrived_fn callback;
  void* user_data;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Raising the count and copying the callback happen under one lock, so a release on another
    // thread either sees the count and waits, or has already cleared the callback.
    if (!begin_callback(h, state)) return false;
    callback = state->on_message;
    user_data = state->user_data;
  }
  // Runs without the lock, so the callback may call the library itself.
  if (callback != nullptr) callback(message, user_data);
  end_callback(state);
  return callback != nullptr;
}

bool SubscriberLibrary::deliver_disconnect(video_scene_subscriber_t* h) {
  Handle* state = nullptr;
  video_scene_on_disconnect_fn callback;
  void* user_data;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!begin_callback(h, state)) return false;
    callback = state->on_disconnect;
    user_data = state->user_data;
    // Set before the callback runs, so deliveries attempted from within it are already refused.
    // Without a callback the loss is not used up and can still be reported later.
    state->disconnected = callback != nullptr;
  }
  if (callback != nullptr) callback(user_data);
  end_callback(state);
  return callback != nullptr;
}

}  // namespace fake

using fake::SubscriberLibrary;

extern "C" {

video_scene_subscriber_t* video_scene_subscriber_create(int channel, int format,
                                                        void* user_data) {
  video_scene_subscriber_t* handle =
      SubscriberLibrary::instance().create(channel, format, user_data);
  // Also runs after a failed creation, with a null handle. If it throws, the handle already exists
  // and counts as live although the caller never receives it.
  SubscriberLibrary::instance().after_call("create", handle);
  return handle;
}
int video_scene_subscriber_set_velocity_enabled(video_scene_subscriber_t* s) {
  const int status = SubscriberLibrary::instance().next_status("set_velocity_enabled", s);
  SubscriberLibrary::instance().after_call("set_velocity_enabled", s);
  return status;
}
int video_scene_subscriber_set_bounding_box_enabled(video_scene_subscriber_t* s) {
  const int status = SubscriberLibrary::instance().next_status("set_bounding_box_enabled", s);
  SubscriberLibrary::instance().after_call("set_bounding_box_enabled", s);
  return status;
}
int video_scene_subscriber_set_on_message_arrived_callback(
    video_scene_subscriber_t* s, video_scene_on_message_arrived_fn callback) {
  const int status = SubscriberLibrary::instance().set_message_callback(s, callback);
  // The callback is stored by now, so a hook on this name can already deliver a message to it.
  SubscriberLibrary::instance().after_call("set_on_message_arrived_callback", s);
  return status;
}
int video_scene_subscriber_set_on_disconnect_callback(
    video_scene_subscriber_t* s, video_scene_on_disconnect_fn callback) {
  const int status = SubscriberLibrary::instance().set_disconnect_callback(s, callback);
  SubscriberLibrary::instance().after_call("set_on_disconnect_callback", s);
  return status;
}
int video_scene_subscriber_subscribe(video_scene_subscriber_t* s) {
  // Delivery does not depend on this call: a handle with a callback set can deliver before it.
  const int status = SubscriberLibrary::instance().next_status("subscribe", s);
  SubscriberLibrary::instance().after_call("subscribe", s);
  return status;
}
int video_scene_subscriber_unsubscribe(video_scene_subscriber_t* s) {
  const int status = SubscriberLibrary::instance().release("unsubscribe", s);
  SubscriberLibrary::instance().after_call("unsubscribe", s);
  return status;
}
int video_scene_subscriber_delete(video_scene_subscriber_t* s) {
  const int status = SubscriberLibrary::instance().release("delete", s);
  // The handle is already marked deleted when the hook runs, so a delivery from there returns
  // false.
  SubscriberLibrary::instance().after_call("delete", s);
  return status;
}

}  // extern "C"
