/*
 * Runs a program as a child with its standard streams on pipes, and lets a test wait for its
 * output lines and its exit. One reader thread per output stream splits the bytes into lines under
 * lines_mutex_ and wakes wait_for_line through line_arrived_. The child is reaped once, by
 * wait_exit or by the destructor, and a set exit_code_ tells the other methods that the pid is no
 * longer theirs. SceneService builds on this: its constructor returns only once the serving line
 * has been read, and stopping it sends SIGTERM and waits.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace vesk_system {
namespace {

// Takes errno as it stands, so cleanup between the failed call and this one has to save and
// restore it.
[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The test's environment with `additions` put over it.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& additions) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Only the first '=' separates: "A=b=c" gives A the value "b=c".
    const auto equals_at = text.find('=');
    if (equals_at != std::string::npos) merged[text.substr(0, equals_at)] = text.substr(equals_at + 1);
  }
  for (const auto& [name, value] : additions) merged[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into `texts`, which must outlive them unchanged; the null at the end is how
// exec finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The -1 makes a second call do nothing, so the destructor may follow close_stdin without closing
// a descriptor number reused since.
void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

RuntimeDir::RuntimeDir() {
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, which
  // afterwards holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-system-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp");
  path_ = pattern;
  // mkdtemp already gives 0700; said again so a umask cannot matter.
  ::chmod(path_.c_str(), 0700);
}

RuntimeDir::~RuntimeDir() {
  // The overload taking an error code reports failure without a filesystem_error, which must not
  // leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string required_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string("the test needs ") + name + " in its environment");
  }
  return value;
}

std::string pelorin_run_path() { return required_environment("VESK_PELORIN_RUN"); }
std::string video_scene_sim_path() { return required_environment("VESK_VIDEO_SCENE_SIM"); }
std::string plugin_path() { return required_environment("VESK_PLUGIN"); }

std::vector<std::string> program_command(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  const char* prefix = std::getenv("VESK_RUN_PREFIX");
  // The prefix becomes the first words of the command: prefix "emu -x", program "p" and argument
  // "a" give emu, -x, p, a. It is split at whitespace only, quotes having no meaning, and an unset
  // or empty one adds nothing.
  std::vector<std::string> command = split_words(prefix == nullptr ? "" : prefix);
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

LinePredicate contains(std::string text) {
  return [text = std::move(text)](const std::string& line) {
    return line.find(text) != std::string::npos;
  };
}

LinePredicate equals(std::string text) {
  return [text = std::move(text)](const std::string& line) { return line == text; };
}

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const std::map<std::string, std::string>& environment) {
  if (command.empty()) throw std::invalid_argument("no command");
  // Everything the child needs is made before fork: only async-signal-safe
  // calls are allowed between fork and exec in a threaded test.
  std::vector<std::string> arguments = command;
  std::vector<std::string> variables = merged_environment(environment);
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(variables);

  // The -1 marks ends not opened yet, so close_pipes after a failed second pipe2 closes just the
  // first pair.
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  const auto close_pipes = [&pipes] {
    for (auto& pipe : pipes) {
      close_quietly(pipe[0]);
      close_quietly(pipe[1]);
    }
  };
  for (auto& pipe : pipes) {
    // Close-on-exec keeps these ends out of other programs the test starts; one that inherited a
    // write end would hold off the end of file the readers wait for. The copies dup2 makes in the
    // child lack the flag, so its standard streams survive exec.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
      const int error = errno;
      close_pipes();
      errno = error;
      throw_errno("pipe2");
    }
  }
  auto& in_pipe = pipes[0];
  auto& out_pipe = pipes[1];
  auto& err_pipe = pipes[2];

  pid_ = ::fork();
  if (pid_ < 0) {
    const int error = errno;
    close_pipes();
    errno = error;
    throw_errno("fork");
  }
  if (pid_ == 0) {
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    // Reached only when exec failed. The message goes to the child's stderr pipe, where the test
    // can read it, and _exit skips the exit handlers and stdio buffers copied from the test.
    static const char message[] = "exec failed\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // With the parent's copies of the child's ends closed, the readers can see end of file once the
  // child side has let go of its own.
  stdin_fd_ = in_pipe[1];
  const int out_fd = out_pipe[0];
  const int err_fd = err_pipe[0];
  out_reader_ = std::thread([this, out_fd] { read_stream(out_fd, out_); });
  err_reader_ = std::thread([this, err_fd] { read_stream(err_fd, err_); });
}

ChildProcess::~ChildProcess() {
  // Closed first, so that the child's stdin ends even when it has already been reaped and the kill
  // below is skipped.
  close_quietly(stdin_fd_);
  if (!exit_code_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // The pipes end when the child (and any child it left) is gone.
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

void ChildProcess::read_stream(int fd, Lines& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Locked only after read returns, so a silent child never keeps lines() or wait_for_line from
    // the mutex.
    std::lock_guard<std::mutex> lock(lines_mutex_);
    if (got <= 0) {
      // Text after the last line feed still counts as a line: "a\nb" and then the end gives "a"
      // and "b".
      if (!into.partial.empty()) into.complete.push_back(std::move(into.partial));
      into.partial.clear();
      into.ended = true;
      line_arrived_.notify_all();
      break;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        into.complete.push_back(std::move(into.partial));
        // A moved-from string has no specified content, so it is cleared before the next line is
        // gathered; a line may span several reads.
        into.partial.clear();
      } else {
        into.partial.push_back(buffer[i]);
      }
    }
    line_arrived_.notify_all();
  }
  ::close(fd);
}

// Returns the index of the matching line, so a caller can pass that index plus one as `from` to
// look for the next match.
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
    // Tested after the scan, so lines that came just before the stream ended are still matched,
    // and a child that dies early ends the wait before the limit.
    if (lines.ended) return std::nullopt;
    if (line_arrived_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // The lock is held again after a timeout, and lines may have arrived before it was regained,
      // so the new ones get a last look.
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

void ChildProcess::send_line(const std::string& line) {
  const std::string bytes = line + "\n";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A pipe may take only part of the bytes, so the loop goes on from what was sent.
    const ssize_t wrote = ::write(stdin_fd_, bytes.data() + sent, bytes.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw_errno("write to child");
    sent += static_cast<std::size_t>(wrote);
  }
}

void ChildProcess::close_stdin() { close_quietly(stdin_fd_); }

void ChildProcess::signal(int signal_number) {
  // Once the child is reaped the system may give its pid to another process, which must not get
  // the signal.
  if (!exit_code_) ::kill(pid_, signal_number);
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  if (exit_code_) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      // A normal exit keeps its code and a death by signal is negative: exit(3) gives 3, SIGKILL
      // gives -9.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      break;
    }
    if (got < 0 && errno != EINTR) throw_errno("waitpid");
    // Checked after waitpid, so a limit of zero still polls once and then returns without
    // sleeping.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The readers finish at end of file, so after this lines() holds all the output.
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
  return exit_code_;
}

SceneService::SceneService(const RuntimeDir& dir, int channel,
                           const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment)
    : process_([&] {
        std::vector<std::string> options{"--channel", std::to_string(channel)};
        options.insert(options.end(), arguments.begin(), arguments.end());
        return program_command(video_scene_sim_path(), options);
      }(),
               [&] {
                 auto variables = environment;
                 // Set after the copy, so `dir` wins over a value the caller put in `environment`.
                 variables["VIDEO_SCENE_RUNTIME_DIR"] = dir.path();
                 return variables;
               }()) {
  // If this ends in the throw, process_ is already built, so its destructor kills and reaps the
  // child.
  if (!process_.wait_for_line(Stream::out, contains("serving channel " + std::to_string(channel)))) {
    std::string problem = "video-scene-sim did not serve channel " + std::to_string(channel) + ":";
    for (const auto& line : process_.lines(Stream::err)) problem += "\n" + line;
    throw std::runtime_error(problem);
  }
}

SceneService::~SceneService() {
  if (!stopped_) stop();
}

std::optional<int> SceneService::stop() {
  // Set before the outcome is known: the destructor does not ask again, and ~ChildProcess kills a
  // child that outlasted the wait.
  stopped_ = true;
  process_.signal(SIGTERM);
  return process_.wait_exit();
}

}  // namespace vesk_system
