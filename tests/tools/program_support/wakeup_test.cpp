// A wake-up is readable from its first notify until it is cleared.
#include "program_support/wakeup.h"

#include <poll.h>

#include <future>

#include <gtest/gtest.h>

namespace program_support {
namespace {

// A timeout of 0 looks and returns at once, and -1 waits without limit. A timeout or an error of
// poll counts as not readable.
bool readable(const Wakeup& wakeup, int timeout_ms = 0) {
  pollfd entry{wakeup.fd(), POLLIN, 0};
  return ::poll(&entry, 1, timeout_ms) == 1;
}

TEST(Wakeup, ReadableFromTheFirstNotifyUntilCleared) {
  const Wakeup wakeup;
  EXPECT_FALSE(readable(wakeup));
  wakeup.notify();
  wakeup.notify();
  EXPECT_TRUE(readable(wakeup));
  EXPECT_TRUE(readable(wakeup)) << "a poll takes nothing away";
  wakeup.clear();
  EXPECT_FALSE(readable(wakeup)) << "one clear takes every notify before it";
  // A clear with nothing pending has to return rather than wait for a notify.
  wakeup.clear();
  EXPECT_FALSE(readable(wakeup));
}

TEST(Wakeup, ANotifyFromAnotherThreadEndsAWait) {
  const Wakeup wakeup;
  // The order of notify and poll does not matter, because a notify stays readable until cleared.
  auto waiting = std::async(std::launch::async, [&] { return readable(wakeup, -1); });
  wakeup.notify();
  EXPECT_TRUE(waiting.get());
}

}  // namespace
}  // namespace program_support
