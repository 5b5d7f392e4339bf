// Encodes scenes in the scene library's message format, for the scene service
// and for tests.
#ifndef SCENE_SCENE_WRITER_H
#define SCENE_SCENE_WRITER_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace scene_writer {

struct Object {
  std::optional<std::array<std::int32_t, 2>> velocity;  // x, y
  std::optional<std::array<std::int16_t, 4>> box;       // x, y, w, h
};

struct Scene {
  std::optional<std::uint64_t> timestamp;
  std::optional<std::int32_t> frac_bits;
  std::vector<Object> objects;
};

// A property left empty is left out of the message. Throws std::length_error
// for more objects than the format can count.
std::vector<std::uint8_t> encode(const Scene& scene);

}  // namespace scene_writer

#endif  // SCENE_SCENE_WRITER_H
