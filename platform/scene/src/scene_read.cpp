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
  if (scene == nullptr || scene->first_object == nullptr) return nullptr;
  if (previous == nullptr) return scene_detail::object_handle(scene->first_object);
  // An object of another scene, or no object at all, ends the walk.
  const auto first = reinterpret_cast<std::uintptr_t>(scene->first_object);
  const auto end = reinterpret_cast<std::uintptr_t>(scene->end);
  const auto at = reinterpret_cast<std::uintptr_t>(previous);
  if (at < first || at >= end) return nullptr;
  const std::uintptr_t offset = at - reinterpret_cast<std::uintptr_t>(scene->bytes);
  const unsigned bit = 1u << (offset % scene_detail::kBitsPerByte);
  if ((scene->object_starts[offset / scene_detail::kBitsPerByte] & bit) == 0) return nullptr;
  const std::uint8_t* const header = scene->bytes + offset;
  const std::uint8_t* const next = scene_detail::table_end(
      header + scene_format::kObjectHeaderSize, little_endian::get_u16(header));
  return next == scene->end ? nullptr : scene_detail::object_handle(next);
}

int scene_get_obj_prop(const scene_object_t* object, int prop, const void** value) {
  if (object == nullptr || value == nullptr) return -1;
  const std::uint8_t* const header = scene_detail::object_bytes(object);
  return scene_detail::find_property(header + scene_format::kObjectHeaderSize,
                                     little_endian::get_u16(header), prop, value);
}
