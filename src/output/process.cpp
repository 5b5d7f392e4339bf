// The processing step: follows the exposure switch and publishes the latest
// snapshot as pixel speeds and float boxes.
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "exposure_switch.h"
#include "vesk_block.h"

namespace vesk {

namespace {

// The horizontal component is scaled by half the frame width and the vertical
// one by half its height; each step rounds at the same place on every build,
// so that a speed is the same number on the camera and on a PC (the build
// keeps the squares from fusing with the sum).
float pixel_speed(const ObjectVelocity& velocity, double width, double height) {
  const float sx = static_cast<float>((width * velocity.x) * 0.5);
  const float sy = static_cast<float>((height * velocity.y) * 0.5);
  const double sy_squared = static_cast<double>(sy) * static_cast<double>(sy);
  const double sx_squared = static_cast<double>(sx) * static_cast<double>(sx);
  return static_cast<float>(std::sqrt(sy_squared + sx_squared));
}

}  // namespace

bool VeskBlock::process() {
  if (exposure_in->is_triggered()) {
    const auto& text = *static_cast<const string_type*>(exposure_in->value_ptr);
    if (!switches_outputs_on(std::string_view(text.data, text.size))) {
      exposure_enabled = false;
      publish_boxes(0);
      pixel_vel_out->value.values.clear();
      pixel_vel_out->value_ptr = &pixel_vel_out->value;
      pixel_vel_out->updated = true;
      return true;
    }
    exposure_enabled = true;
  } else if (!exposure_enabled) {
    return true;
  }
  if (!scene_event->is_triggered()) return true;

  // Until this call publishes, the payload must not point at storage that
  // refilling out_boxes may move; a failure below then leaves it empty.
  bounding_box_out->value.count = 0;
  bounding_box_out->value.boxes = nullptr;
  std::vector<ObjectVelocity> velocities;
  SceneTimestamp timestamp;
  {
    MutexLock lock(scene_mutex);
    velocities = scene_velocities;
    const std::size_t box_count = scene_boxes.size();
    // out_boxes keeps its storage from call to call and is refilled whole
    // below; sizing it first (growth exactly to the box count) lets the
    // conversion be one plain pass over both arrays.
    out_boxes.reserve(box_count);
    out_boxes.resize(box_count);
    const ObjectBox* from = scene_boxes.data();
    std::array<float, 4>* to = out_boxes.data();
    for (std::size_t i = 0; i < box_count; ++i) {
      to[i] = {static_cast<float>(from[i].values[0]), static_cast<float>(from[i].values[1]),
               static_cast<float>(from[i].values[2]), static_cast<float>(from[i].values[3])};
    }
    timestamp = scene_timestamp;
  }

  pixel_vel& speeds = pixel_vel_out->value;
  speeds.timestamp = timestamp;
  // Room for exactly the velocities when it lacks any, then every entry is
  // written.
  const std::size_t speed_count = velocities.size();
  speeds.values.reserve(speed_count);
  speeds.values.resize(speed_count);
  const double frame_width = width;
  const double frame_height = height;
  const ObjectVelocity* velocity = velocities.data();
  float* speed = speeds.values.data();
  for (std::size_t i = 0; i < speed_count; ++i) {
    speed[i] = pixel_speed(velocity[i], frame_width, frame_height);
  }
  pixel_vel_out->value_ptr = &speeds;
  pixel_vel_out->updated = true;

  publish_boxes(out_boxes.size());
  return true;
}

}  // namespace vesk
