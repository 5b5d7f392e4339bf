#include "call_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform_common/unique_fd.h"

namespace scene_subscriber {

std::string format_trace_line(const timespec& monotonic, Call call, int channel, int status) {
  char line[160];
  // Nanoseconds are cut to microseconds and padded to six digits: 4211000 ns prints as 004211,
  // where an unpadded 4211 would read as a larger fraction.
  const int n = std::snprintf(line, sizeof line, "%lld.%06ld %s %d %d\n",
                              static_cast<long long>(monotonic.tv_sec),
                              static_cast<long>(monotonic.tv_nsec / 1000), call_name(call),
                              channel, status);
  return std::string(line, n > 0 ? static_cast<std::size_t>(n) : 0);
}

namespace {

platform_common::UniqueFd open_trace_file() {
  const char* path = std::getenv("VIDEO_SCENE_SUBSCRIBER_TRACE");
  if (path == nullptr || *path == '\0') return {};
  // Non-blocking: a FIFO without a reader is refused (ENXIO) rather than
  // waited for, and one whose reader stops reading loses lines rather than
  // holding every call of the library.
  platform_common::UniqueFd fd(
      ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!fd.valid()) {
    const std::string line = std::string("video_scene_subscriber: cannot open trace file ") +
                             path + ": " + std::strerror(errno) + "\n";
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
  }
  return fd;
}

}  // namespace

void trace_call(Call call, int channel, int status) noexcept {
  try {
    static const platform_common::UniqueFd trace_fd = open_trace_file();
    if (!trace_fd.valid()) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string line = format_trace_line(now, call, channel, status);
    // O_APPEND and a single write keep lines from several threads whole.
    const ssize_t written = ::write(trace_fd.get(), line.data(), line.size());
    (void)written;
  } catch (...) {
    // A trace line lost to exhausted memory must not change the call's result.
  }
}

}  // namespace scene_subscriber
