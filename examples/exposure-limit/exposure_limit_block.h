// ExposureLimitBlock: an example of a block downstream of the VeskBlock. For
// each publication of speeds it receives, it publishes the fastest speed and
// the longest exposure that keeps that object's motion blur within
// `max_blur_px` pixels, capped at `max_exposure_us`.
//
// It is built as a camera integrator's block would be: against the
// framework's declarations (pelorin/pelorin.h) and the payload declarations
// (vesk/payloads.h, exposure_limit_payload.h), nothing else of the
// plug-in's.
#ifndef EXPOSURE_LIMIT_BLOCK_H
#define EXPOSURE_LIMIT_BLOCK_H

#include <cstdint>
#include <string>
#include <vector>

#include "exposure_limit_payload.h"
#include "pelorin/pelorin.h"
#include "vesk/payloads.h"

namespace exposure_limit_block {

inline constexpr char kBlockType[] = "ExposureLimitBlock";
inline constexpr char kSpeedsPortName[] = "object_pixel_velocities";
inline constexpr char kMaxBlurKey[] = "max_blur_px";
inline constexpr char kMaxExposureKey[] = "max_exposure_us";

// The largest speed, NaN values ignored; 0 when there is none. Speeds are
// never negative.
float fastest_speed(const std::vector<float>& speeds);

// `max_exposure_us` when `fastest` is 0, else the smaller of it and
// floor(1,000,000 x `max_blur_px` / `fastest`), computed in double.
std::uint32_t exposure_for(float fastest, std::int32_t max_blur_px,
                           std::int32_t max_exposure_us);

class ExposureLimitBlock : public Pelorin::Block {
 public:
  // Reads `max_blur_px` and `max_exposure_us`, integers of at least 1; a
  // missing or bad value throws std::invalid_argument naming the key.
  ExposureLimitBlock(std::string name, const Pelorin::BlockConfiguration& configuration);
  ~ExposureLimitBlock() override;

  bool process() override;

 private:
  const std::int32_t max_blur_px;
  const std::int32_t max_exposure_us;
  // Owned by the framework base; valid while it lives.
  Pelorin::InPort<pixel_vel>* speeds_in;
  Pelorin::OutPort<exposure_limit>* limit_out;
};

}  // namespace exposure_limit_block

#endif  // EXPOSURE_LIMIT_BLOCK_H
