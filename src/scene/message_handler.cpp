// One scene message becomes the block's snapshot: every object's velocity
// and box, converted from fixed point, and the scene's timestamp.
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "fixmath.h"
#include "ilog.h"
#include "scene.h"
#include "scene/callbacks.h"
#include "vesk_block.h"

namespace vesk {

namespace {

struct SceneDeleter {
  void operator()(scene_t* scene) const noexcept { scene_delete(scene); }
};
using SceneCopy = std::unique_ptr<scene_t, SceneDeleter>;

// Values inside a scene copy carry no alignment promise.
template <typename T, std::size_t N>
void read_values(const void* from, T (&to)[N]) {
  std::memcpy(to, from, sizeof to);
}

// The objects from `first` on, `first` included.
std::size_t count_objects_from(const scene_t* scene, const scene_object_t* first) {
  std::size_t count = 0;
  for (const scene_object_t* object = first; object != nullptr;
       object = scene_next_object(scene, object)) {
    ++count;
  }
  return count;
}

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
  std::int32_t frac_bits[1];
  read_values(value, frac_bits);

  const void* timestamp = nullptr;
  if (scene_get_prop(scene.get(), SCENE_PROP_TIMESTAMP, &timestamp) <= 0) {
    Pelorin::ilog(1) << "Failed to get timestamp";
    return;
  }

  const double scale = fx_xtod_tab[static_cast<std::uint32_t>(frac_bits[0]) & 31u];

  // The scene tells no object count. Scenes follow each other with about as
  // many objects, so each list allocates once, to the size the last scene
  // needed; only a scene that outgrows it counts its remaining objects, and
  // then each list moves once, to the size this scene needs.
  const std::size_t hint = scene_list_hint.load(std::memory_order_relaxed);
  std::vector<ObjectVelocity> velocities;
  velocities.reserve(hint);
  std::vector<ObjectBox> boxes;
  boxes.reserve(hint);

  for (const scene_object_t* object = scene_next_object(scene.get(), nullptr);
       object != nullptr; object = scene_next_object(scene.get(), object)) {
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_VELOCITY, &value) < 0) {
      Pelorin::ilog(1) << "Failed to get object velocity.\n";
      continue;
    }
    if (velocities.size() == velocities.capacity()) {
      // Boxes are never more than velocities: one reserve covers both.
      const std::size_t needed = velocities.size() + count_objects_from(scene.get(), object);
      velocities.reserve(needed);
      boxes.reserve(needed);
    }
    std::int32_t velocity[2];
    read_values(value, velocity);
    velocities.push_back({velocity[0] * scale, velocity[1] * scale});

    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_BOUNDING_BOX, &value) < 0) {
      Pelorin::ilog(1) << "Failed to get object bounding box.\n";
      continue;
    }
    std::int16_t box[4];
    read_values(value, box);
    boxes.push_back({{box[0] * scale, box[1] * scale, box[2] * scale,
                      box[3] * scale}});
  }

  scene_list_hint.store(velocities.size(), std::memory_order_relaxed);
  {
    MutexLock lock(scene_mutex);
    scene_velocities.swap(velocities);
    std::memcpy(&scene_timestamp, timestamp, sizeof scene_timestamp);
    scene_boxes.swap(boxes);
  }
  // The previous snapshot's storage goes with the locals, outside the lock.
  scene_event->fire();
}

}  // namespace vesk
