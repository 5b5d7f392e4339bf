// Arbitrary bytes as a received scene message: copied, then read the way the
// message handler reads it and beyond, every value byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scene.h"

namespace {

volatile std::uint8_t sink;

void touch(const void* value, int length) {
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  for (int i = 0; i < length; ++i) sink = bytes[i];
}

// A property the handler reads must have the size it relies on.
void require_length(int length, int expected) {
  if (length != expected) std::abort();
}

void read_scene(const scene_t* scene, std::size_t message_size) {
  const void* value = nullptr;
  for (int prop = 0; prop < 64; ++prop) {
    const int length = scene_get_prop(scene, prop, &value);
    if (length > 0) touch(value, length);
  }
  int length = scene_get_prop(scene, SCENE_PROP_FRAC_BITS, &value);
  if (length > 0) {
    require_length(length, 4);
    std::int32_t frac = 0;
    std::memcpy(&frac, value, sizeof frac);
    sink = static_cast<std::uint8_t>(frac & 31);
  }
  length = scene_get_prop(scene, SCENE_PROP_TIMESTAMP, &value);
  if (length > 0) require_length(length, 8);

  std::size_t objects = 0;
  for (const scene_object_t* object = scene_next_object(scene, nullptr); object != nullptr;
       object = scene_next_object(scene, object)) {
    // Every object takes at least two bytes: a longer walk never ends.
    if (++objects > message_size / 2) std::abort();
    for (int prop = 0; prop < 16; ++prop) {
      length = scene_get_obj_prop(object, prop, &value);
      if (length >= 0) touch(value, length);
    }
    length = scene_get_obj_prop(object, SCENE_OBJ_PROP_VELOCITY, &value);
    if (length >= 0) require_length(length, 8);
    length = scene_get_obj_prop(object, SCENE_OBJ_PROP_BOUNDING_BOX, &value);
    if (length >= 0) require_length(length, 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const scene_area_t area{data, size};
  scene_t* scene = scene_copy_from_area(&area);
  if (scene != nullptr) read_scene(scene, size);
  scene_delete(scene);
  return 0;
}
