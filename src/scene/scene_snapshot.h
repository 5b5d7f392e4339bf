// One scene as the block keeps it: the objects' velocities and boxes after
// fixed-point conversion, and the scene's timestamp.
#ifndef VESK_SCENE_SCENE_SNAPSHOT_H
#define VESK_SCENE_SCENE_SNAPSHOT_H

#include <cstdint>

namespace vesk {

// In the scene's own velocity units.
struct ObjectVelocity {
  double x;
  double y;
};

// The scene's four box values, in the scene's order.
struct ObjectBox {
  double values[4];
};

// The scene's 8 timestamp bytes, carried as they came.
using SceneTimestamp = std::uint64_t;

}  // namespace vesk

#endif  // VESK_SCENE_SCENE_SNAPSHOT_H
