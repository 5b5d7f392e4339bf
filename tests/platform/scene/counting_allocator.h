// Replaced global allocation functions that count, and can refuse, the
// allocations of the calling thread while a count is running. Linked into a
// test program, they see every allocation the scene library makes.
#ifndef TESTS_PLATFORM_SCENE_COUNTING_ALLOCATOR_H
#define TESTS_PLATFORM_SCENE_COUNTING_ALLOCATOR_H

#include <cstddef>

namespace counting_allocator {

// Starts counting this thread's allocations from 0; with `fail`, each of
// them also fails.
void start(bool fail = false);
// Stops counting and returns the count.
int stop();
// The bytes asked for by the allocations the last count saw.
std::size_t bytes();

}  // namespace counting_allocator

#endif  // TESTS_PLATFORM_SCENE_COUNTING_ALLOCATOR_H
