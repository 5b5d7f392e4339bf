// What a scene copy is: one allocation holding this header, the index of the
// objects and the message's bytes, in that order. Every pointer in it points
// into the copied bytes, which scene_copy_from_area has checked whole, so the
// readers walk property tables without bounds checks of their own.
#ifndef SCENE_SCENE_LAYOUT_H
#define SCENE_SCENE_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "platform_common/little_endian.h"
#include "scene_exported.h"
#include "scene/scene_format.h"

struct scene_object {
  const std::uint8_t* properties;  // first entry of the object's table
  std::uint16_t property_count;
};

struct scene {
  const std::uint8_t* properties;  // first entry of the scene's table
  std::uint16_t property_count;
  const scene_object* objects;  // follows this header in the allocation
  std::size_t object_count;
};

namespace scene_detail {

// The index starts right after the header without padding.
static_assert(sizeof(scene) % alignof(scene_object) == 0,
              "the object index must follow the scene header aligned");

// The value length (>= 0) and *value, or -1 when the table has no such entry.
inline int find_property(const std::uint8_t* table, std::uint16_t count, int number,
                         const void** value) {
  const std::uint8_t* entry = table;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t entry_number = little_endian::get_u16(entry);
    const std::uint16_t length = little_endian::get_u16(entry + 2);
    const std::uint8_t* entry_value = entry + scene_format::kPropertyEntryHeaderSize;
    if (entry_number == number) {
      *value = entry_value;
      return length;
    }
    entry = entry_value + length;
  }
  return -1;
}

}  // namespace scene_detail

#endif  // SCENE_SCENE_LAYOUT_H
