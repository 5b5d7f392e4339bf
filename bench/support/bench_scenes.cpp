/*
 * Generates the scenes the benchmarks feed in and the block that receives them. Objects are
 * derived from their index alone, so a given count describes the same scene each time.
 * make_quiet_block() sets the log sink and the stub's answer before it constructs the block, then
 * polls until the connection task is idle.
 */
#include "support/bench_scenes.h"

#include <chrono>
#include <string>
#include <thread>

#include "pelorin/host.h"
#include "scene/scene_writer.h"
#include "support/block_peer.h"
#include "support/stub_subscriber.h"

namespace vesk_bench {

namespace {

std::vector<std::uint8_t> encode_objects(std::size_t objects) {
  scene_writer::Scene scene;
  scene.timestamp = 0x0123456789abcdefULL;
  scene.frac_bits = 8;
  scene.objects.reserve(objects);
  for (std::size_t i = 0; i < objects; ++i) {
    const auto v = static_cast<std::int32_t>(i % 1000);
    const auto b = static_cast<std::int16_t>(i % 30000);
    // Object 999 gets velocity {499, -699} and box {999, -999, 64, 48}; with 8 fraction bits, 64
    // stands for 0.25.
    scene.objects.push_back(
        {std::array<std::int32_t, 2>{v - 500, 300 - v},
         std::array<std::int16_t, 4>{b, static_cast<std::int16_t>(-b), 64, 48}});
  }
  return scene_writer::encode(scene);
}

void discard_log(void*, int, const char*, const char*) {}

}  // namespace

// area points into bytes, so bytes has to be initialised first, as the member order ensures.
SceneMessage::SceneMessage(std::size_t objects)
    : bytes(encode_objects(objects)), area{bytes.data(), bytes.size()} {}

std::unique_ptr<vesk::VeskBlock> make_quiet_block() {
  Pelorin::set_log_sink(&discard_log, nullptr);
  set_subscriber_answer(SubscriberAnswer::no_subscriber);
  Pelorin::BlockConfiguration config;
  Pelorin::set_value(config, "width", "640");
  Pelorin::set_value(config, "height", "480");
  Pelorin::set_value(config, "channel_num", "1");
  Pelorin::set_value(config, "debug_box", "false");
  auto block = std::make_unique<vesk::VeskBlock>("vesk", config);
  while (vesk::VeskBlockTestPeer::task_active(*block)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return block;
}

}  // namespace vesk_bench
