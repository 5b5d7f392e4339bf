// The value ExposureLimitBlock publishes, and its layout, pinned: a block or
// host that reads "/prefix/well-known.fut/exposure_limit" through
// `value_ptr` relies on these sizes and offsets.
#ifndef EXPOSURE_LIMIT_PAYLOAD_H
#define EXPOSURE_LIMIT_PAYLOAD_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

// "/prefix/well-known.fut/exposure_limit": the fastest speed of one
// publication of speeds, in pixels per second, the longest exposure that
// keeps its motion blur within the configured pixels, in microseconds, and
// the timestamp of the speeds it was computed from.
struct exposure_limit {
  float fastest_px_s;
  std::uint32_t exposure_us;
  std::uint64_t timestamp;
};

namespace exposure_limit_block {

inline constexpr char kExposureLimitPortName[] = "exposure_limit";
inline constexpr char kExposureLimitDatatype[] = "/prefix/well-known.fut/exposure_limit";

}  // namespace exposure_limit_block

// Pinned for the camera (32-bit ARM, EABI, which aligns the 64-bit timestamp
// to 8, hard or soft float), 64-bit ARM and the development machines
// (x86-64): 16 bytes, aligned to 8; fastest_px_s at 0, exposure_us at 4,
// timestamp at 8.
#if defined(__arm__) || defined(__aarch64__) || defined(__x86_64__)
static_assert(std::is_standard_layout_v<exposure_limit>);
static_assert(sizeof(exposure_limit) == 16 && alignof(exposure_limit) == 8);
static_assert(offsetof(exposure_limit, fastest_px_s) == 0);
static_assert(offsetof(exposure_limit, exposure_us) == 4);
static_assert(offsetof(exposure_limit, timestamp) == 8);
#else
#error "the exposure_limit layout is pinned for 32-bit and 64-bit ARM and x86-64 only; state this target's"
#endif

#endif  // EXPOSURE_LIMIT_PAYLOAD_H
