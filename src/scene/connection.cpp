// The block's connection to the video scene service, in the order its steps
// happen: the task is started, attempts to connect once a second until one
// ends without a subscriber error, answers a lost subscription by starting
// over, and is stopped when the block is destroyed.
//
// The task's state, `task_state`, under task_mutex:
//
//   idle              no task runs: none started yet, or the last one ended
//   between_attempts  a task runs outside connect(): just started, or
//                     sleeping after a failed attempt
//   attempting        connect() is under way
//   attempt_lost      connect() is under way, and a loss has been reported
//                     since it began
//
// Its transitions, each made under task_mutex by the function named:
//
// | event                                | from             | to               |
// |--------------------------------------|------------------|------------------|
// | start_connect_task() (1)             | idle             | between_attempts |
// | begin_attempt() (2)                  | between_attempts | attempting       |
// | begin_attempt() (2), stop requested  | between_attempts | idle             |
// | end_attempt(failed) (3)              | attempting or    | between_attempts |
// |                                      | attempt_lost     |                  |
// | end_attempt(gave_up) (4)             | attempting or    | idle             |
// |                                      | attempt_lost     |                  |
// | end_attempt(subscribed)              | attempting       | idle             |
// | end_attempt(subscribed) (5)          | attempt_lost     | between_attempts |
// | handle_disconnect() (6)              | attempting       | attempt_lost     |
// | handle_disconnect() (6)              | idle             | as (1)           |
//
// Any other event leaves the state as it is; a start outside `idle` in
// particular starts nothing.
//   (1) Refused once stop_requested is set; otherwise a new thread runs
//       connect_loop().
//   (2) The dropped handle, if there is one, is taken, and deleted once the
//       lock is released.
//   (3) connect() threw a SceneSubscriberException: one second's sleep, then
//       the next attempt.
//   (4) connect() returned false (no subscriber could be made) or threw
//       anything else: the task ends and no further attempt is made.
//   (5) The subscription just made is already lost: its handle is deleted
//       (if handle_disconnect() has not dropped it) and the next attempt
//       follows at once.
//   (6) In every state, the handle that `subscriber` holds, if any, moves to
//       `dropped_subscriber`.
// stop_connection() sets stop_requested, waits for the task, which ends in
// `idle`, and then deletes the dropped handle and closes the live one.
//
// Why it is sound:
//   - At most one task runs: only `idle` starts one, and the task itself
//     returns to `idle`, under task_mutex, in the same step in which it
//     decides to end. Asking the future instead would leave a window in which
//     a finished-but-not-yet-returned task hides a loss.
//   - No task starts once stop_requested is set: it is set under task_mutex,
//     and every start checks it under the same lock.
//   - A loss reported while an attempt is under way belongs to the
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
#include <system_error>
#include <utility>

#include "ilog.h"
#include "scene/callbacks.h"
#include "scene/connection_seams.h"
#include "scene/subscriber.h"
#include "vesk_block.h"

namespace vesk {

namespace {

// A task that an unexpected error ends says so: a block that had stopped
// connecting without a word would look like one merely waiting for the
// service.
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

void check(int status, const char* what_failed) {
  if (status != 0) throw SceneSubscriberException(what_failed, status);
}

}  // namespace

// Start: from the constructor, and from a loss reported while idle.

void VeskBlock::start_connect_task() {
  MutexLock lock(task_mutex);
  start_connect_task_locked();
}

void VeskBlock::start_connect_task_locked() {
  if (stop_requested.load() || task_state != TaskState::idle) return;
  std::future<void> task =
      connection_seams::launch_task.load()(&VeskBlock::run_connect_task, this);
  task_state = TaskState::between_attempts;
  // Releasing the previous task joins its thread, which has already left
  // connect_loop() and needs nothing more of this block.
  connect_task = std::move(task);
}

// The task's thread.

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
    connection_seams::connect_returned.load()();
    if (!end_attempt(subscribed ? AttemptOutcome::subscribed
                                : AttemptOutcome::gave_up)) {
      return;
    }
  }
}

bool VeskBlock::begin_attempt() {
  SubscriberGuard lost;  // deleted once the lock below is released
  MutexLock lock(task_mutex);
  lost = std::move(dropped_subscriber);
  const bool go_on = !stop_requested.load();
  task_state = go_on ? TaskState::attempting : TaskState::idle;
  return go_on;
}

// One attempt. The first failure ends it; the guard deletes the handle on
// every way out but success.
bool VeskBlock::connect() {
  SubscriberGuard handle(video_scene_subscriber_create(
      channel_num, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, this));
  if (!handle) {
    Pelorin::ilog(1) << "Could not create subscriber\n";
    return false;
  }
  check(video_scene_subscriber_set_velocity_enabled(handle.get()),
        "Could not activate motion vector");
  check(video_scene_subscriber_set_bounding_box_enabled(handle.get()),
        "Could not activate bounding boxes");
  check(video_scene_subscriber_set_on_message_arrived_callback(
            handle.get(), on_message_arrived),
        "Could not register on_message_arrived callback");
  check(video_scene_subscriber_set_on_disconnect_callback(handle.get(),
                                                          on_disconnect),
        "Could not register disconnect callback");
  check(video_scene_subscriber_subscribe(handle.get()),
        "Could not find a video scene provider");
  subscriber.store(handle.get());
  handle.release();
  return true;
}

bool VeskBlock::end_attempt(AttemptOutcome outcome) {
  SubscriberGuard lost;  // deleted once the lock below is released
  MutexLock lock(task_mutex);
  const bool was_lost = task_state == TaskState::attempt_lost;
  bool go_on = false;
  switch (outcome) {
    case AttemptOutcome::failed:
      go_on = true;
      break;
    case AttemptOutcome::gave_up:
      go_on = false;
      break;
    case AttemptOutcome::subscribed:
      // Lost before connect() stored the handle: it is still here. Lost
      // after: handle_disconnect() has dropped it already.
      if (was_lost) lost.reset(subscriber.exchange(nullptr));
      go_on = was_lost;
      break;
  }
  task_state = go_on ? TaskState::between_attempts : TaskState::idle;
  return go_on;
}

// The library's thread: the subscription is lost.

void on_disconnect(void* user_data) noexcept {
  static_cast<VeskBlock*>(user_data)->handle_disconnect();
}

void VeskBlock::handle_disconnect() noexcept {
  MutexLock lock(task_mutex);
  if (video_scene_subscriber_t* lost = subscriber.exchange(nullptr)) {
    // Empty: every handle stored was made by an attempt that emptied it.
    dropped_subscriber.reset(lost);
  }
  switch (task_state) {
    case TaskState::attempting:
      task_state = TaskState::attempt_lost;
      return;
    case TaskState::between_attempts:
    case TaskState::attempt_lost:
      return;
    case TaskState::idle:
      break;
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

// The framework's thread: the block is being destroyed.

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

  SubscriberGuard lost;
  video_scene_subscriber_t* live;
  {
    MutexLock lock(task_mutex);
    lost = std::move(dropped_subscriber);
    // Taken rather than read, so that a loss reported while it closes finds
    // nothing left to drop.
    live = subscriber.exchange(nullptr);
  }
  lost.reset();
  if (live != nullptr) close_subscriber(live);
}

}  // namespace vesk
