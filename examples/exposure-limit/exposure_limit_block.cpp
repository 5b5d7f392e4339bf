/*
 * Turns the pixel speeds of a scene into the longest exposure that keeps motion blur within a
 * configured number of pixels. The constructor rejects limits below 1, so the later arithmetic can
 * rely on positive values. process() finds the fastest speed, derives the exposure and publishes
 * both with the timestamp of the speeds; without a triggered value it leaves the output untouched.
 */
#include "exposure_limit_block.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace exposure_limit_block {
namespace {

// Throwing from the member initialisers means that no block ever exists with a zero or negative
// limit.
std::int32_t at_least_one(const Pelorin::BlockConfiguration& configuration, const char* key) {
  const std::int32_t value = configuration.getInt(key);
  if (value < 1) {
    throw std::invalid_argument("configuration key \"" + std::string(key) + "\": " +
                                std::to_string(value) + " is not at least 1");
  }
  return value;
}

}  // namespace

// Starting from zero means an empty list, or one holding only NaN or negative values, gives 0,
// which exposure_for() treats as no motion.
float fastest_speed(const std::vector<float>& speeds) {
  float fastest = 0.0f;
  for (const float speed : speeds) {
    // A NaN compares false and is passed over.
    if (speed > fastest) fastest = speed;
  }
  return fastest;
}

// With 2 px of blur and a cap of 10000 us, 500 px/s gives 1000000 * 2 / 500 = 4000 us, while 100
// px/s gives 20000 and is capped to 10000. Rounding down keeps the blur within the limit; above
// 2000000 px/s the result is 0.
std::uint32_t exposure_for(float fastest, std::int32_t max_blur_px,
                           std::int32_t max_exposure_us) {
  // Handled apart, as the division below needs a nonzero speed.
  if (fastest == 0.0f) return static_cast<std::uint32_t>(max_exposure_us);
  // Compared in double before the conversion: the quotient of a slow speed
  // exceeds what 32 bits hold.
  const double longest =
      std::floor(1000000.0 * static_cast<double>(max_blur_px) / static_cast<double>(fastest));
  if (longest >= static_cast<double>(max_exposure_us)) {
    return static_cast<std::uint32_t>(max_exposure_us);
  }
  return static_cast<std::uint32_t>(longest);
}

ExposureLimitBlock::ExposureLimitBlock(std::string name,
                                       const Pelorin::BlockConfiguration& configuration)
    : Pelorin::Block(std::move(name), configuration),
      max_blur_px(at_least_one(configuration, kMaxBlurKey)),
      max_exposure_us(at_least_one(configuration, kMaxExposureKey)),
      speeds_in(static_cast<Pelorin::InPort<pixel_vel>*>(
          add_inport(std::make_unique<Pelorin::InPort<pixel_vel>>(
              kSpeedsPortName, Pelorin::Datatype(vesk::kPixelVelDatatype), true)))),
      limit_out(static_cast<Pelorin::OutPort<exposure_limit>*>(
          add_outport(std::make_unique<Pelorin::OutPort<exposure_limit>>(
              kExposureLimitPortName, Pelorin::Datatype(kExposureLimitDatatype))))) {
  // Holds the no-motion result until the first speeds arrive; updated is not set here, so this
  // does not announce a value.
  limit_out->value = exposure_limit{0.0f, static_cast<std::uint32_t>(max_exposure_us), 0};
}

ExposureLimitBlock::~ExposureLimitBlock() = default;

bool ExposureLimitBlock::process() {
  if (!speeds_in->is_triggered() || speeds_in->value_ptr == nullptr) return true;
  // The publisher's value, read by the layout payloads.h declares; it stays
  // the publisher's, and is not kept past this call.
  const auto& speeds = *static_cast<const pixel_vel*>(speeds_in->value_ptr);
  const float fastest = fastest_speed(speeds.values);
  limit_out->value.fastest_px_s = fastest;
  limit_out->value.exposure_us = exposure_for(fastest, max_blur_px, max_exposure_us);
  limit_out->value.timestamp = speeds.timestamp;
  // The port exposes the block's own value, which the next triggered call overwrites in place.
  limit_out->value_ptr = &limit_out->value;
  limit_out->updated = true;
  return true;
}

}  // namespace exposure_limit_block
