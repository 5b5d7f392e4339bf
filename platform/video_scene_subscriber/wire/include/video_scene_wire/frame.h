// Frames on a scene service connection: a 4-byte little-endian payload length,
// then the payload.
#ifndef VIDEO_SCENE_WIRE_FRAME_H
#define VIDEO_SCENE_WIRE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace video_scene_wire {

constexpr std::size_t kFrameHeaderSize = 4;
// Far above any scene (64 objects take a few kilobytes), low enough that a
// corrupt length cannot make a reader allocate without bound.
constexpr std::uint32_t kMaxFramePayload = 8u * 1024u * 1024u;

// Header and payload in one buffer. Throws std::length_error above the cap.
std::vector<std::uint8_t> make_frame(const std::uint8_t* payload, std::size_t size);
inline std::vector<std::uint8_t> make_frame(const std::vector<std::uint8_t>& payload) {
  return make_frame(payload.data(), payload.size());
}

}  // namespace video_scene_wire

#endif  // VIDEO_SCENE_WIRE_FRAME_H
