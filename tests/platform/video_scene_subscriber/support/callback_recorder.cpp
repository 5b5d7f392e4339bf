/*
 * Turns the library's callbacks into state that a test's thread can wait for. The two static
 * callbacks find their recorder through the user data, record under the mutex, run the test's hook
 * unlocked, then lock again to lower the running count. Each change notifies one condition
 * variable, on which the wait functions sleep until their predicate holds.
 */
#include "callback_recorder.h"

#include "scene.h"

namespace vss_test {

int CallbackRecorder::register_on(video_scene_subscriber_t* s) {
  // A nonzero status ends the registration here, leaving the disconnect callback unset.
  if (const int status = video_scene_subscriber_set_on_message_arrived_callback(s, &on_message)) {
    return status;
  }
  return video_scene_subscriber_set_on_disconnect_callback(s, &on_disconnect);
}

void CallbackRecorder::on_message(void* message, void* user_data) {
  auto* self = static_cast<CallbackRecorder*>(user_data);
  const auto* area = static_cast<const scene_area_t*>(message);
  const auto* bytes = static_cast<const std::uint8_t*>(area->data);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    // The bytes are copied, so the record does not depend on the area once the callback has
    // returned.
    self->messages_.emplace_back(bytes, bytes + area->size);
    self->threads_.push_back(std::this_thread::get_id());
    // Raised in the same locked step as the message is stored, so a thread that has seen the
    // message cannot find the recorder idle before this body ends.
    ++self->running_;
    self->changed_.notify_all();
  }
  // Runs without the lock, because the hook may call the recorder's own methods and the mutex is
  // not recursive.
  if (self->after_message) self->after_message();
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    --self->running_;
    // Under the lock: once the waiter sees the count fall, it may destroy
    // the recorder, condition variable included.
    self->changed_.notify_all();
  }
}

void CallbackRecorder::on_disconnect(void* user_data) {
  auto* self = static_cast<CallbackRecorder*>(user_data);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->disconnects_;
    self->threads_.push_back(std::this_thread::get_id());
    ++self->running_;
    self->changed_.notify_all();
  }
  if (self->after_disconnect) self->after_disconnect();
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    --self->running_;
    // Under the lock: once the waiter sees the count fall, it may destroy
    // the recorder, condition variable included.
    self->changed_.notify_all();
  }
}

template <typename Predicate>
bool CallbackRecorder::wait(Predicate predicate, std::chrono::seconds patience) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, patience, predicate);
}

bool CallbackRecorder::wait_for_messages(std::size_t count, std::chrono::seconds patience) {
  // The count runs from the recorder's construction, and at-least is enough, since more messages
  // may arrive before the waiter wakes.
  return wait([&] { return messages_.size() >= count; }, patience);
}

bool CallbackRecorder::wait_for_disconnects(int count, std::chrono::seconds patience) {
  return wait([&] { return disconnects_ >= count; }, patience);
}

void CallbackRecorder::put_status(int status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    changed_.notify_all();
  }
}

std::optional<int> CallbackRecorder::wait_for_status() {
  if (!wait([&] { return status_.has_value(); })) return std::nullopt;
  // The wait gave up its lock on returning, so the read needs a new one.
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::vector<std::vector<std::uint8_t>> CallbackRecorder::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

int CallbackRecorder::disconnects() {
  std::lock_guard<std::mutex> lock(mutex_);
  return disconnects_;
}

std::size_t CallbackRecorder::message_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

bool CallbackRecorder::any_on_thread(std::thread::id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& t : threads_) {
    if (t == id) return true;
  }
  return false;
}

bool CallbackRecorder::in_callback() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ > 0;
}

}  // namespace vss_test

namespace vss_test {

bool CallbackRecorder::wait_until_idle() {
  // Also true when no callback has started yet, so wait for the expected message or disconnect
  // first.
  return wait([&] { return running_ == 0; });
}

}  // namespace vss_test
