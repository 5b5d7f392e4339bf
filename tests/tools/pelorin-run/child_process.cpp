/*
 * Runs the built program with its three standard streams on pipes and gathers its output on the
 * calling thread. No thread reads in the background: output is drained only while wait_for_output
 * or finish runs, both through read_some, which appends to the two texts and sets a descriptor to
 * -1 once its stream ends. finish also reaps the child and clears pid_, which tells the destructor
 * that nothing is left to kill.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace pelorin_run_test {
namespace {

// Splits the configured list at '|' and drops empty pieces: "a||b" gives "a" and "b", and an empty
// list gives no prefix, so the program is started directly.
std::vector<std::string> run_prefix() {
  std::vector<std::string> prefix;
  const std::string list = VESK_RUN_PREFIX_LIST;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) prefix.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return prefix;
}

// Close-on-exec keeps the raw pipe ends out of the child. If it inherited the write end of its own
// input, it would never see that input end.
void make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
  // A program that ends before reading its input must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> command = run_prefix();
  command.push_back(PELORIN_RUN_PATH);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into command's strings, so command must not change from here until the
  // spawn.
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string key = text.substr(0, text.find('='));
    // An inherited variable that the caller overrides is left out, so the child gets one value for
    // that name.
    if (environment.count(key) == 0) env_text.push_back(text);
  }
  for (const auto& entry : environment) env_text.push_back(entry.first + "=" + entry.second);
  std::vector<char*> envp;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  // Index 0 is the read end and 1 the write end. The parent closes the child's ends after the
  // spawn; while it held a write end of out or err, reading that stream would never reach its end.
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 on 0, 1 and 2 do not carry the close-on-exec flag, so they survive
  // into the program.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The child starts with default signal handling and nothing blocked, as
  // from a shell, whatever the test runner did.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The error number is returned rather than put in errno, which is why the message below is built
  // from status.
  const int status =
      ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (status != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " +
                             std::strerror(status));
  }
}

ChildProcess::~ChildProcess() {
  // Still positive only if finish has not reaped the child; waiting after the kill leaves no
  // zombie.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) ::close(fd);
  }
}

void ChildProcess::write_input(const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A pipe may accept only part of the bytes, so next and left advance by what was really
    // written.
    const ssize_t written = ::write(in_, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      // The program may end before it has read all it was given.
      return;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

// May be called repeatedly: finish calls it again after a test has closed the input itself.
void ChildProcess::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

// Waits once, up to timeout_ms, and takes at most one chunk from each ready stream. Returns false
// only when both streams have already ended; a timeout or an interrupted poll still gives true,
// and callers watch their own limit.
bool ChildProcess::read_some(int timeout_ms) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  const nfds_t count = (out_ >= 0 ? 1 : 0) + (err_ >= 0 ? 1 : 0);
  if (count == 0) return false;
  // With standard output gone, count is 1 and poll looks at slot 0 only, so the error stream moves
  // there.
  if (out_ < 0) fds[0] = fds[1];
  if (::poll(fds, count, timeout_ms) <= 0) return true;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
    // Settled before the branch below may set out_ to -1.
    const bool is_out = fds[i].fd == out_;
    if (got > 0) {
      (is_out ? out_text_ : err_text_).append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ::close(fds[i].fd);
      (is_out ? out_ : err_) = -1;
    }
  }
  return true;
}

bool ChildProcess::wait_for_output(const std::string& text, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Searches everything gathered so far, so text that arrived during an earlier wait is found at
  // once, even with a limit of zero.
  while (out_text_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= until || out_ < 0) return false;
    read_some(100);
  }
  return true;
}

void ChildProcess::send_signal(int signal) { ::kill(pid_, signal); }

Outcome ChildProcess::finish(std::chrono::seconds limit) {
  close_input();
  const auto until = std::chrono::steady_clock::now() + limit;
  while (out_ >= 0 || err_ >= 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid_, SIGKILL);
      // Output not yet read is given up; the outcome holds what was gathered until then.
      break;
    }
    read_some(100);
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  Outcome outcome;
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = out_text_;
  outcome.err = err_text_;
  return outcome;
}

Outcome run_to_end(const std::vector<std::string>& arguments, const std::string& input,
                   const std::map<std::string, std::string>& environment) {
  ChildProcess child(arguments, environment);
  child.write_input(input);
  return child.finish(std::chrono::seconds(120));
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/pelorin-run-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A final line feed adds no empty line, but empty lines between others are kept: "a\n\nb" gives
// "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace pelorin_run_test
