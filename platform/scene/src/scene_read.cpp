// Reading a checked scene copy: its properties, its objects in order, and
// their properties. Values are handed out as pointers into the copy, with no
// alignment promised.
#include <cstdint>

#include "scene_layout.h"

int scene_get_prop(const scene_t* scene, int prop, const void** value) {
  if (scene == nullptr || value == nullptr) return -1;
  const void* found = nullptr;
  const int length =
      scene_detail::find_property(scene->properties, scene->property_count, prop, &found);
  // An empty scene property reads as absent: only a positive result is one.
  if (length <= 0) return 0;
  *value = found;
  return length;
}

const scene_object_t* scene_next_object(const scene_t* scene,
                                        const scene_object_t* previous) {
  if (scene == nullptr || scene->object_count == 0) return nullptr;
  if (previous == nullptr) return scene->objects;
  // An object of another scene, or no object at all, ends the walk.
  const auto first = reinterpret_cast<std::uintptr_t>(scene->objects);
  const auto at = reinterpret_cast<std::uintptr_t>(previous);
  if (at < first) return nullptr;
  const std::uintptr_t offset = at - first;
  if (offset % sizeof(scene_object) != 0) return nullptr;
  const std::uintptr_t position = offset / sizeof(scene_object);
  if (position + 1 >= scene->object_count) return nullptr;
  return scene->objects + position + 1;
}

int scene_get_obj_prop(const scene_object_t* object, int prop, const void** value) {
  if (object == nullptr || value == nullptr) return -1;
  return scene_detail::find_property(object->properties, object->property_count, prop, value);
}
