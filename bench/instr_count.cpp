// One benchmark case run a given number of times, for counting instructions
// from outside (bench/run --arm: qemu-arm's execution log). The counted span
// is the loop between vesk_instr_begin and vesk_instr_end on the main thread;
// taking the difference of two iteration counts leaves one call's cost.
//
//   vesk_instr_count CASE OBJECTS ITERATIONS
//   CASE: handler, handler_floor, process or process_floor
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pelorin/host.h"
#include "support/bench_scenes.h"
#include "support/block_peer.h"
#include "support/measured_calls.h"

// The markers the counter looks for by name; kept out of line and distinct.
extern "C" __attribute__((noinline)) void vesk_instr_begin() { asm volatile("" ::: "memory"); }
extern "C" __attribute__((noinline)) void vesk_instr_end() { asm volatile("" ::: "memory"); }

namespace {

using namespace vesk_bench;

int fail(const char* what) {
  std::fprintf(stderr, "vesk_instr_count: %s\n", what);
  return 1;
}

int run(const std::string& name, std::size_t objects, long iterations) {
  // The same set-up as the timed cases: the steady state, the call before
  // had as many objects.
  if (name == "handler") {
    SceneMessage message(objects);
    auto block = make_quiet_block();
    warm_up_handler(*block, message.as_message());
    if (vesk::VeskBlockTestPeer::snapshot_size(*block) != objects) {
      return fail("the handler did not take the scene");
    }
    vesk_instr_begin();
    for (long i = 0; i < iterations; ++i) measure_handler(*block, message.as_message());
    vesk_instr_end();
  } else if (name == "handler_floor") {
    SceneMessage message(objects);
    FloorBlock floor(640.0, 480.0);
    warm_up_handler_floor(floor, message.as_message());
    vesk_instr_begin();
    for (long i = 0; i < iterations; ++i) measure_handler_floor(floor, message.as_message());
    vesk_instr_end();
  } else if (name == "process") {
    auto block = make_quiet_block();
    {
      SceneMessage message(objects);
      warm_up_handler(*block, message.as_message());
    }
    Pelorin::EventPort& event = *Pelorin::event_ports(*block).at(0);
    warm_up_process(*block, event);
    auto* speeds = static_cast<vesk::PixelVelOutPort*>(Pelorin::out_ports(*block).at(0));
    if (speeds->value.values.size() != objects) {
      return fail("the processing step published no speeds");
    }
    vesk_instr_begin();
    for (long i = 0; i < iterations; ++i) measure_process(*block, event);
    vesk_instr_end();
  } else if (name == "process_floor") {
    FloorBlock floor(640.0, 480.0);
    {
      SceneMessage message(objects);
      warm_up_handler_floor(floor, message.as_message());
    }
    warm_up_process_floor(floor);
    if (floor.speeds().size() != objects) {
      return fail("the processing floor published no speeds");
    }
    vesk_instr_begin();
    for (long i = 0; i < iterations; ++i) measure_process_floor(floor);
    vesk_instr_end();
  } else {
    return fail("unknown case (handler, handler_floor, process, process_floor)");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: vesk_instr_count CASE OBJECTS ITERATIONS");
  char* end = nullptr;
  const unsigned long objects = std::strtoul(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0') return fail("OBJECTS is not a number");
  const long iterations = std::strtol(argv[3], &end, 10);
  if (*argv[3] == '\0' || *end != '\0' || iterations < 0) {
    return fail("ITERATIONS is not a number");
  }
  return run(argv[1], objects, iterations);
}
