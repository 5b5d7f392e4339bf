// Replaces the global operator new/delete of the benchmark programs, and
// wraps (ld --wrap) the scene library's allocating calls and its object walk
// and the pthread mutex calls made by the plug-in's objects, to attribute
// each allocation, count the walk's steps and find the snapshot lock's
// critical sections.
#include "support/alloc_counter.h"

#include <malloc.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// The cross build finds no valgrind headers; nothing runs under valgrind there.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "scene.h"

namespace vesk_bench {
namespace {

thread_local AllocCounts t_counts;
thread_local std::uint64_t t_walk_calls = 0;
thread_local int t_scene_library_depth = 0;
thread_local bool t_in_watched_lock = false;
thread_local bool t_measure_locks = false;
thread_local std::uint64_t t_lock_start = 0;
thread_local LockHolds t_lock_holds;
// Sum over all threads; only read for the footprint, never to order memory.
std::atomic<std::int64_t> g_live_bytes{0};
// Written before a benchmark starts, read by the wrapped lock calls; only the
// value matters.
std::atomic<const void*> g_watched_mutex{nullptr};
// Set once from the environment: callgrind (started with
// --collect-atstart=no) counts only the watched lock's critical sections
// while they are measured, that is, in the measured loop of a case.
const bool g_callgrind_lock = std::getenv("VESK_BENCH_CALLGRIND_LOCK") != nullptr;
// Under valgrind the sections are counted, never timed.
bool under_valgrind() { return RUNNING_ON_VALGRIND != 0; }
const bool g_time_locks = !under_valgrind();

std::uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

void count(void* p) {
  if (t_scene_library_depth > 0) {
    ++t_counts.scene_library;
  } else {
    ++t_counts.own;
  }
  if (t_in_watched_lock) ++t_counts.under_lock;
  g_live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                         std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) count(p);
  return p;
}

void* allocate_aligned(std::size_t size, std::size_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) return nullptr;
  count(p);
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  g_live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                         std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

AllocCounts thread_alloc_counts() { return t_counts; }
std::uint64_t thread_walk_calls() { return t_walk_calls; }
std::int64_t live_heap_bytes() { return g_live_bytes.load(); }
void watch_mutex(const void* mutex) { g_watched_mutex.store(mutex); }
void watch_lock_holds(bool on) { t_measure_locks = on; }
LockHolds lock_hold_totals() { return t_lock_holds; }

double clock_read_ns() {
  static const double cost = [] {
    constexpr int kReads = 1000;
    std::vector<double> steps;
    for (int round = 0; round < 101; ++round) {
      const std::uint64_t first = now_ns();
      std::uint64_t last = first;
      for (int i = 1; i < kReads; ++i) last = now_ns();
      steps.push_back(double(last - first) / (kReads - 1));
    }
    // Disturbances only add: the least disturbed round is the cost itself.
    return *std::min_element(steps.begin(), steps.end());
  }();
  return cost;
}

}  // namespace vesk_bench

using vesk_bench::allocate;
using vesk_bench::allocate_aligned;
using vesk_bench::release;

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = allocate_aligned(size, static_cast<std::size_t>(alignment))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* p = allocate_aligned(size, static_cast<std::size_t>(alignment))) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

// The link wraps these references (see bench/CMakeLists.txt).
extern "C" {
scene_t* __real_scene_copy_from_area(const void* area);
int __real_scene_delete(scene_t* scene);
const scene_object_t* __real_scene_next_object(const scene_t* scene,
                                               const scene_object_t* previous);
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_unlock(pthread_mutex_t* mutex);

scene_t* __wrap_scene_copy_from_area(const void* area) {
  ++vesk_bench::t_scene_library_depth;
  scene_t* copy = __real_scene_copy_from_area(area);
  --vesk_bench::t_scene_library_depth;
  return copy;
}

const scene_object_t* __wrap_scene_next_object(const scene_t* scene,
                                               const scene_object_t* previous) {
  ++vesk_bench::t_walk_calls;
  return __real_scene_next_object(scene, previous);
}

int __wrap_scene_delete(scene_t* scene) {
  ++vesk_bench::t_scene_library_depth;
  const int result = __real_scene_delete(scene);
  --vesk_bench::t_scene_library_depth;
  return result;
}

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  const int result = __real_pthread_mutex_lock(mutex);
  if (result == 0 && mutex == vesk_bench::g_watched_mutex.load(std::memory_order_relaxed)) {
    vesk_bench::t_in_watched_lock = true;
    if (vesk_bench::t_measure_locks) {
      if (vesk_bench::g_callgrind_lock) CALLGRIND_TOGGLE_COLLECT;
      if (vesk_bench::g_time_locks) vesk_bench::t_lock_start = vesk_bench::now_ns();
    }
  }
  return result;
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t* mutex) {
  if (mutex == vesk_bench::g_watched_mutex.load(std::memory_order_relaxed) &&
      vesk_bench::t_in_watched_lock) {
    if (vesk_bench::t_measure_locks) {
      if (vesk_bench::g_time_locks) {
        vesk_bench::t_lock_holds.nanoseconds += vesk_bench::now_ns() - vesk_bench::t_lock_start;
      }
      if (vesk_bench::g_callgrind_lock) CALLGRIND_TOGGLE_COLLECT;
      ++vesk_bench::t_lock_holds.count;
    }
    vesk_bench::t_in_watched_lock = false;
  }
  return __real_pthread_mutex_unlock(mutex);
}
}
