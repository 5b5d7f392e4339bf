// What the plug-in's unit tests share: a log capture, block configurations,
// access to a block's insides, and waiting without tight deadlines.
#ifndef VESK_TESTS_TEST_SUPPORT_H
#define VESK_TESTS_TEST_SUPPORT_H

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "vesk_block.h"

namespace vesk {

struct LogRecord {
  int level;
  std::string format;
  std::string text;
};

// Captures every `logger` call for as long as it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  std::vector<std::string> texts() const;
  void clear();

 private:
  static void sink(void* context, int level, const char* format, const char* text);
  // Guards `captured` between the logging threads and the test.
  mutable std::mutex mutex;
  std::vector<LogRecord> captured;
};

Pelorin::BlockConfiguration block_config(int width = 640, int height = 480,
                                         int channel = 3, bool debug_box = false);

// Polls `condition` until it holds or `timeout` (generous by default) passes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Reaches the members a test needs to see or set.
struct VeskBlockTestPeer {
  static video_scene_subscriber_t* subscriber(VeskBlock& block) {
    return block.subscriber.load();
  }
  static bool connect(VeskBlock& block) { return block.connect(); }
  // One connection task's body, on the calling thread.
  static void run_task(VeskBlock& block) { VeskBlock::run_connect_task(&block); }
  static video_scene_subscriber_t* take_subscriber(VeskBlock& block) {
    return block.subscriber.exchange(nullptr);
  }
  static bool stop_requested(VeskBlock& block) { return block.stop_requested.load(); }
  static bool task_active(VeskBlock& block) {
    MutexLock lock(block.task_mutex);
    return block.task_active;
  }
  static void set_snapshot(VeskBlock& block, std::vector<ObjectVelocity> velocities,
                           std::vector<ObjectBox> boxes, SceneTimestamp timestamp) {
    MutexLock lock(block.scene_mutex);
    block.scene_velocities = std::move(velocities);
    block.scene_boxes = std::move(boxes);
    block.scene_timestamp = timestamp;
  }
  struct Snapshot {
    std::vector<ObjectVelocity> velocities;
    std::vector<ObjectBox> boxes;
    SceneTimestamp timestamp;
  };
  static Snapshot snapshot(VeskBlock& block) {
    MutexLock lock(block.scene_mutex);
    return {block.scene_velocities, block.scene_boxes, block.scene_timestamp};
  }
  static const std::vector<std::array<float, 4>>& out_boxes(VeskBlock& block) {
    return block.out_boxes;
  }
};

}  // namespace vesk

#endif  // VESK_TESTS_TEST_SUPPORT_H
