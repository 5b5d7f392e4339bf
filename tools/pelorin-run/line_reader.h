// Standard input as a queue of lines, read on a thread of its own so that
// the framework loop never blocks on it.
#ifndef PELORIN_RUN_LINE_READER_H
#define PELORIN_RUN_LINE_READER_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "pelorin/host.h"

namespace pelorin_run {

class LineReader {
 public:
  // Reads `fd` until its end; notifies `wake` after each queued line.
  LineReader(int fd, Pelorin::TriggerSignal& wake);
  // Stops the thread, also while it waits for input, and joins it.
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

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
  // The two ends of the pipe that wakes the reader from poll.
  int wake_pipe_[2] = {-1, -1};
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

#endif  // PELORIN_RUN_LINE_READER_H
