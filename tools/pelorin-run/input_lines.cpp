/*
 * Moves lines from a descriptor to the framework loop through a bounded queue. The reader thread
 * runs read_all, which cuts chunks into lines and hands them to push; push waits for room, queues
 * the line and notifies wake_, after which the loop collects lines with pop. Each pop makes room
 * and wakes a waiting push.
 */
#include "input_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_note.h"

namespace pelorin_run {

InputLines::InputLines(int fd, Pelorin::TriggerSignal& wake) : fd_(fd), wake_(wake) {
  thread_ = std::thread([this] { read_all(); });
}

// The reader may be blocked in push or in poll, so both are woken before the join. The flag is set
// under the mutex so that push cannot miss it between testing its condition and going to sleep.
InputLines::~InputLines() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  room_.notify_all();
  finish_.notify();
  thread_.join();
}

bool InputLines::pop(std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    line = std::move(queue_.front());
    queue_.pop_front();
    // `line` now holds the text that push counted, so the same size is taken off again.
    queued_bytes_ -= line.size();
  }
  room_.notify_all();
  return true;
}

bool InputLines::push(std::string line) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // With 1,000,000 bytes queued, a line of 60,000 would pass the limit of 1,048,576 and waits,
    // even if few lines are queued.
    room_.wait(lock, [this, &line] {
      return finishing_ || queue_.empty() ||
             (queue_.size() < kMaxQueued && queued_bytes_ + line.size() <= kMaxQueuedBytes);
    });
    if (finishing_) return false;
    queued_bytes_ += line.size();
    queue_.push_back(std::move(line));
  }
  wake_.notify();
  return true;
}

void InputLines::read_all() {
  // Each byte is looked at once: a chunk is searched for line feeds from
  // where the last one ended, and a line grows at most to its cap.
  std::string partial;
  bool dropping = false;
  std::vector<char> chunk(kMaxLineBytes);
  const auto take = [&](const char* data, std::size_t size) {
    if (dropping) return;
    // A line of exactly 65,536 bytes is kept; 60,000 held plus a piece of 6,000 is dropped. The
    // flag then skips the rest of that line, so the note is written once.
    if (partial.size() + size > kMaxLineBytes) {
      dropping = true;
      std::string().swap(partial);
      write_note("dropped an input line longer than " + std::to_string(kMaxLineBytes) +
                 " bytes");
      return;
    }
    partial.append(data, size);
  };
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {finish_.fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the input, so that a steady stream of data cannot delay the end.
    if (fds[1].revents != 0) return;
    // Any event counts, not just POLLIN: a hang-up must reach read, which then reports the end.
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    const char* next = chunk.data();
    const char* const end = next + got;
    while (next < end) {
      const auto* feed =
          static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
      if (feed == nullptr) {
        take(next, static_cast<std::size_t>(end - next));
        break;
      }
      take(next, static_cast<std::size_t>(feed - next));
      // The exchange leaves `partial` empty for the next line. An empty input line is queued too;
      // a false push means the object is being destroyed.
      if (!dropping && !push(std::exchange(partial, std::string()))) return;
      dropping = false;
      next = feed + 1;
    }
  }
  // A last line without its line feed is still a line.
  if (!dropping && !partial.empty()) push(std::move(partial));
}

}  // namespace pelorin_run
