#include "support/measured_calls.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fixmath.h"
#include "pelorin/host.h"
#include "scene.h"
#include "scene/callbacks.h"
#include "support/bench_scenes.h"
#include "support/block_peer.h"

namespace vesk_bench {

namespace {

// Ends a measured call with code of its own, so that its last call is no tail
// jump (callgrind would see the measured function left before that call).
inline void end_of_measured_call() { asm volatile("" ::: "memory"); }

// The block's speed formula, rounding step by step.
inline float pixel_speed(const vesk::ObjectVelocity& v, double width, double height) {
  const float sx = static_cast<float>((width * v.x) * 0.5);
  const float sy = static_cast<float>((height * v.y) * 0.5);
  const double sy2 = static_cast<double>(sy) * static_cast<double>(sy);
  const double sx2 = static_cast<double>(sx) * static_cast<double>(sx);
  return static_cast<float>(std::sqrt(sy2 + sx2));
}

}  // namespace

__attribute__((noinline)) void measure_handler(vesk::VeskBlock& block, void* message) {
  vesk::on_message_arrived(message, &block);
  end_of_measured_call();
}

__attribute__((noinline)) double measure_handler_floor(void* message) {
  scene_t* scene = scene_copy_from_area(message);
  if (scene == nullptr) return 0;
  double sum = 0;
  const void* value = nullptr;
  std::int32_t frac_bits = 0;
  std::uint64_t timestamp = 0;
  if (scene_get_prop(scene, SCENE_PROP_FRAC_BITS, &value) > 0) {
    std::memcpy(&frac_bits, value, sizeof frac_bits);
  }
  if (scene_get_prop(scene, SCENE_PROP_TIMESTAMP, &value) > 0) {
    std::memcpy(&timestamp, value, sizeof timestamp);
  }
  const double scale = fx_xtod_tab[static_cast<std::uint32_t>(frac_bits) & 31u];
  for (const scene_object_t* object = scene_next_object(scene, nullptr); object != nullptr;
       object = scene_next_object(scene, object)) {
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_VELOCITY, &value) < 0) continue;
    std::int32_t velocity[2];
    std::memcpy(velocity, value, sizeof velocity);
    sum += velocity[0] * scale + velocity[1] * scale;
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_BOUNDING_BOX, &value) < 0) continue;
    std::int16_t box[4];
    std::memcpy(box, value, sizeof box);
    sum += box[0] * scale + box[1] * scale + box[2] * scale + box[3] * scale;
  }
  scene_delete(scene);
  end_of_measured_call();
  return sum + static_cast<double>(timestamp);
}

__attribute__((noinline)) void measure_process(vesk::VeskBlock& block,
                                               Pelorin::EventPort& event) {
  Pelorin::mark_pending(event);
  Pelorin::latch(event);
  block.process();
  event.reset(false);
  end_of_measured_call();
}

ProcessFloorData make_process_floor_data(std::size_t objects) {
  ProcessFloorData data;
  auto block = make_quiet_block();
  SceneMessage message(objects);
  measure_handler(*block, message.as_message());
  data.velocities = vesk::VeskBlockTestPeer::velocities(*block);
  data.boxes = vesk::VeskBlockTestPeer::boxes(*block);
  data.velocity_copy.resize(data.velocities.size());
  data.out_boxes.resize(data.boxes.size());
  data.speeds.resize(data.velocities.size());
  return data;
}

__attribute__((noinline)) void measure_process_floor(ProcessFloorData& d, double width,
                                                     double height) {
  const std::size_t speeds = d.velocities.size();
  vesk::ObjectVelocity* copy = d.velocity_copy.data();
  if (speeds != 0) {
    std::memcpy(copy, d.velocities.data(), speeds * sizeof(vesk::ObjectVelocity));
  }
  const std::size_t boxes = d.boxes.size();
  const vesk::ObjectBox* from = d.boxes.data();
  std::array<float, 4>* to = d.out_boxes.data();
  for (std::size_t i = 0; i < boxes; ++i) {
    to[i] = {static_cast<float>(from[i].values[0]), static_cast<float>(from[i].values[1]),
             static_cast<float>(from[i].values[2]), static_cast<float>(from[i].values[3])};
  }
  float* speed = d.speeds.data();
  for (std::size_t i = 0; i < speeds; ++i) speed[i] = pixel_speed(copy[i], width, height);
  end_of_measured_call();
}

}  // namespace vesk_bench
