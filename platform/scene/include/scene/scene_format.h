// The scene message format: the numbers that the reader (libscene) and the
// writer (scene_writer) must agree on. docs/scene-format.md describes it.
#ifndef SCENE_SCENE_FORMAT_H
#define SCENE_SCENE_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace scene_format {

// "VSCN" as the first four bytes of every message.
inline constexpr std::uint8_t kMagic[4] = {0x56, 0x53, 0x43, 0x4e};
inline constexpr std::uint16_t kVersion = 1;

// Magic, version, scene property count.
inline constexpr std::size_t kHeaderSize = 4 + 2 + 2;
// Property number, value length.
inline constexpr std::size_t kPropertyEntryHeaderSize = 2 + 2;
inline constexpr std::size_t kObjectCountSize = 4;
inline constexpr std::size_t kObjectHeaderSize = 2;  // property count

inline constexpr std::uint16_t kSceneTimestamp = 0;
inline constexpr std::uint16_t kSceneFracBits = 13;
inline constexpr std::uint16_t kObjectBoundingBox = 5;
inline constexpr std::uint16_t kObjectVelocity = 7;

inline constexpr std::uint16_t kTimestampSize = 8;
inline constexpr std::uint16_t kFracBitsSize = 4;
inline constexpr std::uint16_t kBoundingBoxSize = 8;
inline constexpr std::uint16_t kVelocitySize = 8;

}  // namespace scene_format

#endif  // SCENE_SCENE_FORMAT_H
