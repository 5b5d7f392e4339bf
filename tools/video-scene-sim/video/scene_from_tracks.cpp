/*
 * Turns the tracked objects of one frame into a scene message's fixed-point integers. scene()
 * scales pixel boxes and velocities by the frame's size and puts each value through fixed(), which
 * rounds it and clamps it to the integer type. The count of clamped values is the one state that
 * carries over from scene to scene.
 */
#include "scene_from_tracks.h"

#include <cmath>
#include <limits>

namespace video_scene_sim {

SceneFromTracks::SceneFromTracks(cv::Size frame_size, int frac_bits)
    : width_(frame_size.width), height_(frame_size.height), frac_bits_(frac_bits) {}

template <typename T>
T SceneFromTracks::fixed(double value) {
  // Halves round away from zero. With 13 fraction bits, 0.5 becomes 4096 and -1 becomes -8192.
  const double scaled = std::round(std::ldexp(value, frac_bits_));
  const auto low = static_cast<double>(std::numeric_limits<T>::min());
  const auto high = static_cast<double>(std::numeric_limits<T>::max());
  if (scaled < low) {
    ++clamped_;
    return std::numeric_limits<T>::min();
  }
  if (scaled > high) {
    ++clamped_;
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(scaled);
}

scene_writer::Scene SceneFromTracks::scene(const std::vector<TrackedObject>& objects,
                                           std::uint64_t timestamp_us) {
  scene_writer::Scene scene;
  scene.timestamp = timestamp_us;
  scene.frac_bits = frac_bits_;
  scene.objects.reserve(objects.size());
  // The frame is 2 units wide and 2 high whatever its pixels.
  const double sx = 2 / width_, sy = 2 / height_;
  for (const TrackedObject& o : objects) {
    scene_writer::Object object;
    object.velocity = std::array<std::int32_t, 2>{fixed<std::int32_t>(o.velocity.x * sx),
                                                  fixed<std::int32_t>(o.velocity.y * sy)};
    // Only positions shift by 1, sizes do not: in a frame 1920 wide, a box at x 480 and 480 wide
    // gets x = 480 * 2 / 1920 - 1 = -0.5 and width 0.5.
    object.box = std::array<std::int16_t, 4>{
        fixed<std::int16_t>(o.box.x * sx - 1), fixed<std::int16_t>(o.box.y * sy - 1),
        fixed<std::int16_t>(o.box.width * sx), fixed<std::int16_t>(o.box.height * sy)};
    scene.objects.push_back(object);
  }
  return scene;
}

}  // namespace video_scene_sim
