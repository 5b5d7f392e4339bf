/*
 * Feeds lines from a descriptor to the framework loop through a queue of at most 1024 lines. A
 * reader thread runs read_all, which splits the input and calls push; the loop is notified through
 * wake_ and takes the lines with pop. A pipe owned by the object lets the destructor interrupt the
 * reader's poll.
 */
#include "line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace pelorin_run {

LineReader::LineReader(int fd, Pelorin::TriggerSignal& wake) : fd_(fd), wake_(wake) {
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") +
                             std::strerror(errno));
  }
  // If the thread cannot start, the destructor will not run, so the pipe's ends are closed here.
  try {
    thread_ = std::thread([this] { read_all(); });
  } catch (...) {
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    throw;
  }
}

LineReader::~LineReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  room_.notify_all();
  const char byte = 0;
  // An interrupted write is tried again, since without the byte a reader waiting in poll would not
  // wake and the join would hang. The pipe is closed only after the join because the reader polls
  // it until then.
  while (::write(wake_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

bool LineReader::pop(std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    line = std::move(queue_.front());
    queue_.pop_front();
  }
  room_.notify_all();
  return true;
}

bool LineReader::push(std::string line) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return finishing_ || queue_.size() < kMaxQueued; });
    if (finishing_) return false;
    queue_.push_back(std::move(line));
  }
  wake_.notify();
  return true;
}

void LineReader::read_all() {
  std::string partial;
  char chunk[4096];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    partial.append(chunk, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end = partial.find('\n'); end != std::string::npos;
         end = partial.find('\n', start)) {
      if (!push(partial.substr(start, end - start))) return;
      start = end + 1;
    }
    // Removes all lines handed over from this chunk at once. For "ab\ncd\nef", "ab" and "cd" are
    // pushed, `start` is 6 and "ef" stays to be continued by the next read.
    partial.erase(0, start);
  }
  // A last line without its line feed is still a line.
  if (!partial.empty()) push(std::move(partial));
}

}  // namespace pelorin_run
