// Standard input as a queue of lines, read on a thread of its own so that
// the framework loop never blocks on it.
#ifndef PELORIN_RUN_INPUT_LINES_H
#define PELORIN_RUN_INPUT_LINES_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "pelorin/host.h"
#include "program_support/wakeup.h"

namespace pelorin_run {

class InputLines {
 public:
  // Reads `fd` until its end; notifies `wake` after each queued line.
  InputLines(int fd, Pelorin::TriggerSignal& wake);
  // Stops the thread, also while it waits for input, and joins it.
  ~InputLines();
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The oldest line not yet taken, without its line feed.
  bool pop(std::string& line);

  // Exposure texts are short; a longer line is dropped whole, with a note.
  static constexpr std::size_t kMaxLineBytes = 65536;

 private:
  // Lines waiting for the loop; beyond either bound the reader waits (a
  // line is always let into an empty queue), so a large input does not
  // pile up in memory.
  static constexpr std::size_t kMaxQueued = 1024;
  static constexpr std::size_t kMaxQueuedBytes = 1024 * 1024;

  void read_all();
  bool push(std::string line);

  int fd_;
  Pelorin::TriggerSignal& wake_;
  // Wakes the reader from poll when the destructor ends it.
  const program_support::Wakeup finish_;
  // Guards `queue_`, `queued_bytes_` and `finishing_` between the reader and
  // the loop.
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace pelorin_run

#endif  // PELORIN_RUN_INPUT_LINES_H
