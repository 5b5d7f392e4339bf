// How the support library waits for and ends a child of the test process.
#ifndef VESK_TEST_SUPPORT_PROCESS_END_H
#define VESK_TEST_SUPPORT_PROCESS_END_H

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace vesk_test {

// Reaps `pid` once it ended: its exit status or -N for an end by signal N;
// nothing when it still runs after `limit`. Throws std::system_error when
// it is no child of this process. `usage`, when given, receives what the
// child used.
std::optional<int> reap_within(pid_t pid, std::chrono::milliseconds limit,
                               rusage* usage = nullptr);

// Where a running `pid` waits, read from /proc: its command line (whether
// it is past its exec), state, open descriptors, and each thread's kernel
// wait channel and system call. For the report of a child killed at its
// limit; what cannot be read is left out.
std::string process_state(pid_t pid);

// SIGKILL and reap, for a child that must not outlive its owner.
void kill_and_reap(pid_t pid);

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_PROCESS_END_H
