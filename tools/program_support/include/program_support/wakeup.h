// The programs' one way for one thread to end another's wait: an eventfd.
// Readable from the first notify until it is cleared, however many notifies
// came, so no wake-up is lost between a check and a poll.
#ifndef PROGRAM_SUPPORT_WAKEUP_H
#define PROGRAM_SUPPORT_WAKEUP_H

#include "platform_common/unique_fd.h"

namespace program_support {

class Wakeup {
 public:
  // Throws std::system_error when the eventfd cannot be made.
  Wakeup();

  // From any thread, and from a signal handler: the descriptor is readable.
  void notify() const noexcept;
  // Not readable again until the next notify.
  void clear() const noexcept;
  // For a poll set.
  int fd() const noexcept { return fd_.get(); }

 private:
  platform_common::UniqueFd fd_;
};

}  // namespace program_support

#endif  // PROGRAM_SUPPORT_WAKEUP_H
