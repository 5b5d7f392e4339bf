// A scripted stand-in for the scene library's C calls. A "message" handed to
// scene_copy_from_area is a pointer to a fake::Scene.
#ifndef VESK_TESTS_FAKE_SCENE_H
#define VESK_TESTS_FAKE_SCENE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct Object {
  std::optional<std::array<std::int32_t, 2>> velocity;
  std::optional<std::array<std::int16_t, 4>> box;
  // Results a successful read returns (0 or more).
  int velocity_result = 0;
  int box_result = 0;
};

struct Scene {
  bool usable = true;  // false: scene_copy_from_area gives null
  std::optional<std::int32_t> frac_bits = 15;
  std::optional<std::uint64_t> timestamp = 1;
  // What reading a present scene property returns; 0 or less fails.
  int frac_result = 4;
  int timestamp_result = 8;
  std::vector<Object> objects;
};

// Counters of the fake's calls, for every thread together.
struct SceneCalls {
  std::atomic<int> copies{0};
  std::atomic<int> deletes{0};
  std::atomic<int> velocity_reads{0};
  std::atomic<int> box_reads{0};
  void reset() {
    copies = 0;
    deletes = 0;
    velocity_reads = 0;
    box_reads = 0;
    std::lock_guard<std::mutex> lock(order_mutex);
    order_length = 0;
  }
  // The first calls in turn, one letter each: c copy, p scene property,
  // n next object, v velocity, b box, d delete. Noting allocates nothing, so
  // that the out-of-memory tests count only the handler's allocations.
  void note(char call) {
    std::lock_guard<std::mutex> lock(order_mutex);
    if (order_length < order.size()) order[order_length++] = call;
  }
  std::string calls_in_order() {
    std::lock_guard<std::mutex> lock(order_mutex);
    return std::string(order.data(), order_length);
  }

 private:
  // Guards the order between the threads that call the fake and the test.
  std::mutex order_mutex;
  std::array<char, 256> order{};
  std::size_t order_length = 0;
};
SceneCalls& scene_calls();

}  // namespace fake

#endif  // VESK_TESTS_FAKE_SCENE_H
