// What a scene copy is: one allocation holding this header, a map of where
// the objects start and the message's bytes, in that order. An object handle
// is the address of the object's header in the copied bytes, so the copy
// costs an eighth of the message beside it, whatever the objects hold. Every
// pointer in it points into the copied bytes, which scene_copy_from_area has
// checked whole, so the readers walk property tables without bounds checks
// of their own.
#ifndef SCENE_SCENE_LAYOUT_H
#define SCENE_SCENE_LAYOUT_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform_common/little_endian.h"
#include "scene_exported.h"
#include "scene/scene_format.h"

// Only ever the address of an object's header in a copy: never defined, so
// never read as anything but those bytes.
struct scene_object;

struct scene {
  const std::uint8_t* properties;  // first entry of the scene's table
  std::uint16_t property_count;
  const std::uint8_t* bytes;         // the copied message
  const std::uint8_t* end;           // one past its last byte
  const std::uint8_t* first_object;  // its first object's header, or null
  // One bit for each byte of the message, set where an object's header
  // starts: a handle from elsewhere is refused without walking the scene.
  const std::uint8_t* object_starts;
};

namespace scene_detail {

inline constexpr std::size_t kBitsPerByte = CHAR_BIT;

inline std::size_t object_starts_size(std::size_t message_size) {
  return message_size / kBitsPerByte + (message_size % kBitsPerByte != 0 ? 1 : 0);
}

inline const std::uint8_t* object_bytes(const scene_object* object) {
  return reinterpret_cast<const std::uint8_t*>(object);
}

inline const scene_object* object_handle(const std::uint8_t* header) {
  return reinterpret_cast<const scene_object*>(header);
}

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

// One past the last entry of a table of `count` entries.
inline const std::uint8_t* table_end(const std::uint8_t* table, std::uint16_t count) {
  const std::uint8_t* entry = table;
  for (std::uint16_t i = 0; i < count; ++i) {
    entry += scene_format::kPropertyEntryHeaderSize + little_endian::get_u16(entry + 2);
  }
  return entry;
}

}  // namespace scene_detail

#endif  // SCENE_SCENE_LAYOUT_H
