// The calls the benchmarks measure, shared by the timed program and the
// instruction counter: the plug-in's two per-scene paths and their floors.
// Instruction counters find them by name (valgrind --toggle-collect='*measure_*').
#ifndef VESK_BENCH_MEASURED_CALLS_H
#define VESK_BENCH_MEASURED_CALLS_H

#include <array>
#include <cstddef>
#include <vector>

#include "pelorin/pelorin.h"
#include "scene/scene_snapshot.h"
#include "vesk_block.h"

namespace vesk_bench {

// The handler as the subscriber library calls it.
void measure_handler(vesk::VeskBlock& block, void* message);

// The scene library calls the handler cannot avoid (copy, two property reads,
// one walk with two reads per object, delete) and the conversions, the
// results summed and nothing stored.
double measure_handler_floor(void* message);

// One processing call as the framework makes it: the event latched, the
// hook, the port reset.
void measure_process(vesk::VeskBlock& block, Pelorin::EventPort& event);

// What the processing step's floor works on: a snapshot, and its outputs
// made beforehand.
struct ProcessFloorData {
  std::vector<vesk::ObjectVelocity> velocities;
  std::vector<vesk::ObjectBox> boxes;
  std::vector<vesk::ObjectVelocity> velocity_copy;  // made beforehand
  std::vector<std::array<float, 4>> out_boxes;      // made beforehand
  std::vector<float> speeds;                        // made beforehand
};
// The snapshot the handler makes of a benchmark scene of `objects` objects.
ProcessFloorData make_process_floor_data(std::size_t objects);

// The least the step must do: copy the velocities (what it must take out
// from under the lock), convert the boxes, compute the speeds from the copy,
// all into arrays made beforehand.
void measure_process_floor(ProcessFloorData& data, double width, double height);

}  // namespace vesk_bench

#endif  // VESK_BENCH_MEASURED_CALLS_H
