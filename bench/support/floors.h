// The floors the plug-in's two per-scene paths are measured against: the
// least code that does each path's whole job, on the same framework and
// scene libraries. A floor keeps no state between handler calls, logs only
// on paths the benchmark scenes never take, and has no seams or checks the
// job does not need.
#ifndef VESK_BENCH_FLOORS_H
#define VESK_BENCH_FLOORS_H

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "pelorin/pelorin.h"
#include "scene/scene_snapshot.h"
#include "vesk/payloads.h"

namespace vesk_bench {

// A block of the framework with the plug-in's ports, its snapshot and its
// outputs. process() is the processing step's floor.
class FloorBlock : public Pelorin::Block {
 public:
  FloorBlock(double width, double height);

  // The handler's floor: copy the scene, read the fraction bits and the
  // timestamp, walk the objects once converting each velocity and box into
  // two local lists that grow as they go, hand the lists and the timestamp
  // over under the lock (the previous lists released there), fire the event,
  // release the copy.
  void take_scene(void* message);

  // The processing step's floor: the two port checks, under the lock the
  // velocity copy (local to the call), the float boxes and the timestamp,
  // then one square root per velocity and both ports published.
  bool process() override;

  Pelorin::EventPort& event() { return *event_; }
  const std::vector<float>& speeds() const { return speeds_->value.values; }

 private:
  Pelorin::EventPort* event_;
  vesk::ExposureInPort* exposure_in_;
  vesk::PixelVelOutPort* speeds_;
  vesk::BoundingBoxOutPort* boxes_out_;
  double width_;
  double height_;
  bool enabled_ = true;

  // The snapshot's only lock, between the handler and the processing step.
  std::mutex mutex_;
  std::vector<vesk::ObjectVelocity> velocities_;
  std::vector<vesk::ObjectBox> boxes_;
  std::uint64_t timestamp_ = 0;

  // The published boxes' storage, kept from call to call.
  std::vector<std::array<float, 4>> out_boxes_;
};

}  // namespace vesk_bench

#endif  // VESK_BENCH_FLOORS_H
