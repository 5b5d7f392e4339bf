/*
 * Checks the simulated motion behind the scenes: the rounding to fixed point, and a generator
 * whose bodies move one step with each call of next. The tests compare the bodies, held as
 * doubles, with the fixed-point scene that next returns.
 */
#include "scene_generator.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

TEST(FixedPoint, RoundsAndClampsIntoTheTargetType) {
  // A value is multiplied by 2 to the number of fraction bits, rounded, then clamped: 0.5 * 32768
  // = 16384, while 1.0 would give 32768 and is held at 32767. With no fraction bits 0.75 rounds to
  // 1.
  EXPECT_EQ(to_fixed16(0.5, 15), 16384);
  EXPECT_EQ(to_fixed16(-1.0, 15), -32768);
  EXPECT_EQ(to_fixed16(1.0, 15), 32767);  // 1.0 itself does not fit
  EXPECT_EQ(to_fixed16(-3.0, 15), -32768);
  EXPECT_EQ(to_fixed16(0.75, 0), 1);
  EXPECT_EQ(to_fixed32(0.8, 31), 1717986918);
  EXPECT_EQ(to_fixed32(1.5, 31), INT32_MAX);
  EXPECT_EQ(to_fixed32(-1.5, 31), INT32_MIN);
  EXPECT_EQ(to_fixed32(-0.25, 8), -64);
}

GeneratorSettings settings(int objects, std::uint64_t seed, int frac = 15) {
  GeneratorSettings s;
  s.objects = objects;
  s.rate = 30.0;
  s.frac_bits = frac;
  s.seed = seed;
  return s;
}

TEST(SceneGenerator, BoxesStayInTheFrameAndSpeedsStayTheSame) {
  SceneGenerator generator(settings(20, 7));
  std::vector<double> speeds;
  for (const auto& b : generator.bodies()) speeds.push_back(std::hypot(b.vx, b.vy));
  int bounces = 0;
  for (int step = 0; step < 3000; ++step) {
    // This has to be a copy, because next moves the bodies and the comparison below needs their
    // earlier velocities.
    const auto before = generator.bodies();
    const scene_writer::Scene scene = generator.next(static_cast<std::uint64_t>(step));
    ASSERT_EQ(scene.objects.size(), 20u);
    EXPECT_EQ(scene.frac_bits, 15);
    EXPECT_EQ(scene.timestamp, static_cast<std::uint64_t>(step));
    const auto& after = generator.bodies();
    for (std::size_t i = 0; i < after.size(); ++i) {
      const auto& b = after[i];
      ASSERT_GE(b.x, -1.0);
      ASSERT_LE(b.x + b.w, 1.0 + 1e-12);
      ASSERT_GE(b.y, -1.0);
      ASSERT_LE(b.y + b.h, 1.0 + 1e-12);
      // A bounce may turn a velocity component round but not change the speed, even after 3000
      // steps.
      EXPECT_NEAR(std::hypot(b.vx, b.vy), speeds[i], 1e-12);
      // Each comparison adds 0 or 1, so a body that meets a corner counts twice.
      bounces += (b.vx != before[i].vx) + (b.vy != before[i].vy);
    }
    for (const auto& object : scene.objects) {
      const auto& box = *object.box;
      // With 15 fraction bits every value fits without clamping: corners in
      // -1..1, sizes below 0.5.
      EXPECT_GE(box[0], -32768);
      EXPECT_GT(box[2], 0);
      EXPECT_LT(box[2], 16384);
      // The sum is worked out in int, so it may reach 32768, which stands for 1.0, though a 16-bit
      // value cannot.
      EXPECT_LE(box[0] + box[2], 32768);
      EXPECT_LE(box[1] + box[3], 32768);
    }
  }
  EXPECT_GT(bounces, 20);  // 100 seconds of motion: every object meets an edge
}

TEST(SceneGenerator, TheSeedDecidesTheMotion) {
  SceneGenerator a(settings(3, 42));
  SceneGenerator b(settings(3, 42));
  SceneGenerator c(settings(3, 43));
  bool differs = false;
  for (int step = 0; step < 10; ++step) {
    const auto sa = a.next(0);
    const auto sb = b.next(0);
    const auto sc = c.next(0);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(sa.objects[i].box, sb.objects[i].box);
      EXPECT_EQ(sa.objects[i].velocity, sb.objects[i].velocity);
      // One differing box anywhere is enough, so a chance match between the two seeds does no
      // harm.
      differs = differs || sa.objects[i].box != sc.objects[i].box;
    }
  }
  EXPECT_TRUE(differs);
}

TEST(SceneGenerator, VelocityIsInFrameUnitsASecond) {
  GeneratorSettings s = settings(1, 3, 16);
  s.rate = 10.0;
  SceneGenerator generator(s);
  const auto first = generator.bodies()[0];
  const auto scene = generator.next(0);
  const auto& velocity = *scene.objects[0].velocity;
  // With 16 fraction bits one unit is 1/65536, which is the rounding error allowed.
  EXPECT_NEAR(velocity[0] / 65536.0, first.vx, 1.0 / 65536);
  EXPECT_NEAR(velocity[1] / 65536.0, first.vy, 1.0 / 65536);
  const auto moved = generator.bodies()[0];
  // The distance is checked only if no bounce changed the horizontal velocity; at 10 scenes a
  // second a step then covers a tenth of it.
  if (moved.vx == first.vx) {
    EXPECT_NEAR(moved.x - first.x, first.vx / 10.0, 1e-12);
  }
}

TEST(SceneGenerator, NoObjectsGiveEmptyScenes) {
  SceneGenerator generator(settings(0, 1));
  EXPECT_TRUE(generator.next(5).objects.empty());
}

}  // namespace
}  // namespace video_scene_sim
