/*
 * Checks how tracked boxes and velocities in pixels become fixed-point numbers in a frame that
 * runs from -1 to 1 on both axes, and that values too large for their integer type are clamped and
 * counted.
 */
#include "scene_from_tracks.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace video_scene_sim {
namespace {

using Box = std::array<std::int16_t, 4>;
using Velocity = std::array<std::int32_t, 2>;

TEST(SceneFromTracks, PixelsBecomeNormalisedFixedPoint) {
  // With 13 fraction bits 1.0 is 8192. For the second object x is 160 / 640 * 2 - 1 = -0.5, so
  // -4096, and the width 32 / 640 * 2 = 0.1 is 819.2, stored as 819.
  SceneFromTracks encoder({640, 360}, 13);
  const auto scene = encoder.scene({{1, {0, 0, 640, 360}, {0, 0}},
                                    {2, {160, 90, 32, 18}, {64, -36}},
                                    {3, {480, 270, 64, 36}, {-320, 180}}},
                                   1234);
  EXPECT_EQ(scene.timestamp, 1234u);
  EXPECT_EQ(scene.frac_bits, 13);
  ASSERT_EQ(scene.objects.size(), 3u);
  // The whole frame is (-1, -1, 2, 2).
  EXPECT_EQ(scene.objects[0].box, (Box{-8192, -8192, 16384, 16384}));
  EXPECT_EQ(scene.objects[0].velocity, (Velocity{0, 0}));
  // (-0.5, -0.5, 0.1, 0.1); velocity (0.2, -0.2) units a second.
  EXPECT_EQ(scene.objects[1].box, (Box{-4096, -4096, 819, 819}));
  EXPECT_EQ(scene.objects[1].velocity, (Velocity{1638, -1638}));
  // (0.5, 0.5, 0.2, 0.2); velocity (-1, 1).
  EXPECT_EQ(scene.objects[2].box, (Box{4096, 4096, 1638, 1638}));
  EXPECT_EQ(scene.objects[2].velocity, (Velocity{-8192, 8192}));
  EXPECT_EQ(encoder.clamped(), 0u);
}

// With 15 fraction bits a box wider than half the frame does not fit.
TEST(SceneFromTracks, ClampsWhatDoesNotFitAndCountsIt) {
  SceneFromTracks encoder({640, 360}, 15);
  auto scene = encoder.scene({{1, {0, 0, 640, 90}, {0, 0}}}, 0);
  EXPECT_EQ(scene.objects[0].box, (Box{-32768, -32768, 32767, 16384}));
  // Only the width, 2.0 or 65536, is out of range; -1 is exactly -32768 and fits.
  EXPECT_EQ(encoder.clamped(), 1u);
  scene = encoder.scene({{1, {0, 0, 10, 10}, {1e9, -1e9}}}, 0);
  EXPECT_EQ(scene.objects[0].velocity,
            (Velocity{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}));
  // The count runs on across scenes and goes by value, not by object: one width before, two
  // velocity components now.
  EXPECT_EQ(encoder.clamped(), 3u);
}

}  // namespace
}  // namespace video_scene_sim
