/*
 * Builds an outgoing frame by copying the payload behind its length.
 */
#include "video_scene_wire/frame.h"

#include <stdexcept>

#include "platform_common/little_endian.h"

namespace video_scene_wire {

std::vector<std::uint8_t> make_frame(const std::uint8_t* payload, std::size_t size) {
  // Checked before anything is allocated, and it guarantees that the cast to 32 bits below loses
  // nothing.
  if (size > kMaxFramePayload) throw std::length_error("frame payload above the cap");
  std::vector<std::uint8_t> frame;
  frame.reserve(kFrameHeaderSize + size);
  little_endian::put_u32(frame, static_cast<std::uint32_t>(size));
  frame.insert(frame.end(), payload, payload + size);
  return frame;
}

}  // namespace video_scene_wire
