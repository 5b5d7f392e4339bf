#include "event_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "program_support/stoppable_io.h"

namespace video_scene_record {

EventWait::EventWait() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  read_end_ = platform_common::UniqueFd(fds[0]);
  write_end_ = platform_common::UniqueFd(fds[1]);
}

void EventWait::notify() noexcept {
  const char byte = 'w';
  // A full pipe already holds a wake-up; nothing is lost.
  const ssize_t ignored = ::write(write_end_.get(), &byte, 1);
  (void)ignored;
}

void EventWait::wait_until(Clock::time_point until) {
  if (stop_requested()) return;
  if (program_support::wait_for(read_end_.get(), POLLIN, until) ==
      program_support::Waited::ready) {
    char drained[64];
    while (::read(read_end_.get(), drained, sizeof drained) > 0) {
    }
  }
}

}  // namespace video_scene_record
