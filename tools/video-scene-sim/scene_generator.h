// Generated scenes: objects moving through the frame and bouncing off its
// edges, in the frame's normalised coordinates (-1..1 both ways, y down).
#ifndef VIDEO_SCENE_SIM_SCENE_GENERATOR_H
#define VIDEO_SCENE_SIM_SCENE_GENERATOR_H

#include <cstdint>
#include <vector>

#include "scene/scene_writer.h"

namespace video_scene_sim {

struct GeneratorSettings {
  int objects = 5;
  double rate = 30.0;  // messages a second: one step of the motion each
  int frac_bits = 15;
  std::uint64_t seed = 1;
};

// The value in fixed point with `frac_bits` fraction bits, rounded to nearest
// and clamped into the range of the target type.
std::int16_t to_fixed16(double value, int frac_bits);
std::int32_t to_fixed32(double value, int frac_bits);

class SceneGenerator {
 public:
  explicit SceneGenerator(const GeneratorSettings& settings);

  // The scene now, then the motion moves on by one step.
  scene_writer::Scene next(std::uint64_t timestamp_us);

  struct Body {
    double x, y, w, h;  // top-left corner and size
    double vx, vy;      // frame units a second
  };
  const std::vector<Body>& bodies() const { return bodies_; }

 private:
  GeneratorSettings settings_;
  std::vector<Body> bodies_;
};

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_SCENE_GENERATOR_H
