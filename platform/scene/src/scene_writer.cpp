// Writes scenes in the message format that scene_copy_from_area reads.
#include "scene/scene_writer.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "scene/scene_format.h"

namespace scene_writer {
namespace {

namespace fmt = scene_format;

// Appends little-endian integers.
class Bytes {
 public:
  // Every integer below goes through put, lowest byte first whatever the host's byte order:
  // u16(0x0102) appends 02, then 01.
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { put(v, 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void property_header(std::uint16_t number, std::uint16_t length) {
    u16(number);
    u16(length);
  }
  // Moves the buffer out without a copy, so it comes last: the writer is spent afterwards.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  void put(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> out_;
};

// The leading count must equal the number of entries written after it. A reader steps over that
// many entries and takes the next byte as the following object, so a mismatch would shift
// everything behind it. An object with neither property is just a zero count.
void write_object(const Object& object, Bytes* out) {
  out->u16(static_cast<std::uint16_t>(object.velocity.has_value() + object.box.has_value()));
  if (object.velocity) {
    out->property_header(fmt::kObjectVelocity, fmt::kVelocitySize);
    // The cast keeps the two's complement bits: -1 goes out as four ff bytes.
    for (std::int32_t v : *object.velocity) out->u32(static_cast<std::uint32_t>(v));
  }
  if (object.box) {
    out->property_header(fmt::kObjectBoundingBox, fmt::kBoundingBoxSize);
    for (std::int16_t v : *object.box) out->u16(static_cast<std::uint16_t>(v));
  }
}

}  // namespace

std::vector<std::uint8_t> encode(const Scene& scene) {
  // The object count is a 32-bit field; a larger one would be cut by the cast below and disagree
  // with the objects written.
  if (scene.objects.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("scene_writer: too many objects for one scene message");
  }
  Bytes out;
  for (std::uint8_t b : fmt::kMagic) out.u8(b);
  out.u16(fmt::kVersion);
  out.u16(static_cast<std::uint16_t>(scene.timestamp.has_value() + scene.frac_bits.has_value()));
  if (scene.timestamp) {
    out.property_header(fmt::kSceneTimestamp, fmt::kTimestampSize);
    out.u64(*scene.timestamp);
  }
  if (scene.frac_bits) {
    out.property_header(fmt::kSceneFracBits, fmt::kFracBitsSize);
    out.u32(static_cast<std::uint32_t>(*scene.frac_bits));
  }
  out.u32(static_cast<std::uint32_t>(scene.objects.size()));
  for (const Object& object : scene.objects) write_object(object, &out);
  return out.take();
}

}  // namespace scene_writer
