/*
 * Produces a repeatable series of scenes in which boxes move in straight lines and rebound inside
 * a -1..1 frame. The constructor draws the bodies from the seed; each call of next writes out
 * their present state in fixed point, then moves them on for the following call. Positions are
 * kept as doubles between calls, so the rounding of the output does not build up in the motion.
 */
#include "scene_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace video_scene_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64: the same motion from the same seed on every machine, which a
// library distribution does not promise.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The top 53 bits, scaled by 2^-53, give a fraction from 0 up to but not including 1. Every call
  // advances the state, so adding or reordering draws changes the scenes a seed produces.
  double uniform(double low, double high) {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return low + (high - low) * static_cast<double>(z >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

// With 15 fraction bits 0.5 becomes 16384, while 1.0 would be 32768 and is held at 32767 for
// int16_t. Converting an out-of-range double without the clamp would be undefined.
template <typename T>
T to_fixed(double value, int frac_bits) {
  const double scaled = std::round(std::ldexp(value, frac_bits));
  const auto low = static_cast<double>(std::numeric_limits<T>::min());
  const auto high = static_cast<double>(std::numeric_limits<T>::max());
  return static_cast<T>(std::clamp(scaled, low, high));
}

// Moves one coordinate by `step` and reflects it off the frame's edges, so
// that [position, position + size] stays inside -1..1: the straight motion
// is folded back into the range, however long the step.
void bounce(double& position, double& velocity, double size, double step) {
  const double low = -1.0;
  const double range = (1.0 - size) - low;  // more than 1: sizes stay below 0.5
  const double period = 2 * range;
  // For size 0.4 the range is 1.6 and the period 3.2. Position 0.5 with step 0.3 gives t = 1.8,
  // past the range, so the box lands at -1 + 3.2 - 1.8 = 0.4 and turns round. fmod keeps the sign
  // of its argument, hence the correction for negative t.
  double t = std::fmod(position + step - low, period);
  if (t < 0) t += period;
  if (t > range) {
    position = low + period - t;
    velocity = -velocity;
  } else {
    position = low + t;
  }
}

}  // namespace

std::int16_t to_fixed16(double value, int frac_bits) {
  return to_fixed<std::int16_t>(value, frac_bits);
}

std::int32_t to_fixed32(double value, int frac_bits) {
  return to_fixed<std::int32_t>(value, frac_bits);
}

SceneGenerator::SceneGenerator(const GeneratorSettings& settings) : settings_(settings) {
  Random random(settings.seed);
  bodies_.reserve(static_cast<std::size_t>(settings.objects));
  for (int i = 0; i < settings.objects; ++i) {
    Body body{};
    // Sizes come first because the range of the starting position depends on them.
    body.w = random.uniform(0.05, 0.4);
    body.h = random.uniform(0.05, 0.4);
    body.x = random.uniform(-1.0, 1.0 - body.w);
    body.y = random.uniform(-1.0, 1.0 - body.h);
    const double speed = random.uniform(0.1, 0.8);
    const double angle = random.uniform(0.0, 2 * kPi);
    body.vx = speed * std::cos(angle);
    body.vy = speed * std::sin(angle);
    bodies_.push_back(body);
  }
}

scene_writer::Scene SceneGenerator::next(std::uint64_t timestamp_us) {
  scene_writer::Scene scene;
  scene.timestamp = timestamp_us;
  scene.frac_bits = settings_.frac_bits;
  scene.objects.reserve(bodies_.size());
  const int bits = settings_.frac_bits;
  for (const Body& b : bodies_) {
    scene_writer::Object object;
    object.velocity = std::array<std::int32_t, 2>{to_fixed32(b.vx, bits), to_fixed32(b.vy, bits)};
    object.box = std::array<std::int16_t, 4>{to_fixed16(b.x, bits), to_fixed16(b.y, bits),
                                             to_fixed16(b.w, bits), to_fixed16(b.h, bits)};
    scene.objects.push_back(object);
  }
  // Velocities are per second: at rate 30, 0.6 moves a box 0.02 per call. The timestamp has no
  // influence on the motion.
  const double dt = 1.0 / settings_.rate;
  for (Body& b : bodies_) {
    bounce(b.x, b.vx, b.w, b.vx * dt);
    bounce(b.y, b.vy, b.h, b.vy * dt);
  }
  return scene;
}

}  // namespace video_scene_sim
