// How the support library waits for and ends a child of the test process.
#ifndef VESK_TEST_SUPPORT_PROCESS_END_H
#define VESK_TEST_SUPPORT_PROCESS_END_H

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>

namespace vesk_test {

// Reaps `pid` once it ended: its exit status or -N for an end by signal N;
// nothing when it still runs after `limit`. Throws std::system_error when
// it is no child of this process. `usage`, when given, receives what the
// child used.
std::optional<int> reap_within(pid_t pid, std::chrono::milliseconds limit,
                               rusage* usage = nullptr);

// SIGKILL and reap, for a child that must not outlive its owner.
void kill_and_reap(pid_t pid);

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_PROCESS_END_H
