// A copy of the test process running a function, for a peer that needs a
// process of its own but no program (one that drops to another user, say).
//
//   vesk_test::ForkedChild peer([&] { return ::setuid(65534) == 0 ? serve() : 1; });
//   ...
//   EXPECT_EQ(peer.wait_exit(), 0);
//
// A ForkedChild that goes while its child runs (a failed ASSERT among the
// ways) kills it with SIGKILL and reaps it.
#ifndef VESK_TEST_SUPPORT_FORKED_CHILD_H
#define VESK_TEST_SUPPORT_FORKED_CHILD_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

#include "vesk_test/child_process.h"

namespace vesk_test {

class ForkedChild {
 public:
  // Forks; the child runs `body` and ends with _exit of what it returned (1
  // when it threw). The test process has threads, so `body` keeps to calls
  // that are safe after fork: system calls, no allocation, no locks. Throws
  // std::system_error when fork fails.
  explicit ForkedChild(const std::function<int()>& body);
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int signal_number);
  // As ChildProcess::wait_exit: the exit code, -N for signal N, or nothing
  // when it still runs after `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = kPatience);

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_FORKED_CHILD_H
