// In a file of its own, so that no caller sees through the replacement
// functions to malloc and free.
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so that what gtest does elsewhere does not count.
thread_local bool counting = false;
thread_local bool failing = false;
thread_local int allocations = 0;
thread_local std::size_t allocated_bytes = 0;

void* allocate(std::size_t size) noexcept {
  if (counting) {
    ++allocations;
    allocated_bytes += size;
    if (failing) return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace counting_allocator {

void start(bool fail) {
  allocations = 0;
  allocated_bytes = 0;
  failing = fail;
  counting = true;
}

int stop() {
  counting = false;
  failing = false;
  return allocations;
}

std::size_t bytes() { return allocated_bytes; }

}  // namespace counting_allocator

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
