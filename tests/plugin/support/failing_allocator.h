// A test-only allocator: the executable that links failing_allocator.cpp gets
// a global operator new that can make the k-th allocation of one thread fail.
// Counting per thread keeps other threads (a block's connection task, the
// library's callbacks) from making the count depend on timing.
//
// It can also tell when one given piece of storage is released.
//
// Every allocation it makes comes filled with kFreshByte, so that a field
// nobody initialises reads as that pattern, not as the zero a fresh heap page
// often happens to hold.
#ifndef VESK_TESTS_FAILING_ALLOCATOR_H
#define VESK_TESTS_FAILING_ALLOCATOR_H

#include <cstddef>

namespace vesk::testing {

inline constexpr unsigned char kFreshByte = 0xa5;

// From now on, the k-th allocation (counting from 1) of the calling thread
// throws std::bad_alloc; the others succeed.
void fail_allocation(std::size_t k);
// Stops counting. True when the failure was injected since fail_allocation.
bool stop_failing_allocations();

// From now on, notes when the storage at `p` is released, by any thread.
void watch_release(const void* p);
// Whether the watched storage has been released since watch_release.
bool watched_storage_released();

}  // namespace vesk::testing

#endif  // VESK_TESTS_FAILING_ALLOCATOR_H
