/*
 * Starts a program with its three standard streams on pipes, feeds it, and gathers what it writes
 * while a test waits on it. The constructor makes the pipes, spawns the child and starts one
 * reader thread for each output stream. The readers fill the line lists under `lines_mutex_`, and
 * the waiting and copying methods look at them under the same lock. Reaping comes before joining
 * the readers, so once an exit code is returned both streams are complete. That stored code also
 * tells later calls that the pid is no longer the child's.
 */
#include "vesk_test/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "process_end.h"

extern char** environ;

namespace vesk_test {
namespace {

// Takes the error as an argument because posix_spawnp returns its error, and because closing
// descriptors after a failed pipe2 may change errno.
[[noreturn]] void throw_errno(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The emulator command of a cross build as CMake gives it, words separated
// by '|' (empty natively).
std::vector<std::string> run_prefix() {
  std::vector<std::string> words;
  const std::string list = VESK_TEST_RUN_PREFIX;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    // Empty words are dropped: in "a||b" the second search starts on the second '|', so end equals
    // start, nothing is added, and the result is "a", "b".
    if (end > start) words.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The test's environment with `additions` put over it.
std::vector<std::string> merged_environment(const Environment& additions) {
  Environment merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals_at = text.find('=');
    // Splits at the first '=' only, so "A=b=c" becomes name "A" with value "b=c".
    if (equals_at != std::string::npos) merged[text.substr(0, equals_at)] = text.substr(equals_at + 1);
  }
  for (const auto& [name, value] : additions) merged[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them and stay
// unchanged. The null at the end is how exec finds the end of argv and envp.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Setting -1 makes a second call harmless; closing the old number again could hit an unrelated
// descriptor that has since been given the same number.
void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A child that ends before reading all its input must fail a write, not end
// the test; set once for the whole test process.
void ignore_sigpipe() {
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

std::vector<std::string> program_command(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  std::vector<std::string> command = run_prefix();
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> with_file_size_limit(std::size_t bytes,
                                              const std::vector<std::string>& command) {
  // ulimit takes whole blocks: 1024 becomes 2, while 1000 would be cut down to 1 by the division.
  if (bytes % 512 != 0) throw std::invalid_argument("a file size limit is counted in 512 bytes");
  // The shell's ulimit -f counts blocks of 512 bytes; an ignored signal stays
  // ignored across exec.
  std::vector<std::string> limited{
      "/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(bytes / 512) + " && exec \"$@\"",
      "sh"};
  // The words follow "sh", which is $0, and so become "$@"; they need no quoting. The exec keeps
  // the shell's pid, so signals and the exit status are the command's own.
  limited.insert(limited.end(), command.begin(), command.end());
  return limited;
}

std::string required_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string("the test needs ") + name + " in its environment");
  }
  return value;
}

// The predicate owns its text, so it may outlive the caller's string. An empty text matches every
// line.
LinePredicate contains(std::string text) {
  return [text = std::move(text)](const std::string& line) {
    return line.find(text) != std::string::npos;
  };
}

LinePredicate equals(std::string text) {
  return [text = std::move(text)](const std::string& line) { return line == text; };
}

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

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const Environment& environment) {
  if (command.empty()) throw std::invalid_argument("no command");
  ignore_sigpipe();
  // posix_spawnp wants writable char pointers, hence copies, held in locals that live until the
  // spawn is done.
  std::vector<std::string> arguments = command;
  std::vector<std::string> variables = merged_environment(environment);
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(variables);

  // Starting at -1 lets close_pipes run after any number of pipes has been opened.
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  const auto close_pipes = [&pipes] {
    for (auto& pipe : pipes) {
      close_quietly(pipe[0]);
      close_quietly(pipe[1]);
    }
  };
  for (auto& pipe : pipes) {
    // Close-on-exec keeps these ends out of other children. One that inherited the write end of
    // this child's input would keep it from ever seeing end of file. The dup2 copies below do not
    // carry the flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
      const int error = errno;
      close_pipes();
      throw_errno(error, "pipe2");
    }
  }
  auto& in_pipe = pipes[0];
  auto& out_pipe = pipes[1];
  auto& err_pipe = pipes[2];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // As from a shell: the test ignores SIGPIPE and a runner may block signals,
  // and a program's own handling of them is what is tested.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // A caught signal falls back to its default at exec, but an ignored one stays ignored, so the
  // test's own SIGPIPE setting would otherwise reach the child.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int status = ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop the child's ends. With a write end still open here the readers would
  // never see end of file and joining them would hang.
  close_quietly(in_pipe[0]);
  close_quietly(out_pipe[1]);
  close_quietly(err_pipe[1]);
  if (status != 0) {
    pid_ = -1;
    close_pipes();
    throw_errno(status, ("cannot start " + command[0]).c_str());
  }
  stdin_fd_ = in_pipe[1];
  const int out_fd = out_pipe[0];
  const int err_fd = err_pipe[0];
  // Started only after the spawn succeeded, so the throws above leave no thread behind. The
  // descriptor is captured by value because `pipes` is gone when the constructor returns;
  // read_stream closes it.
  out_reader_ = std::thread([this, out_fd] { read_stream(out_fd, out_); });
  err_reader_ = std::thread([this, err_fd] { read_stream(err_fd, err_); });
}

ChildProcess::~ChildProcess() {
  close_quietly(stdin_fd_);
  // Killing comes before joining, since a reader sits in read until the write ends are closed.
  if (!exit_code_ && pid_ > 0) kill_and_reap(pid_);
  // The pipes end when the child (and any child it left) is gone.
  join_readers();
}

void ChildProcess::join_readers() {
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

void ChildProcess::read_stream(int fd, Lines& into) {
  char buffer[4096];
  for (;;) {
    // Read without the lock, so a silent child does not block the methods that look at the lines.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> lock(lines_mutex_);
    // End of file and a read error both end the stream. An unfinished last line is then counted as
    // complete, and waiters are woken so they need not sit out their limit.
    if (got <= 0) {
      if (!into.partial.empty()) into.complete.push_back(std::move(into.partial));
      into.partial.clear();
      into.ended = true;
      line_arrived_.notify_all();
      break;
    }
    into.raw.append(buffer, static_cast<std::size_t>(got));
    for (ssize_t i = 0; i < got; ++i) {
      // `partial` carries over between reads: "on" followed by "e\n" gives the one line "one".
      if (buffer[i] == '\n') {
        into.complete.push_back(std::move(into.partial));
        into.partial.clear();
      } else {
        into.partial.push_back(buffer[i]);
      }
    }
    line_arrived_.notify_all();
  }
  ::close(fd);
}

// `next` remembers the place, so a wake-up tests only new lines. `matches` runs with the lock held
// and must not call methods of this object that take it.
std::optional<std::size_t> ChildProcess::wait_for_line(Stream stream, const LinePredicate& matches,
                                                       std::chrono::milliseconds limit,
                                                       std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(lines_mutex_);
  const Lines& lines = lines_of(stream);
  std::size_t next = from;
  for (;;) {
    for (; next < lines.complete.size(); ++next) {
      if (matches(lines.complete[next])) return next;
    }
    // Checked after the lines, so a match among the last ones is found even when the stream has
    // ended.
    if (lines.ended) return std::nullopt;
    if (line_arrived_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // Lines may have come in between the timeout and getting the lock back, so they get one last
      // look.
      for (; next < lines.complete.size(); ++next) {
        if (matches(lines.complete[next])) return next;
      }
      return std::nullopt;
    }
  }
}

std::vector<std::string> ChildProcess::lines(Stream stream) const {
  std::lock_guard<std::mutex> lock(lines_mutex_);
  return lines_of(stream).complete;
}

std::size_t ChildProcess::line_count(Stream stream) const {
  std::lock_guard<std::mutex> lock(lines_mutex_);
  return lines_of(stream).complete.size();
}

std::string ChildProcess::text(Stream stream) const {
  std::lock_guard<std::mutex> lock(lines_mutex_);
  return lines_of(stream).raw;
}

// A write may take only part of the bytes, so the loop goes on from `sent`. With SIGPIPE ignored,
// a pipe without a reader gives an error and thus false.
bool ChildProcess::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (stdin_fd_ < 0) return false;
    const ssize_t wrote = ::write(stdin_fd_, bytes.data() + sent, bytes.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool ChildProcess::send_line(const std::string& line) { return send(line + "\n"); }

void ChildProcess::close_stdin() { close_quietly(stdin_fd_); }

void ChildProcess::signal(int signal_number) {
  // Before it is reaped the pid is still the child's (a zombie at worst).
  if (!exit_code_ && pid_ > 0) ::kill(pid_, signal_number);
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  // A child can be reaped only once, so later calls return the stored code.
  if (exit_code_) return exit_code_;
  rusage usage {};
  exit_code_ = reap_within(pid_, limit, &usage);
  if (exit_code_) {
    peak_resident_kib_ = usage.ru_maxrss;
    join_readers();
  }
  return exit_code_;
}

Outcome ChildProcess::finish(std::chrono::milliseconds limit) {
  // A child that reads to the end of its input would otherwise run until the limit.
  close_stdin();
  Outcome outcome;
  std::optional<int> code = wait_exit(limit);
  if (!code) {
    outcome.timed_out = true;
    // A hang seen once in many runs is explained only by where the child
    // waited: written to the test's log, whatever the test checks.
    outcome.state_at_limit = process_state(pid_);
    std::cerr << "still running after " << limit.count() << " ms, killed:\n"
              << outcome.state_at_limit << std::flush;
    signal(SIGKILL);
    // Reaps the killed child and joins the readers, so the texts copied below are complete.
    code = wait_exit(kPatience);
  }
  outcome.exit_code = code.value_or(-SIGKILL);
  outcome.out = text(Stream::out);
  outcome.err = text(Stream::err);
  return outcome;
}

Outcome run_to_end(const std::vector<std::string>& command, const std::string& input,
                   const Environment& environment, std::chrono::milliseconds limit) {
  ChildProcess child(command, environment);
  // The result is dropped on purpose: a child may end without reading its input. The readers
  // already run, so output written meanwhile is drained.
  child.send(input);
  return child.finish(limit);
}

}  // namespace vesk_test
