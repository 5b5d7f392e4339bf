/*
 * Replaces the global operator new and delete of the executable so that a test can make one
 * allocation fail or see one piece of storage released. Each operator new defined here ends in
 * allocate() or allocate_aligned(), which ask should_fail() first and then fill the storage; each
 * operator delete ends in release(), which compares the pointer with the watched one. The failure
 * countdown belongs to the calling thread, while the watch is shared by all threads through
 * atomics.
 */
#include "support/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vesk::testing {
namespace {

// Per thread, so nothing here needs a lock.
thread_local std::size_t countdown = 0;
thread_local bool injected = false;

// Zero means not counting. With k = 3 the countdown goes 3, 2, 1 over two allocations that
// succeed, and the third brings it to 0 and fails; from then on it is off again.
bool should_fail() {
  if (countdown == 0) return false;
  if (--countdown != 0) return false;
  injected = true;
  return true;
}

void* allocate(std::size_t size) {
  if (should_fail()) throw std::bad_alloc();
  // malloc(0) may return null, which would look like exhausted memory, so an empty request takes
  // one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return std::memset(p, kFreshByte, size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  if (should_fail()) throw std::bad_alloc();
  const std::size_t align = static_cast<std::size_t>(alignment);
  // Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at
  // alignment 16 become 32.
  void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return std::memset(p, kFreshByte, size);
}

// Read by every thread that releases storage; each has one purpose, no
// ordering between them matters.
std::atomic<const void*> watched{nullptr};
std::atomic<bool> watched_released{false};

void release(void* p) noexcept {
  // Noted before the free, since afterwards another thread may be given the same address.
  if (p != nullptr && p == watched.load()) watched_released.store(true);
  std::free(p);
}

}  // namespace

void watch_release(const void* p) {
  // Cleared before the new pointer is set; the other way round could wipe out a release noted in
  // between.
  watched_released.store(false);
  watched.store(p);
}

bool watched_storage_released() { return watched_released.load(); }

void fail_allocation(std::size_t k) {
  injected = false;
  countdown = k;
}

bool stop_failing_allocations() {
  countdown = 0;
  return injected;
}

}  // namespace vesk::testing

using vesk::testing::allocate;
using vesk::testing::allocate_aligned;
using vesk::testing::release;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The failure arrives as an exception, which must become null here: leaving a noexcept function
// would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
