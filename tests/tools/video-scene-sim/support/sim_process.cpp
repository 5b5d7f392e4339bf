/*
 * Runs the simulator as a child process with its two output streams on pipes, for tests that look
 * at its first line, its errors and its exit status. The constructor builds the arguments and
 * environment and spawns the child; `pid_` is positive only while there is a child to signal or
 * reap, and the other methods go by that. Standard output is read only in first_line, standard
 * error only while wait_exit runs.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vss_sim_test {

namespace {

// Splits the list at each '|' and skips empty parts, so "a||b" gives a and b, and an empty list
// gives no prefix, leaving the program itself as argv[0].
std::vector<std::string> run_prefix() {
  std::vector<std::string> prefix;
  const std::string list = VESK_RUN_PREFIX_LIST;
  std::size_t start = 0;
  while (start < list.size()) {
    const auto bar = list.find('|', start);
    const auto end = bar == std::string::npos ? list.size() : bar;
    if (end > start) prefix.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return prefix;
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& runtime_dir) {
  std::vector<std::string> argv = run_prefix();
  argv.push_back(VIDEO_SCENE_SIM_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argv_c;
  // The pointers lead into the strings of `argv`, which must not be added to or changed from here
  // until the spawn.
  for (auto& a : argv) argv_c.push_back(a.data());
  argv_c.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("VIDEO_SCENE_RUNTIME_DIR=", 0) != 0) env.emplace_back(*e);
  }
  env.push_back("VIDEO_SCENE_RUNTIME_DIR=" + runtime_dir);
  std::vector<char*> env_c;
  for (auto& e : env) env_c.push_back(e.data());
  env_c.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the pipes' own descriptors out of the child; the copies made by dup2 do
  // not inherit the flag. A stray write end in the child would hold back end of file.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  const int rc = ::posix_spawnp(&pid_, argv_c[0], &actions, nullptr, argv_c.data(), env_c.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // Stored before `rc` is looked at: when a constructor throws, its members are destroyed but its
  // own destructor does not run.
  stdout_.reset(out[0]);
  stderr_.reset(err[0]);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start video-scene-sim");
  }
  ::fcntl(stderr_.get(), F_SETFL, O_NONBLOCK);
}

// SIGKILL cannot be caught, so the blocking waitpid that reaps the child comes to an end.
SimProcess::~SimProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

// Takes what is in the pipe now and returns. The descriptor is non-blocking, so an empty pipe ends
// the loop just as end of file does; only an interrupted read is tried again.
void SimProcess::drain_stderr() {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(stderr_.get(), chunk, sizeof chunk);
    if (n > 0) {
      stderr_text_.append(chunk, static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

// Text is gathered until it holds a newline and is never removed, so a later call returns the same
// line at once. A last line without a newline counts as none.
std::optional<std::string> SimProcess::first_line(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto nl = stdout_text_.find('\n');
    if (nl != std::string::npos) return stdout_text_.substr(0, nl);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{stdout_.get(), POLLIN, 0};
    const int n = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    char chunk[512];
    const ssize_t got = ::read(stdout_.get(), chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    stdout_text_.append(chunk, static_cast<std::size_t>(got));
  }
}

void SimProcess::signal(int signal_number) {
  if (pid_ > 0) ::kill(pid_, signal_number);
}

// Standard error is drained on every round, since a child that fills the pipe would block in its
// write and never exit. On a timeout the child keeps running and the call can be repeated; once
// the status is returned, further calls give empty.
std::optional<int> SimProcess::wait_exit(int seconds) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    drain_stderr();
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Once more, for what the child wrote between the last drain and its end.
      drain_stderr();
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Death by a signal is told as a shell does: SIGKILL, 9, gives 137.
      return 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vss_sim_test
