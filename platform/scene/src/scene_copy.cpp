// Copying a scene out of a received message. The message is checked whole
// before anything is allocated (a refused message costs no allocation), then
// copied into one allocation with room for the index of its objects. The
// index is built by walking the copy with the same checks, so the readers
// rely on the copy alone, never on the message having stayed as it was.
#include <bitset>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform_common/little_endian.h"
#include "scene/scene_format.h"
#include "scene_layout.h"

namespace {

namespace fmt = scene_format;

// Reads forward through bytes whose size it knows; every read checks the
// bytes that are left first, so no sum of offsets can overflow.
class Cursor {
 public:
  Cursor(const std::uint8_t* bytes, std::size_t size) : at_(bytes), left_(size) {}

  const std::uint8_t* position() const { return at_; }
  std::size_t left() const { return left_; }

  bool take(std::size_t count, const std::uint8_t** taken) {
    if (count > left_) return false;
    *taken = at_;
    at_ += count;
    left_ -= count;
    return true;
  }
  bool take_u16(std::uint16_t* value) {
    const std::uint8_t* p = nullptr;
    if (!take(2, &p)) return false;
    *value = little_endian::get_u16(p);
    return true;
  }
  bool take_u32(std::uint32_t* value) {
    const std::uint8_t* p = nullptr;
    if (!take(4, &p)) return false;
    *value = little_endian::get_u32(p);
    return true;
  }

 private:
  const std::uint8_t* at_;
  std::size_t left_;
};

enum class Table { kScene, kObject };

// The length a property must have for the form its readers rely on, or -1
// when any length will do.
int required_length(Table table, std::uint16_t number) {
  if (table == Table::kScene) {
    if (number == fmt::kSceneTimestamp) return fmt::kTimestampSize;
    if (number == fmt::kSceneFracBits) return fmt::kFracBitsSize;
  } else {
    if (number == fmt::kObjectVelocity) return fmt::kVelocitySize;
    if (number == fmt::kObjectBoundingBox) return fmt::kBoundingBoxSize;
  }
  return -1;
}

// One bit per property number: a table with a number twice is refused.
// The bits a table sets are cleared again after it, so one set serves a
// whole message at the cost of its own tables only.
using SeenNumbers = std::bitset<std::numeric_limits<std::uint16_t>::max() + 1>;

void forget_numbers(const std::uint8_t* table, std::uint16_t count, SeenNumbers* seen) {
  const std::uint8_t* entry = table;
  for (std::uint16_t i = 0; i < count; ++i) {
    seen->reset(little_endian::get_u16(entry));
    entry += fmt::kPropertyEntryHeaderSize + little_endian::get_u16(entry + 2);
  }
}

// Checks one property table of `count` entries at the cursor and moves past it.
bool check_table(Cursor* cursor, Table table, std::uint16_t count, SeenNumbers* seen) {
  const std::uint8_t* const start = cursor->position();
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint16_t number = 0;
    std::uint16_t length = 0;
    const std::uint8_t* value = nullptr;
    if (!cursor->take_u16(&number) || !cursor->take_u16(&length) ||
        !cursor->take(length, &value) || seen->test(number)) {
      // The bits set so far stay set: the caller gives up on this message.
      return false;
    }
    const int required = required_length(table, number);
    if (required >= 0 && length != required) return false;
    seen->set(number);
  }
  forget_numbers(start, count, seen);
  return true;
}

// Checks a whole message. With an `index` (room for exactly the message's
// object count, as a first check found it) it also fills the scene header and
// the index; without one it only finds the object count.
bool check_message(const std::uint8_t* bytes, std::size_t size, scene* header,
                   scene_object* index, std::size_t index_size, std::size_t* object_count) {
  Cursor cursor(bytes, size);
  const std::uint8_t* magic = nullptr;
  std::uint16_t version = 0;
  std::uint16_t scene_property_count = 0;
  if (!cursor.take(sizeof fmt::kMagic, &magic) ||
      std::memcmp(magic, fmt::kMagic, sizeof fmt::kMagic) != 0 ||
      !cursor.take_u16(&version) || version != fmt::kVersion ||
      !cursor.take_u16(&scene_property_count)) {
    return false;
  }
  SeenNumbers seen;
  const std::uint8_t* const scene_properties = cursor.position();
  if (!check_table(&cursor, Table::kScene, scene_property_count, &seen)) return false;

  std::uint32_t count = 0;
  if (!cursor.take_u32(&count)) return false;
  // Every object takes at least its header: a larger count cannot be true,
  // and checking it here bounds the index before anything is allocated.
  if (count > cursor.left() / fmt::kObjectHeaderSize) return false;
  if (index != nullptr && count != index_size) return false;

  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t property_count = 0;
    if (!cursor.take_u16(&property_count)) return false;
    const std::uint8_t* const properties = cursor.position();
    if (!check_table(&cursor, Table::kObject, property_count, &seen)) return false;
    if (index != nullptr) index[i] = scene_object{properties, property_count};
  }
  if (cursor.left() != 0) return false;  // trailing bytes: not a message we wrote

  if (header != nullptr) {
    *header = scene{scene_properties, scene_property_count, index, count};
  }
  *object_count = count;
  return true;
}

scene* copy_scene(const scene_area_t& area) {
  if (area.data == nullptr) return nullptr;
  const auto* source = static_cast<const std::uint8_t*>(area.data);
  std::size_t object_count = 0;
  if (!check_message(source, area.size, nullptr, nullptr, 0, &object_count)) return nullptr;

  // object_count is at most size / 2, so only a message close to the address
  // space's size could overflow this sum; refuse one rather than wrap.
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (area.size > kMax - sizeof(scene) ||
      object_count > (kMax - sizeof(scene) - area.size) / sizeof(scene_object)) {
    return nullptr;
  }
  const std::size_t index_bytes = object_count * sizeof(scene_object);
  void* block = ::operator new(sizeof(scene) + index_bytes + area.size, std::nothrow);
  if (block == nullptr) return nullptr;

  auto* header = new (block) scene{};
  auto* index = reinterpret_cast<scene_object*>(header + 1);
  for (std::size_t i = 0; i < object_count; ++i) new (index + i) scene_object{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(index) + index_bytes;
  std::memcpy(bytes, source, area.size);

  std::size_t copied_count = 0;
  if (!check_message(bytes, area.size, header, index, object_count, &copied_count)) {
    ::operator delete(block);
    return nullptr;
  }
  return header;
}

}  // namespace

scene_t* scene_copy_from_area(const void* area) {
  if (area == nullptr) return nullptr;
  // Nothing in here throws (the allocation is the nothrow form); the guard
  // keeps that promise to C callers should it ever change.
  try {
    return copy_scene(*static_cast<const scene_area_t*>(area));
  } catch (...) {
    return nullptr;
  }
}

int scene_delete(scene_t* scene) {
  // The header, the index and the bytes are trivially destructible.
  ::operator delete(static_cast<void*>(scene));
  return 0;
}
