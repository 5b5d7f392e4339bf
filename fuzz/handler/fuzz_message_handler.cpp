// Arbitrary bytes as a received scene message, handed to a live block's
// message handler, then one processing call that publishes what it stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "scene.h"
#include "scene/callbacks.h"
#include "vesk/payloads.h"

extern "C" int lib_register_cpp(Pelorin::IRegistry* registry);

namespace {

void quiet(void*, int, const char*, const char*) {}

Pelorin::Block& block() {
  static std::unique_ptr<Pelorin::Block> made = [] {
    Pelorin::set_log_sink(&quiet, nullptr);
    Pelorin::Registry registry;
    lib_register_cpp(&registry);
    Pelorin::BlockConfiguration config;
    Pelorin::set_value(config, "width", "640");
    Pelorin::set_value(config, "height", "480");
    Pelorin::set_value(config, "channel_num", "1");
    Pelorin::set_value(config, "debug_box", "true");
    return (*registry.find("VeskBlock"))("fuzz", config, Pelorin::InitTools{});
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pelorin::Block& target = block();
  const scene_area_t area{data, size};
  vesk::on_message_arrived(const_cast<scene_area_t*>(&area), &target);

  Pelorin::EventPort* event = Pelorin::event_ports(target).at(0);
  const bool fired = Pelorin::latch(*event);
  target.process();
  event->reset(false);

  // What was published is whole: as many boxes as the payload says, in the
  // block's own storage.
  auto* boxes = static_cast<vesk::BoundingBoxOutPort*>(Pelorin::out_ports(target).at(1));
  volatile float sum = 0;
  for (std::uint32_t i = 0; i < boxes->value.count; ++i) sum = sum + boxes->value.boxes[i][3];
  auto* speeds = static_cast<vesk::PixelVelOutPort*>(Pelorin::out_ports(target).at(0));
  if (fired && speeds->value.values.size() < boxes->value.count) std::abort();
  return 0;
}
