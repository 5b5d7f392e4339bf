/*
 * Runs one thread that waits for either a stop signal or the destructor's byte in a pipe, and
 * passes on only the signal.
 */
#include "signal_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "program_support/stoppable_io.h"

namespace pelorin_run {

SignalWatcher::SignalWatcher(std::atomic<bool>& stop_requested, Pelorin::TriggerSignal& wake)
    : stop_requested_(stop_requested), wake_(wake) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  finish_read_ = platform_common::UniqueFd(fds[0]);
  finish_write_ = platform_common::UniqueFd(fds[1]);
  // Started last, as watch() uses the pipe at once.
  thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
  const char byte = 'f';
  const ssize_t ignored = ::write(finish_write_.get(), &byte, 1);
  (void)ignored;
  // The thread uses this object's members, so it must end before they go.
  thread_.join();
}

void SignalWatcher::watch() {
  if (program_support::wait_for(finish_read_.get(), POLLIN) == program_support::Waited::stopped) {
    // Stored before the notification, so that a loop it wakes finds the flag set.
    stop_requested_.store(true);
    wake_.notify();
  }
}

}  // namespace pelorin_run
