// The calls the benchmarks measure, shared by the timed program and the
// instruction counter: the plug-in's two per-scene paths and their floors.
// Instruction counters find them by name (valgrind --toggle-collect='*measure_*'),
// so only the measured loops call measure_*; set-up calls go through the
// warm_up_* twins, which run the same code under names the counter skips.
#ifndef VESK_BENCH_MEASURED_CALLS_H
#define VESK_BENCH_MEASURED_CALLS_H

#include "pelorin/pelorin.h"
#include "support/floors.h"
#include "vesk_block.h"

// A measured call or its set-up twin: kept out of line and, under GCC, out of
// identical-code folding, which would give both the same address and so the
// measured name to the set-up calls. Clang folds no functions and knows no
// noipa.
#if defined(__GNUC__) && !defined(__clang__)
#define VESK_BENCH_UNFOLDED __attribute__((noinline, noipa))
#else
#define VESK_BENCH_UNFOLDED __attribute__((noinline))
#endif

namespace vesk_bench {

// The handler as the subscriber library calls it.
void measure_handler(vesk::VeskBlock& block, void* message);
void warm_up_handler(vesk::VeskBlock& block, void* message);

// The handler's floor on a floor block.
void measure_handler_floor(FloorBlock& floor, void* message);
void warm_up_handler_floor(FloorBlock& floor, void* message);

// One processing call as the framework makes it: the event latched, the
// hook, the port reset.
void measure_process(vesk::VeskBlock& block, Pelorin::EventPort& event);
void warm_up_process(vesk::VeskBlock& block, Pelorin::EventPort& event);

// The same framework steps around the processing step's floor.
void measure_process_floor(FloorBlock& floor);
void warm_up_process_floor(FloorBlock& floor);

}  // namespace vesk_bench

#endif  // VESK_BENCH_MEASURED_CALLS_H
