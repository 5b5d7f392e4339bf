// One scene message becomes the block's snapshot: every object's velocity
// and box, converted from fixed point, and the scene's timestamp.
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "fixmath.h"
#include "ilog.h"
#include "scene.h"
#include "scene/callbacks.h"
#include "scene/scene_reading.h"
#include "vesk_block.h"

namespace vesk {

namespace {

void log_dropped_message(const char* what) noexcept {
  try {
    Pelorin::ilog(1) << "Dropped a scene message: " << what;
  } catch (...) {
  }
}

}  // namespace

// The library must see no exception; the snapshot is replaced whole or not
// at all.
void on_message_arrived(void* message, void* user_data) noexcept {
  try {
    static_cast<VeskBlock*>(user_data)->take_scene(message);
  } catch (const std::exception& error) {
    log_dropped_message(error.what());
  } catch (...) {
    log_dropped_message("unknown exception");
  }
}

void VeskBlock::take_scene(void* message) {
  const SceneCopy scene(scene_copy_from_area(message));
  if (!scene) {
    Pelorin::ilog(1) << "Received bad scene data\n";
    return;
  }

  const void* value = nullptr;
  if (scene_get_prop(scene.get(), SCENE_PROP_FRAC_BITS, &value) <= 0) {
    Pelorin::ilog(1) << "Failed to get frac\n";
    return;
  }
  const auto frac_bits = value_at<std::int32_t>(value, 0);

  const void* timestamp = nullptr;
  if (scene_get_prop(scene.get(), SCENE_PROP_TIMESTAMP, &timestamp) <= 0) {
    Pelorin::ilog(1) << "Failed to get timestamp";
    return;
  }

  const double scale = fx_xtod_tab[static_cast<std::uint32_t>(frac_bits) & 31u];

  std::vector<ObjectVelocity> velocities;
  std::vector<ObjectBox> boxes;
  for (const scene_object_t* object = scene_next_object(scene.get(), nullptr);
       object != nullptr; object = scene_next_object(scene.get(), object)) {
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_VELOCITY, &value) < 0) {
      Pelorin::ilog(1) << "Failed to get object velocity.\n";
      continue;
    }
    velocities.push_back(
        {value_at<std::int32_t>(value, 0) * scale, value_at<std::int32_t>(value, 1) * scale});

    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_BOUNDING_BOX, &value) < 0) {
      Pelorin::ilog(1) << "Failed to get object bounding box.\n";
      continue;
    }
    boxes.push_back({{value_at<std::int16_t>(value, 0) * scale,
                      value_at<std::int16_t>(value, 1) * scale,
                      value_at<std::int16_t>(value, 2) * scale,
                      value_at<std::int16_t>(value, 3) * scale}});
  }

  {
    MutexLock lock(scene_mutex);
    // Each move hands a list's storage over and releases the previous
    // snapshot's: when the event reaches the framework, this call holds
    // nothing of the block's but its scene copy.
    scene_velocities = std::move(velocities);
    std::memcpy(&scene_timestamp, timestamp, sizeof scene_timestamp);
    scene_boxes = std::move(boxes);
  }
  scene_event->fire();
}

}  // namespace vesk
