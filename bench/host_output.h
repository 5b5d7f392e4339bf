// pelorin-run's output of one block's publications: both out-ports of the
// plug-in written as JSON lines by the host's own writer, to /dev/null.
#ifndef VESK_BENCH_HOST_OUTPUT_H
#define VESK_BENCH_HOST_OUTPUT_H

#include <cstddef>

namespace vesk_bench {

// Registers BM_host_output/N for each object count, each measured loop after
// `warm_up_calls` set-up calls.
void register_host_output_cases(long iterations, long warm_up_calls);

// Floats one publication of `objects` objects writes: a speed and four box
// values per object.
constexpr std::size_t host_output_floats(std::size_t objects) { return 5 * objects; }

}  // namespace vesk_bench

#endif  // VESK_BENCH_HOST_OUTPUT_H
