#include "program_support/stoppable_io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace program_support {

namespace {

// How often an output FIFO without a reader is opened again.
constexpr std::chrono::milliseconds kReaderRetry{50};

// The calling thread's mask with the stop signals let in, when a handler is
// there to take them (without one they would end the process).
sigset_t mask_while_waiting() {
  sigset_t mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  if (stop_fd() >= 0) {
    const sigset_t stop = stop_signal_set();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&stop, signal_number) == 1) sigdelset(&mask, signal_number);
    }
  }
  return mask;
}

// How a blocking call on `fd` may wait: a regular file or a block device
// never without end, and a descriptor with O_NONBLOCK tells by EAGAIN.
struct Blocking {
  bool may_wait = false;
  bool pipe_or_socket = false;  // where room is counted in PIPE_BUF
  bool regular = false;         // a file that can be cut back
};

Blocking blocking_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return {false, false, S_ISREG(st.st_mode)};
  const int flags = ::fcntl(fd, F_GETFL);
  return {flags >= 0 && (flags & O_NONBLOCK) == 0, S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode),
          false};
}

// A regular file keeps whole writes only: the `written` bytes of a write
// that failed part-way (a full disk, the file-size limit) are cut off
// again, and the offset goes back to where the write began. A pipe or a
// device cannot be cut, and that is fine.
void cut_back(int fd, std::size_t written) {
  if (written == 0) return;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0 || static_cast<std::uintmax_t>(end) < written) return;
  const off_t start = end - static_cast<off_t>(written);
  if (::ftruncate(fd, start) == 0) ::lseek(fd, start, SEEK_SET);
}

IoResult stopped(std::size_t bytes) { return IoResult{IoResult::End::stopped, 0, bytes}; }
IoResult failed(int error, std::size_t bytes) { return IoResult{IoResult::End::failed, error, bytes}; }

}  // namespace

Waited wait_for(int fd, short events, std::optional<Clock::time_point> deadline) {
  const sigset_t during = mask_while_waiting();
  for (;;) {
    pollfd entries[2] = {{fd, events, 0}, {stop_fd(), POLLIN, 0}};
    timespec timeout{};
    if (deadline) {
      const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
      timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    const int n = ::ppoll(entries, 2, deadline ? &timeout : nullptr, &during);
    if (n < 0) {
      if (errno == EINTR) continue;  // the handler made the stop readable
      throw std::system_error(errno, std::generic_category(), "ppoll");
    }
    if (entries[0].revents != 0) return Waited::ready;
    if (entries[1].revents != 0) return Waited::stopped;
    if (n == 0 && deadline) return Waited::timed_out;
  }
}

IoResult write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  const Blocking blocking = blocking_of(fd);
  const bool wait_first = blocking.may_wait;
  // Once poll says a pipe has room, a write of PIPE_BUF bytes or fewer fits.
  const std::size_t most = wait_first && blocking.pipe_or_socket ? PIPE_BUF : size;
  std::size_t done = 0;
  while (done < size) {
    if (wait_first && wait_for(fd, POLLOUT) == Waited::stopped) return stopped(done);
    const ssize_t n = ::write(fd, bytes + done, std::min(size - done, most));
    if (n < 0) {
      if (errno == EINTR) {
        if (stop_requested()) return stopped(done);
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        const int error = errno;
        if (blocking.regular) cut_back(fd, done);
        return failed(error, done);
      }
      if (wait_for(fd, POLLOUT) == Waited::stopped) return stopped(done);
      continue;
    }
    if (n == 0) {
      if (blocking.regular) cut_back(fd, done);
      return failed(ENOSPC, done);
    }
    done += static_cast<std::size_t>(n);
  }
  return IoResult{IoResult::End::done, 0, done};
}

IoResult read_some(int fd, void* data, std::size_t size) {
  bool wait_first = blocking_of(fd).may_wait;
  for (;;) {
    if (wait_first && wait_for(fd, POLLIN) == Waited::stopped) return stopped(0);
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return IoResult{IoResult::End::done, 0, static_cast<std::size_t>(n)};
    if (errno == EINTR) {
      if (stop_requested()) return stopped(0);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_first = true;
    } else {
      return failed(errno, 0);
    }
  }
}

OpenResult open_output(const std::string& path, int flags, mode_t mode,
                       const std::function<void()>& on_wait) {
  OpenResult result;
  bool waited = false;
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd >= 0) {
      result.fd = platform_common::UniqueFd(fd);
      result.end = IoResult::End::done;
      return result;
    }
    const int error = errno;
    struct stat st {};
    const bool fifo_without_reader =
        error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (fifo_without_reader || error == EINTR) {
      if (stop_requested()) {
        result.end = IoResult::End::stopped;
        return result;
      }
      if (fifo_without_reader && !waited && on_wait) on_wait();
      waited = waited || fifo_without_reader;
      if (fifo_without_reader &&
          wait_for(-1, 0, Clock::now() + kReaderRetry) == Waited::stopped) {
        result.end = IoResult::End::stopped;
        return result;
      }
      continue;
    }
    result.error = error;
    return result;
  }
}

}  // namespace program_support
