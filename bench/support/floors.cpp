/*
 * Does a scene's whole trip through a block with as little code as possible. take_scene() decodes
 * a message into local lists, moves them into the snapshot under mutex_ and fires the event;
 * process() later finds the event triggered, copies the snapshot out under the same lock and
 * publishes speeds and boxes. The ports point at storage the block owns, which a later process()
 * overwrites.
 */
#include "support/floors.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "fixmath.h"
#include "scene.h"

namespace vesk_bench {

namespace {

// Lets the unique_ptr in take_scene() release the scene copy on the early returns as well as at
// the end.
struct SceneDeleter {
  void operator()(scene_t* scene) const noexcept { scene_delete(scene); }
};

// The block's speed formula, rounding step by step.
inline float pixel_speed(const vesk::ObjectVelocity& v, double width, double height) {
  // Each component is narrowed to float before it is squared in double, so the result can differ
  // from an all-double calculation. At 640x480, velocity (0.5, 0.5) gives sx = 160, sy = 120 and a
  // speed of 200.
  const float sx = static_cast<float>((width * v.x) * 0.5);
  const float sy = static_cast<float>((height * v.y) * 0.5);
  const double sy2 = static_cast<double>(sy) * static_cast<double>(sy);
  const double sx2 = static_cast<double>(sx) * static_cast<double>(sx);
  return static_cast<float>(std::sqrt(sy2 + sx2));
}

}  // namespace

FloorBlock::FloorBlock(double width, double height)
    : Pelorin::Block("floor", Pelorin::BlockConfiguration()),
      event_(make_eventport(vesk::kEventPortName)),
      exposure_in_(static_cast<vesk::ExposureInPort*>(add_inport(
          std::make_unique<vesk::ExposureInPort>(vesk::kExposurePortName,
                                                 Pelorin::Datatype(vesk::kExposureDatatype),
                                                 true)))),
      speeds_(static_cast<vesk::PixelVelOutPort*>(
          add_outport(std::make_unique<vesk::PixelVelOutPort>(
              vesk::kPixelVelPortName, Pelorin::Datatype(vesk::kPixelVelDatatype))))),
      boxes_out_(static_cast<vesk::BoundingBoxOutPort*>(
          add_outport(std::make_unique<vesk::BoundingBoxOutPort>(
              vesk::kBoundingBoxPortName, Pelorin::Datatype(vesk::kBoundingBoxDatatype))))),
      width_(width),
      height_(height) {
  boxes_out_->value = {0, nullptr};
  speeds_->value.timestamp = 0;
}

void FloorBlock::take_scene(void* message) {
  const std::unique_ptr<scene_t, SceneDeleter> scene(scene_copy_from_area(message));
  if (!scene) return;
  const void* value = nullptr;
  // A scene without fraction bits or a timestamp is dropped here: the previous snapshot stays and
  // no event fires.
  if (scene_get_prop(scene.get(), SCENE_PROP_FRAC_BITS, &value) <= 0) return;
  std::int32_t frac_bits = 0;
  std::memcpy(&frac_bits, value, sizeof frac_bits);
  const void* timestamp = nullptr;
  if (scene_get_prop(scene.get(), SCENE_PROP_TIMESTAMP, &timestamp) <= 0) return;
  // The mask keeps the index between 0 and 31 whatever the message holds: 8 stays 8, and 40 also
  // reads entry 8.
  const double scale = fx_xtod_tab[static_cast<std::uint32_t>(frac_bits) & 31u];

  std::vector<vesk::ObjectVelocity> velocities;
  std::vector<vesk::ObjectBox> boxes;
  for (const scene_object_t* object = scene_next_object(scene.get(), nullptr);
       object != nullptr; object = scene_next_object(scene.get(), object)) {
    // An object without a velocity is skipped whole, while one without a box still leaves its
    // velocity. The box list can therefore be the shorter one, and equal indices need not mean the
    // same object.
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_VELOCITY, &value) < 0) continue;
    std::int32_t velocity[2];
    std::memcpy(velocity, value, sizeof velocity);
    velocities.push_back({velocity[0] * scale, velocity[1] * scale});
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_BOUNDING_BOX, &value) < 0) continue;
    std::int16_t box[4];
    std::memcpy(box, value, sizeof box);
    boxes.push_back({{box[0] * scale, box[1] * scale, box[2] * scale, box[3] * scale}});
  }
  {
    // Both lists and the timestamp change under one lock, so process() can't pair one scene's
    // lists with another's timestamp.
    const std::lock_guard<std::mutex> lock(mutex_);
    // Move assignment releases the previous lists here, before the event.
    velocities_ = std::move(velocities);
    std::memcpy(&timestamp_, timestamp, sizeof timestamp_);
    boxes_ = std::move(boxes);
  }
  event_->fire();
}

bool FloorBlock::process() {
  if (exposure_in_->is_triggered()) {
    const auto& text = *static_cast<const string_type*>(exposure_in_->value_ptr);
    // Only the exact two bytes "on" enable output. The size is compared first, so memcmp never
    // reads past a shorter text.
    enabled_ = text.size == 2 && std::memcmp(text.data, "on", 2) == 0;
    if (!enabled_) {
      // Switching off publishes empty lists once, so readers don't keep the last scene's values.
      // Later calls return at the enabled_ check until the exposure port triggers again.
      boxes_out_->value = {0, nullptr};
      boxes_out_->value_ptr = &boxes_out_->value;
      boxes_out_->updated = true;
      speeds_->value.values.clear();
      speeds_->value_ptr = &speeds_->value;
      speeds_->updated = true;
      return true;
    }
  } else if (!enabled_) {
    return true;
  }
  if (!event_->is_triggered()) return true;

  std::uint64_t timestamp = 0;
  std::vector<vesk::ObjectVelocity> velocity_copy;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    velocity_copy = velocities_;
    // Boxes are converted straight into the reused output storage while locked; the square roots
    // wait until the lock is released, working on the local velocity copy.
    out_boxes_.resize(boxes_.size());
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      const double* from = boxes_[i].values;
      out_boxes_[i] = {static_cast<float>(from[0]), static_cast<float>(from[1]),
                       static_cast<float>(from[2]), static_cast<float>(from[3])};
    }
    timestamp = timestamp_;
  }

  pixel_vel& speeds = speeds_->value;
  speeds.timestamp = timestamp;
  speeds.values.resize(velocity_copy.size());
  for (std::size_t i = 0; i < velocity_copy.size(); ++i) {
    speeds.values[i] = pixel_speed(velocity_copy[i], width_, height_);
  }
  speeds_->value_ptr = &speeds;
  speeds_->updated = true;

  // The pointer is taken after the resize, which may have moved the storage.
  boxes_out_->value = {static_cast<std::uint32_t>(out_boxes_.size()),
                       out_boxes_.empty() ? nullptr : out_boxes_.data()};
  boxes_out_->value_ptr = &boxes_out_->value;
  boxes_out_->updated = true;
  return true;
}

}  // namespace vesk_bench
