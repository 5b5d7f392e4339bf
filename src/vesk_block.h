// VeskBlock: one subscription to the video scene service for one channel,
// turned into per-object pixel speeds and float boxes on two out-ports.
//
// Threads that meet here:
//   - the framework's thread: constructor, process(), destructor (never two
//     at once);
//   - the connection task's thread: connect_loop() and connect();
//   - the subscriber library's threads: on_message_arrived(), on_disconnect().
#ifndef VESK_VESK_BLOCK_H
#define VESK_VESK_BLOCK_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "pelorin/pelorin.h"
#include "scene/scene_snapshot.h"
#include "scene/subscriber.h"
#include "thread_annotations.h"
#include "vesk/payloads.h"
#include "video_scene_subscriber.h"

namespace vesk {

class VeskBlock : public Pelorin::Block {
 public:
  VeskBlock(std::string name, const Pelorin::BlockConfiguration& configuration);
  ~VeskBlock() override;

  bool process() override;

 private:
  friend void on_message_arrived(void* message, void* user_data) noexcept;
  friend void on_disconnect(void* user_data) noexcept;
  friend struct VeskBlockTestPeer;

  // Connection (scene/connection.cpp, which lists the transitions of
  // TaskState; the handle helpers in scene/subscriber.cpp).
  enum class TaskState { idle, between_attempts, attempting, attempt_lost };
  enum class AttemptOutcome { subscribed, failed, gave_up };
  void start_connect_task();
  void start_connect_task_locked() VESK_REQUIRES(task_mutex);
  static void run_connect_task(VeskBlock* block) noexcept;
  void connect_loop();
  // Whether the task goes on with an attempt (false once it must stop).
  bool begin_attempt() VESK_EXCLUDES(task_mutex);
  bool connect();
  // Whether the task goes on after this outcome.
  bool end_attempt(AttemptOutcome outcome) VESK_EXCLUDES(task_mutex);
  void handle_disconnect() noexcept VESK_EXCLUDES(task_mutex);
  void stop_connection() noexcept VESK_EXCLUDES(task_mutex);

  // Scene intake (scene/message_handler.cpp).
  void take_scene(void* message);

  Pelorin::EventPort* scene_event;
  // Set by connect(); taken (exchanged for null) by a disconnect report, by
  // an attempt whose subscription was lost while it finished, and when the
  // block stops. Always sequentially consistent.
  std::atomic<video_scene_subscriber_t*> subscriber;
  // Set once when destruction begins; polled by the connection task before
  // each attempt and checked before any task is started.
  std::atomic<bool> stop_requested;
  std::int32_t width;
  std::int32_t height;
  std::int32_t channel_num;
  bool exposure_enabled;
  ExposureInPort* exposure_in;
  PixelVelOutPort* pixel_vel_out;
  BoundingBoxOutPort* bounding_box_out;

  // Serialises the connection task's state, which the framework's thread,
  // the task and any number of disconnect reports reach at the same time.
  // Never held while calling the subscriber library or waiting for the task.
  Mutex task_mutex;
  std::future<void> connect_task VESK_GUARDED_BY(task_mutex);
  TaskState task_state VESK_GUARDED_BY(task_mutex) = TaskState::idle;
  // A subscriber whose subscription is gone, waiting to be deleted off the
  // library's callback thread (by the next attempt, or when the block stops).
  SubscriberGuard dropped_subscriber VESK_GUARDED_BY(task_mutex);

  // Guards the snapshot between the library's threads (writer) and the
  // framework's thread (reader). The snapshot's only lock.
  Mutex scene_mutex;
  std::vector<ObjectVelocity> scene_velocities VESK_GUARDED_BY(scene_mutex);
  std::vector<ObjectBox> scene_boxes VESK_GUARDED_BY(scene_mutex);
  SceneTimestamp scene_timestamp VESK_GUARDED_BY(scene_mutex);

  // Framework thread only: the storage that bounding_box_out points into.
  std::vector<std::array<float, 4>> out_boxes;

  // Publishes the first `count` boxes of out_boxes on the boxes port, with a
  // null pointer when there are none. Framework thread only.
  void publish_boxes(std::size_t count) {
    bounding_box_out->value.count = static_cast<std::uint32_t>(count);
    bounding_box_out->value.boxes = count == 0 ? nullptr : out_boxes.data();
    bounding_box_out->value_ptr = &bounding_box_out->value;
    bounding_box_out->updated = true;
  }
};

}  // namespace vesk

#endif  // VESK_VESK_BLOCK_H
