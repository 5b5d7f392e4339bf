/*
 * Collects a child's end, with or without a time limit, and describes a live process from /proc.
 * The description has to be taken before kill_and_reap, since a reaped process has no /proc entry
 * left. Once either reaping function has collected a pid, the number may be given to another
 * process and must not be used again.
 */
#include "process_end.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace vesk_test {

std::optional<int> reap_within(pid_t pid, std::chrono::milliseconds limit, rusage* usage) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    rusage used {};
    // WNOHANG returns 0 while the child runs. Asking before the clock is read means a limit of 0
    // still collects a child that has already ended.
    const pid_t got = ::wait4(pid, &status, WNOHANG, &used);
    if (got == pid && usage != nullptr) *usage = used;
    // exit(3) gives 3, an end by SIGKILL gives -9.
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    if (got < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// A /proc file whole, its NUL separators as spaces, without the last line feed.
std::string proc_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::replace(text.begin(), text.end(), '\0', ' ');
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The line of /proc/PID/status that starts with `key`, or empty.
std::string status_line(const std::filesystem::path& status, const std::string& key) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return line;
  }
  return {};
}

}  // namespace

std::string process_state(pid_t pid) {
  namespace fs = std::filesystem;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::string state = "process " + std::to_string(pid) + ": " + proc_text(proc / "cmdline") + "\n";
  state += "  " + status_line(proc / "status", "State:") + "\n";
  std::error_code error;
  // With an error_code, a process that has gone ends the loop instead of throwing.
  for (fs::directory_iterator task(proc / "task", error), end; !error && task != end;
       task.increment(error)) {
    const fs::path t = task->path();
    state += "  thread " + t.filename().string() + " " + proc_text(t / "comm") + ": waits in " +
             proc_text(t / "wchan") + ", system call " + proc_text(t / "syscall") + "\n";
  }
  std::string descriptors;
  for (fs::directory_iterator fd(proc / "fd", error), end; !error && fd != end;
       fd.increment(error)) {
    // Separate from `error`, which would end the loop: an unreadable link shows as "?" and the
    // other descriptors still follow.
    std::error_code unread;
    const fs::path target = fs::read_symlink(fd->path(), unread);
    descriptors += " " + fd->path().filename().string() + "=" + (unread ? "?" : target.string());
  }
  state += "  descriptors:" + descriptors + "\n";
  return state;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  // Repeats only an interrupted wait; for a pid that is no child it ends at once.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vesk_test
