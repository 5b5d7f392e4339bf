// The bench programs' view into a block: the friend the block grants to its
// tests, defined here for these programs alone (they link no test code).
#ifndef VESK_BENCH_BLOCK_PEER_H
#define VESK_BENCH_BLOCK_PEER_H

#include <cstddef>

#include "vesk_block.h"

namespace vesk {

struct VeskBlockTestPeer {
  static const void* scene_mutex(VeskBlock& block) { return &block.scene_mutex; }
  static bool task_active(VeskBlock& block) {
    MutexLock lock(block.task_mutex);
    return block.task_state != VeskBlock::TaskState::idle;
  }
  static std::size_t snapshot_size(VeskBlock& block) {
    MutexLock lock(block.scene_mutex);
    return block.scene_velocities.size();
  }
  static std::vector<ObjectVelocity> velocities(VeskBlock& block) {
    MutexLock lock(block.scene_mutex);
    return block.scene_velocities;
  }
  static std::vector<ObjectBox> boxes(VeskBlock& block) {
    MutexLock lock(block.scene_mutex);
    return block.scene_boxes;
  }
};

}  // namespace vesk

#endif  // VESK_BENCH_BLOCK_PEER_H
