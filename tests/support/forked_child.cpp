/*
 * Runs a function in a forked child and records its end once in exit_code_. After that the pid is
 * reaped and may be given to another process, so signal, wait_exit and the destructor no longer
 * use it.
 */
#include "vesk_test/forked_child.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "process_end.h"

namespace vesk_test {

ForkedChild::ForkedChild(const std::function<int()>& body) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    // Stays 1 when body throws, as the assignment is then not made.
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    // Never back into the test framework's code: no handlers, no flushing.
    ::_exit(code);
  }
}

ForkedChild::~ForkedChild() {
  if (!exit_code_ && pid_ > 0) kill_and_reap(pid_);
}

void ForkedChild::signal(int signal_number) {
  if (!exit_code_ && pid_ > 0) ::kill(pid_, signal_number);
}

std::optional<int> ForkedChild::wait_exit(std::chrono::milliseconds limit) {
  if (!exit_code_) exit_code_ = reap_within(pid_, limit);
  return exit_code_;
}

}  // namespace vesk_test
