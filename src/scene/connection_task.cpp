// The connection task: connects in the background from construction on,
// retries once a second, reconnects after a lost subscription, and stops
// when the block is destroyed.
//
// Rules that keep it sound (task_mutex guards everything named here but the
// two atomics):
//   - At most one task runs: `task_active` is set when a task starts and
//     cleared by the task itself, under task_mutex, in the same step in which
//     it decides to end. Asking the future instead would leave a window in
//     which a finished-but-not-yet-returned task hides a disconnect.
//   - No task starts once stop_requested is set: it is set under task_mutex,
//     and every start checks it under the same lock.
//   - A disconnect reported while an attempt is under way belongs to the
//     subscription that attempt may just have made (the library reports a
//     loss only for a subscribed handle, and each subscription at most once).
//     The attempt then drops its handle and tries again at once, so the block
//     never keeps a dead handle.
//   - A lost handle is deleted, not unsubscribed (its subscription is gone),
//     and never on the library's callback thread: the next attempt or
//     stop_connection() deletes it, whichever comes first, exactly once. Each
//     attempt empties `dropped_subscriber` before it can make a handle, so
//     the slot never has to hold two.
//   - Deleting or closing a handle happens without task_mutex held: the
//     library may wait for a callback that is itself waiting for the lock.
#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "ilog.h"
#include "scene/callbacks.h"
#include "scene/connection_seams.h"
#include "scene/subscriber.h"
#include "vesk_block.h"

namespace vesk {

namespace connection_seams {

unsigned real_sleep(unsigned seconds) { return ::sleep(seconds); }

std::future<void> launch_thread(void (*body)(VeskBlock*), VeskBlock* block) {
  return std::async(std::launch::async, body, block);
}

std::atomic<Sleeper> sleep_seconds{&real_sleep};
std::atomic<Launcher> launch_task{&launch_thread};

}  // namespace connection_seams

namespace {

// A mend: a task that an unexpected error ends says so, rather than ending
// silently. A block that has stopped connecting without a word would look
// like one that is merely waiting for the service.
void log_task_ended(const char* what) noexcept {
  try {
    Pelorin::ilog(1) << "Scene connection task ended: " << what;
  } catch (...) {
  }
}

void log_task_not_started(const char* what) noexcept {
  try {
    Pelorin::ilog(1) << "Could not start the scene connection task: " << what;
  } catch (...) {
  }
}

}  // namespace

void VeskBlock::start_connect_task() {
  MutexLock lock(task_mutex);
  start_connect_task_locked();
}

void VeskBlock::start_connect_task_locked() {
  if (stop_requested.load() || task_active) return;
  std::future<void> task =
      connection_seams::launch_task.load()(&VeskBlock::run_connect_task, this);
  task_active = true;
  // Releasing the previous task joins its thread, which has already left
  // connect_loop() and needs nothing more of this block.
  connect_task = std::move(task);
}

void VeskBlock::run_connect_task(VeskBlock* block) noexcept {
  try {
    block->connect_loop();
  } catch (const std::exception& error) {
    log_task_ended(error.what());
  } catch (...) {
    log_task_ended("unknown exception");
  }
}

void VeskBlock::connect_loop() {
  while (begin_attempt()) {
    bool subscribed;
    try {
      subscribed = connect();
    } catch (const SceneSubscriberException&) {
      end_attempt(AttemptOutcome::failed);
      connection_seams::sleep_seconds.load()(1);
      continue;
    } catch (...) {
      end_attempt(AttemptOutcome::gave_up);
      throw;
    }
    if (!end_attempt(subscribed ? AttemptOutcome::subscribed
                                : AttemptOutcome::gave_up)) {
      return;
    }
  }
}

bool VeskBlock::begin_attempt() {
  video_scene_subscriber_t* lost;
  bool go_on;
  {
    MutexLock lock(task_mutex);
    lost = std::exchange(dropped_subscriber, nullptr);
    go_on = !stop_requested.load();
    if (go_on) {
      attempt_in_progress = true;
      attempt_lost = false;
    } else {
      task_active = false;
    }
  }
  if (lost != nullptr) delete_subscriber(lost);
  return go_on;
}

bool VeskBlock::end_attempt(AttemptOutcome outcome) {
  video_scene_subscriber_t* lost = nullptr;
  bool go_on = false;
  {
    MutexLock lock(task_mutex);
    attempt_in_progress = false;
    switch (outcome) {
      case AttemptOutcome::failed:
        go_on = true;
        break;
      case AttemptOutcome::gave_up:
        go_on = false;
        break;
      case AttemptOutcome::subscribed:
        // Lost before connect() stored the handle: it is still here. Lost
        // after: on_disconnect() has moved it to dropped_subscriber already.
        if (attempt_lost) lost = subscriber.exchange(nullptr);
        go_on = attempt_lost;
        break;
    }
    if (!go_on) task_active = false;
  }
  if (lost != nullptr) delete_subscriber(lost);
  return go_on;
}

void on_disconnect(void* user_data) noexcept {
  static_cast<VeskBlock*>(user_data)->handle_disconnect();
}

void VeskBlock::handle_disconnect() noexcept {
  MutexLock lock(task_mutex);
  if (video_scene_subscriber_t* lost = subscriber.exchange(nullptr)) {
    dropped_subscriber = lost;
  }
  if (attempt_in_progress) {
    attempt_lost = true;
    return;
  }
  try {
    start_connect_task_locked();
  } catch (const std::exception& error) {
    // The block stays without a task; it is deleted as usual, and the handle
    // dropped above goes when it stops.
    log_task_not_started(error.what());
  } catch (...) {
    log_task_not_started("unknown exception");
  }
}

void VeskBlock::stop_connection() noexcept {
  {
    std::future<void> task;
    {
      MutexLock lock(task_mutex);
      stop_requested.store(true);
      task = std::move(connect_task);
    }
    try {
      if (!task.valid()) throw std::future_error(std::future_errc::no_state);
      task.wait();
    } catch (const std::exception& error) {
      Pelorin::ilog(1) << error.what();
    }
  }  // the task's thread is joined here

  video_scene_subscriber_t* lost;
  video_scene_subscriber_t* live;
  {
    MutexLock lock(task_mutex);
    lost = std::exchange(dropped_subscriber, nullptr);
    // Taken rather than read, so that a disconnect reported while it closes
    // finds nothing left to drop.
    live = subscriber.exchange(nullptr);
  }
  if (lost != nullptr) delete_subscriber(lost);
  if (live != nullptr) close_subscriber(live);
}

}  // namespace vesk
