// Scene messages for the benchmarks, encoded by the scene library's own
// writer, and a block to feed them to.
#ifndef VESK_BENCH_BENCH_SCENES_H
#define VESK_BENCH_BENCH_SCENES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene.h"
#include "vesk_block.h"

namespace vesk_bench {

// One encoded message of `objects` objects, each with a velocity and a box.
struct SceneMessage {
  explicit SceneMessage(std::size_t objects);
  SceneMessage(const SceneMessage&) = delete;
  SceneMessage& operator=(const SceneMessage&) = delete;
  // What the subscriber library hands to the message callback.
  void* as_message() { return &area; }

  std::vector<std::uint8_t> bytes;
  scene_area_t area;
};

// A block (640x480, channel 1) whose connection task has already given up
// (the stub subscriber library answers no_subscriber); logs are discarded.
std::unique_ptr<vesk::VeskBlock> make_quiet_block();

}  // namespace vesk_bench

#endif  // VESK_BENCH_BENCH_SCENES_H
