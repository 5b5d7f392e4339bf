// What the test process holds right now: open descriptors, threads, memory.
#ifndef VESK_STRESS_PROCESS_CENSUS_H
#define VESK_STRESS_PROCESS_CENSUS_H

#include <chrono>
#include <cstddef>
#include <string>

namespace vesk_stress {

struct Census {
  std::size_t descriptors = 0;  // entries of /proc/self/fd
  std::size_t threads = 0;      // entries of /proc/self/task
  std::size_t resident_kib = 0;  // VmRSS of /proc/self/status
  std::size_t heap_bytes = 0;   // allocated and not yet freed
};

Census take_census();

std::string describe(const Census& census);

// Waits (polling) until descriptors and threads are at most those of
// `baseline`, for `patience` at most; returns the last census taken.
Census wait_for_census_at_most(const Census& baseline, std::chrono::seconds patience);

}  // namespace vesk_stress

#endif  // VESK_STRESS_PROCESS_CENSUS_H
