/*
 * Waits by polling the wakeup: notify makes it readable, and wait_until clears it once seen, so
 * the next wait blocks again.
 */
#include "event_wait.h"

#include <poll.h>

#include "program_support/stoppable_io.h"

namespace video_scene_record {

void EventWait::notify() noexcept { wakeup_.notify(); }

void EventWait::wait_until(Clock::time_point until) {
  if (stop_requested()) return;
  if (program_support::wait_for(wakeup_.fd(), POLLIN, until) == program_support::Waited::ready) {
    wakeup_.clear();
  }
}

}  // namespace video_scene_record
