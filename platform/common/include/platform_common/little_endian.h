// Fixed-width little-endian fields, whatever the machine's byte order and
// from bytes of any alignment: the scene format's and the wire's.
#ifndef PLATFORM_COMMON_LITTLE_ENDIAN_H
#define PLATFORM_COMMON_LITTLE_ENDIAN_H

#include <cstdint>
#include <vector>

namespace little_endian {

inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::uint16_t get_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace little_endian

#endif  // PLATFORM_COMMON_LITTLE_ENDIAN_H
