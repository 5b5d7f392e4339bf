// Every wait of every program ends at a stop (stop_signals.h): waiting for a
// descriptor, writing all of a buffer, reading, opening an output. While one
// of these waits, the stop signals come in on its thread even where the
// program blocks them, so a thread blocked here never keeps a stop waiting.
// With no StopSignals installed they wait as plain calls do.
#ifndef PROGRAM_SUPPORT_STOPPABLE_IO_H
#define PROGRAM_SUPPORT_STOPPABLE_IO_H

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform_common/unique_fd.h"
#include "program_support/stop_signals.h"

namespace program_support {

enum class Waited { ready, stopped, timed_out };

// Until `fd` has one of `events` (poll's POLLIN, POLLOUT; a negative `fd`
// never has), the stop, or `deadline`. A descriptor that is ready counts
// before the stop. Throws std::system_error when poll itself fails.
Waited wait_for(int fd, short events, std::optional<Clock::time_point> deadline = std::nullopt);

struct IoResult {
  enum class End { done, stopped, failed };
  End end = End::done;
  int error = 0;          // errno of the failed call, when failed
  std::size_t bytes = 0;  // written or read before the end
};

// All of `size` bytes, going on after a partial write or an interrupted
// one; stopped only where it would have to wait for room. A descriptor that
// does not block gets one write() for a line; a blocking pipe or socket
// (standard output, say) is waited for first and given at most PIPE_BUF
// bytes a write, which then cannot block. A write that returns 0 fails with
// ENOSPC. A regular file that a write fails in part-way (a full disk, the
// file-size limit) is cut back to where the call began, so that it holds
// whole calls' bytes only; `bytes` still counts what got in before.
IoResult write_all(int fd, const void* data, std::size_t size);

// Up to `size` bytes, once some are there; 0 bytes and done at the end of the
// file. Stopped only where it would wait.
IoResult read_some(int fd, void* data, std::size_t size);

struct OpenResult {
  platform_common::UniqueFd fd;  // valid when done
  IoResult::End end = IoResult::End::failed;
  int error = 0;  // errno, when failed
};

// open(path, flags | O_NONBLOCK | O_CLOEXEC, mode) for writing: the
// descriptor does not block (write_all waits for it). A FIFO without a
// reader is waited for until one opens it or the stop; a FIFO tells no one
// when its reader comes, so the open is tried again every 50 ms. `on_wait`
// (when set) is called once, before the first wait.
OpenResult open_output(const std::string& path, int flags, mode_t mode,
                       const std::function<void()>& on_wait = {});

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_STOPPABLE_IO_H
