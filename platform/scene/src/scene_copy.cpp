// Copying a scene out of a received message. The message is checked whole
// before anything is allocated (a refused message costs no allocation), then
// copied into one allocation with room for the map of where its objects
// start. The map is built by walking the copy with the same checks, so the
// readers rely on the copy alone, never on the message having stayed as it
// was.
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

// Checks a whole message. With a `header` and its map of object starts
// (zeroed, object_starts_size(size) bytes) it also fills both.
bool check_message(const std::uint8_t* bytes, std::size_t size, scene* header,
                   std::uint8_t* object_starts) {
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
  // Every object takes at least its header: a larger count cannot be true.
  if (count > cursor.left() / fmt::kObjectHeaderSize) return false;

  const std::uint8_t* const first_object = count == 0 ? nullptr : cursor.position();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t offset = static_cast<std::size_t>(cursor.position() - bytes);
    std::uint16_t property_count = 0;
    if (!cursor.take_u16(&property_count)) return false;
    if (!check_table(&cursor, Table::kObject, property_count, &seen)) return false;
    if (object_starts != nullptr) {
      object_starts[offset / scene_detail::kBitsPerByte] |=
          static_cast<std::uint8_t>(1u << (offset % scene_detail::kBitsPerByte));
    }
  }
  if (cursor.left() != 0) return false;  // trailing bytes: not a message we wrote

  if (header != nullptr) {
    *header = scene{scene_properties, scene_property_count, bytes, bytes + size, first_object,
                    object_starts};
  }
  return true;
}

scene* copy_scene(const scene_area_t& area) {
  if (area.data == nullptr) return nullptr;
  const auto* source = static_cast<const std::uint8_t*>(area.data);
  if (!check_message(source, area.size, nullptr, nullptr)) return nullptr;

  // Only a message close to the address space's size could overflow this
  // sum; refuse one rather than wrap.
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::size_t starts_size = scene_detail::object_starts_size(area.size);
  if (area.size > kMax - sizeof(scene) - starts_size) return nullptr;
  void* block = ::operator new(sizeof(scene) + starts_size + area.size, std::nothrow);
  if (block == nullptr) return nullptr;

  auto* header = new (block) scene{};
  auto* object_starts = reinterpret_cast<std::uint8_t*>(header + 1);
  std::memset(object_starts, 0, starts_size);
  auto* bytes = object_starts + starts_size;
  std::memcpy(bytes, source, area.size);

  // Checked again in the copy: the sender may have changed the message since.
  if (!check_message(bytes, area.size, header, object_starts)) {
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
  // The header, the map and the bytes are trivially destructible.
  ::operator delete(static_cast<void*>(scene));
  return 0;
}
