// What the plug-in's unit tests share: block configurations and access to a
// block's insides.
#ifndef VESK_TESTS_TEST_SUPPORT_H
#define VESK_TESTS_TEST_SUPPORT_H

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pelorin/pelorin.h"
#include "vesk_block.h"

namespace vesk {

Pelorin::BlockConfiguration block_config(int width = 640, int height = 480,
                                         int channel = 3, bool debug_box = false);

// Reaches the members a test needs to see or set.
struct VeskBlockTestPeer {
  static video_scene_subscriber_t* subscriber(VeskBlock& block) {
    return block.subscriber.load();
  }
  static bool connect(VeskBlock& block) { return block.connect(); }
  // One connection task's body, on the calling thread.
  static void run_task(VeskBlock& block) { VeskBlock::run_connect_task(&block); }
  static video_scene_subscriber_t* take_subscriber(VeskBlock& block) {
    return block.subscriber.exchange(nullptr);
  }
  static bool stop_requested(VeskBlock& block) { return block.stop_requested.load(); }
  // Whether a connection task runs (has not yet decided to end).
  static bool task_active(VeskBlock& block) {
    MutexLock lock(block.task_mutex);
    return block.task_state != VeskBlock::TaskState::idle;
  }
  // The task's state by the name the table in scene/connection.cpp gives it.
  static const char* task_state(VeskBlock& block) {
    MutexLock lock(block.task_mutex);
    switch (block.task_state) {
      case VeskBlock::TaskState::idle: return "idle";
      case VeskBlock::TaskState::between_attempts: return "between_attempts";
      case VeskBlock::TaskState::attempting: return "attempting";
      case VeskBlock::TaskState::attempt_lost: return "attempt_lost";
    }
    return "?";
  }
  static void set_snapshot(VeskBlock& block, std::vector<ObjectVelocity> velocities,
                           std::vector<ObjectBox> boxes, SceneTimestamp timestamp) {
    MutexLock lock(block.scene_mutex);
    block.scene_velocities = std::move(velocities);
    block.scene_boxes = std::move(boxes);
    block.scene_timestamp = timestamp;
  }
  struct Snapshot {
    std::vector<ObjectVelocity> velocities;
    std::vector<ObjectBox> boxes;
    SceneTimestamp timestamp;
  };
  static Snapshot snapshot(VeskBlock& block) {
    MutexLock lock(block.scene_mutex);
    return {block.scene_velocities, block.scene_boxes, block.scene_timestamp};
  }
  // Where the snapshot's lists keep their entries.
  static const void* velocity_storage(VeskBlock& block) {
    MutexLock lock(block.scene_mutex);
    return block.scene_velocities.data();
  }
  static const void* box_storage(VeskBlock& block) {
    MutexLock lock(block.scene_mutex);
    return block.scene_boxes.data();
  }
  static const std::vector<std::array<float, 4>>& out_boxes(VeskBlock& block) {
    return block.out_boxes;
  }
};

}  // namespace vesk

#endif  // VESK_TESTS_TEST_SUPPORT_H
