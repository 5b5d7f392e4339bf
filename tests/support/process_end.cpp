#include "process_end.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace vesk_test {

std::optional<int> reap_within(pid_t pid, std::chrono::milliseconds limit, rusage* usage) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    rusage used {};
    const pid_t got = ::wait4(pid, &status, WNOHANG, &used);
    if (got == pid && usage != nullptr) *usage = used;
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    if (got < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vesk_test
