/*
 * Each wrapper makes one call of a per-scene path and then runs the closing barrier. Handler
 * wrappers enter the path directly, while processing wrappers share one helper that adds the
 * framework's event steps, so these count in the plug-in's figure and its floor's alike.
 */
#include "support/measured_calls.h"

#include "pelorin/host.h"
#include "scene/callbacks.h"

namespace vesk_bench {

namespace {

// Ends a measured call with code of its own, so that its last call is no tail
// jump (callgrind would see the measured function left before that call).
inline void end_of_measured_call() { asm volatile("" ::: "memory"); }

// Taking the base class lets the plug-in's block and the floor share this sequence. The bool from
// process() is dropped, so a call returning false is measured like one returning true.
inline void process_as_framework(Pelorin::Block& block, Pelorin::EventPort& event) {
  Pelorin::mark_pending(event);
  Pelorin::latch(event);
  block.process();
  // Comes after process() has returned, so the event stays latched throughout the step.
  event.reset(false);
}

}  // namespace

VESK_BENCH_UNFOLDED void measure_handler(vesk::VeskBlock& block, void* message) {
  // The block travels as the callback's second argument, after the message.
  vesk::on_message_arrived(message, &block);
  end_of_measured_call();
}

VESK_BENCH_UNFOLDED void warm_up_handler(vesk::VeskBlock& block, void* message) {
  vesk::on_message_arrived(message, &block);
  end_of_measured_call();
}

VESK_BENCH_UNFOLDED void measure_handler_floor(FloorBlock& floor, void* message) {
  floor.take_scene(message);
  end_of_measured_call();
}

VESK_BENCH_UNFOLDED void warm_up_handler_floor(FloorBlock& floor, void* message) {
  floor.take_scene(message);
  end_of_measured_call();
}

VESK_BENCH_UNFOLDED void measure_process(vesk::VeskBlock& block, Pelorin::EventPort& event) {
  process_as_framework(block, event);
  end_of_measured_call();
}

VESK_BENCH_UNFOLDED void warm_up_process(vesk::VeskBlock& block, Pelorin::EventPort& event) {
  process_as_framework(block, event);
  end_of_measured_call();
}

VESK_BENCH_UNFOLDED void measure_process_floor(FloorBlock& floor) {
  // The floor supplies its own event port, whereas measure_process relies on its caller to pass
  // the one belonging to the block.
  process_as_framework(floor, floor.event());
  end_of_measured_call();
}

VESK_BENCH_UNFOLDED void warm_up_process_floor(FloorBlock& floor) {
  process_as_framework(floor, floor.event());
  end_of_measured_call();
}

}  // namespace vesk_bench
