// The benchmarks' own global allocator: counts every operator new of the
// calling thread, and tells apart what the scene library allocates (while one
// of its calls runs) and what is allocated while the block's snapshot lock is
// held. Live bytes are tracked for the footprint figures, and the steps of
// the scene library's object walk are counted.
#ifndef VESK_BENCH_ALLOC_COUNTER_H
#define VESK_BENCH_ALLOC_COUNTER_H

#include <cstddef>
#include <cstdint>

namespace vesk_bench {

struct AllocCounts {
  std::uint64_t own = 0;          // outside the scene library
  std::uint64_t scene_library = 0;  // inside scene_copy_from_area/scene_delete
  std::uint64_t under_lock = 0;   // while the watched mutex is held
};

// This thread's counts so far.
AllocCounts thread_alloc_counts();
// This thread's calls of the scene library's scene_next_object so far: a walk
// over N objects makes N + 1.
std::uint64_t thread_walk_calls();
// Bytes (as malloc_usable_size reports them) allocated through operator new
// and not yet released, all threads together.
std::int64_t live_heap_bytes();

// The mutex whose critical sections are watched (null: none). Only the
// address is compared; it is never locked from here.
void watch_mutex(const void* mutex);
// While on, every critical section of the watched mutex on this thread is
// measured: timed (the sum and the count are read with lock_hold_totals()),
// or, under callgrind with VESK_BENCH_CALLGRIND_LOCK set in the environment,
// counted by callgrind instead. Under valgrind nothing is timed, so that the
// clock reads stay out of the instruction counts.
void watch_lock_holds(bool on);
struct LockHolds {
  std::uint64_t count = 0;
  std::uint64_t nanoseconds = 0;  // as read from the clock, timer cost included
};
LockHolds lock_hold_totals();
// What one reading of the clock used for the critical sections costs, in
// nanoseconds: the step between back-to-back readings (the least of 101
// rounds of 1000), measured once.
// A timed section holds one such cost beyond its own time (the end of the
// first reading and the start of the second), the call around it two.
double clock_read_ns();

}  // namespace vesk_bench

#endif  // VESK_BENCH_ALLOC_COUNTER_H
