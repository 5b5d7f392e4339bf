// Reads the format's little-endian integers from bytes of any alignment.
#ifndef SCENE_LITTLE_ENDIAN_H
#define SCENE_LITTLE_ENDIAN_H

#include <cstdint>

namespace scene_detail {

inline std::uint16_t load_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t load_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace scene_detail

#endif  // SCENE_LITTLE_ENDIAN_H
