// The values that travel through the block's ports, and the typed ports that
// carry them. The layouts are those of the framework's well-known datatypes,
// so downstream blocks and hosts read them without knowing this block.
#ifndef VESK_PAYLOADS_H
#define VESK_PAYLOADS_H

#include <array>
#include <cstdint>
#include <vector>

#include "pelorin/pelorin.h"

// "/prefix/well-known.s/string_type": a text, not zero-terminated.
struct string_type {
  const char* data;
  std::uint32_t size;
};

// "/prefix/well-known.vft/pixel_vel": one speed per object, in pixels, and
// the timestamp of the scene they come from, its 8 bytes as the service sent
// them.
struct pixel_vel {
  std::vector<float> values;
  std::uint64_t timestamp;
};

// "/prefix/well-known.a(ffff)/bounding_box": `count` boxes of four floats.
// The publisher owns the boxes; `boxes` may be null when `count` is 0.
struct bounding_box {
  std::uint32_t count;
  const std::array<float, 4>* boxes;
};

namespace vesk {

inline constexpr char kEventPortName[] = "vesk";
inline constexpr char kExposurePortName[] = "MURVO_MotionAdaptiveExposure";
inline constexpr char kExposureDatatype[] = "/prefix/well-known.s/string_type";
inline constexpr char kPixelVelPortName[] = "object_pixel_velocities";
inline constexpr char kPixelVelDatatype[] = "/prefix/well-known.vft/pixel_vel";
inline constexpr char kBoundingBoxPortName[] = "object_bounding_boxes";
inline constexpr char kBoundingBoxDatatype[] =
    "/prefix/well-known.a(ffff)/bounding_box";

using ExposureInPort = Pelorin::InPort<string_type>;
using PixelVelOutPort = Pelorin::OutPort<pixel_vel>;
using BoundingBoxOutPort = Pelorin::OutPort<bounding_box>;

}  // namespace vesk

#endif  // VESK_PAYLOADS_H
