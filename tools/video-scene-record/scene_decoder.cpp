#include "scene_decoder.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "scene/scene_reading.h"

namespace video_scene_record {

namespace {

// The copy's ownership is the plug-in's own; its values are read here in the
// message's byte order, which the plug-in's readers leave to the machine.
using vesk::SceneCopy;

// The message's integers are little-endian whatever the machine; values point
// into the copy without alignment.
template <typename T>
T little_endian(const void* at) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, at, sizeof(T));
  std::uint64_t value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
  return static_cast<T>(value);
}

template <typename T, std::size_t N>
std::array<T, N> little_endian_array(const void* at) {
  std::array<T, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    values[i] = little_endian<T>(static_cast<const unsigned char*>(at) + i * sizeof(T));
  }
  return values;
}

// A scene property: absent, the size it must have, or unusable.
enum class Found { absent, found, wrong_size };

Found scene_property(const scene_t* scene, int prop, int size, const void** value) {
  const int length = scene_get_prop(scene, prop, value);
  if (length <= 0) return Found::absent;
  return length == size ? Found::found : Found::wrong_size;
}

Found object_property(const scene_object_t* object, int prop, int size, const void** value) {
  const int length = scene_get_obj_prop(object, prop, value);
  if (length < 0) return Found::absent;
  return length == size ? Found::found : Found::wrong_size;
}

}  // namespace

bool append_scene_line(std::string& line, const scene_area_t& message) {
  const SceneCopy copy(scene_copy_from_area(&message));
  if (!copy) return false;
  std::optional<std::uint64_t> timestamp;
  std::optional<std::int32_t> frac;
  const void* value = nullptr;

  switch (scene_property(copy.get(), SCENE_PROP_TIMESTAMP, 8, &value)) {
    case Found::wrong_size: return false;
    case Found::found: timestamp = little_endian<std::uint64_t>(value); break;
    case Found::absent: break;
  }
  switch (scene_property(copy.get(), SCENE_PROP_FRAC_BITS, 4, &value)) {
    case Found::wrong_size: return false;
    case Found::found: frac = little_endian<std::int32_t>(value); break;
    case Found::absent: break;
  }
  // Straight into the line, object by object: a message of millions of
  // objects costs its line and no list beside it.
  const std::size_t start = line.size();
  // No property or object takes more than three characters a byte of the
  // message in the line: room for the line at once, instead of copies that
  // double it. Room never written is no memory the process uses.
  line.reserve(start + 3 * message.size + 16);
  replay_format::SceneLineWriter writer(line, timestamp, frac);
  for (const scene_object_t* object = scene_next_object(copy.get(), nullptr); object != nullptr;
       object = scene_next_object(copy.get(), object)) {
    std::optional<std::array<std::int32_t, 2>> velocity;
    std::optional<std::array<std::int16_t, 4>> box;
    const Found has_velocity = object_property(object, SCENE_OBJ_PROP_VELOCITY, 8, &value);
    if (has_velocity == Found::found) velocity = little_endian_array<std::int32_t, 2>(value);
    const Found has_box = object_property(object, SCENE_OBJ_PROP_BOUNDING_BOX, 8, &value);
    if (has_box == Found::found) box = little_endian_array<std::int16_t, 4>(value);
    if (has_velocity == Found::wrong_size || has_box == Found::wrong_size) {
      line.resize(start);
      return false;
    }
    writer.object(velocity, box);
  }
  writer.finish();
  return true;
}

}  // namespace video_scene_record
