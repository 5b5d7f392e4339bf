// A program started by a test, with its standard streams on pipes.
//
//   vesk_test::ChildProcess sim(vesk_test::program_command(sim_path, {"--channel", "3"}),
//                               {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
//   ASSERT_TRUE(sim.wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving")));
//   sim.signal(SIGTERM);
//   EXPECT_EQ(sim.wait_exit(), 0);
//
//   const vesk_test::Outcome run =
//       vesk_test::run_to_end(vesk_test::program_command(path, {"--help"}));
//   EXPECT_EQ(run.exit_code, 0) << run.err;
//
// Standard output and standard error are read by background threads, so a
// chatty child never blocks on a full pipe. A ChildProcess that goes while its
// child still runs (a failed ASSERT among the ways) kills it with SIGKILL and
// reaps it. Every wait takes a limit, generous by default: under the ARM
// emulator and the sanitizers programs are several times slower.
#ifndef VESK_TEST_SUPPORT_CHILD_PROCESS_H
#define VESK_TEST_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk_test {

// How long a test waits for something it expects before it calls it missing.
inline constexpr std::chrono::milliseconds kPatience{60000};

using Environment = std::map<std::string, std::string>;

// `program` (a program built by the project) and its arguments, behind the
// build's emulator when it is cross-compiled; exactly `program` and
// `arguments` natively. Programs of the machine itself (/bin/sh) need no
// prefix and are started by a command of their own.
std::vector<std::string> program_command(const std::string& program,
                                         const std::vector<std::string>& arguments = {});

// `command` started with its files limited to `bytes` (a multiple of 512),
// through /bin/sh: a write past the limit fails part-way with EFBIG, SIGXFSZ
// ignored, as on a full file system of that size.
std::vector<std::string> with_file_size_limit(std::size_t bytes,
                                              const std::vector<std::string>& command);

// The value of a variable the test's CMake sets; throws std::runtime_error
// naming it when it is missing or empty (a wrong registration, not a fault of
// what is tested).
std::string required_environment(const char* name);

enum class Stream { out, err };

using LinePredicate = std::function<bool(const std::string&)>;
LinePredicate contains(std::string text);
LinePredicate equals(std::string text);

// The text split at line feeds, without them; a last line without one counts.
std::vector<std::string> lines_of(const std::string& text);

// How a child ended and everything it wrote.
struct Outcome {
  int exit_code = -1;      // the exit status, or -N for an end by signal N
  bool timed_out = false;  // it was still running at the limit and was killed
  // Where a child that timed out waited, from /proc just before the kill.
  std::string state_at_limit;
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts command[0] (looked up in PATH when it has no slash) with the
  // test's environment plus `environment` (which overrides), with default
  // signal handling and no signal blocked whatever the test did. Throws
  // std::system_error when it cannot start; under the ARM emulator (whose
  // posix_spawn cannot report a failed exec) such a child ends with 127.
  explicit ChildProcess(const std::vector<std::string>& command,
                        const Environment& environment = {});
  // Kills a child still running with SIGKILL and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until a complete line at index `from` or later matches; returns its
  // index, or nothing when the stream ended or `limit` passed first.
  std::optional<std::size_t> wait_for_line(Stream stream, const LinePredicate& matches,
                                           std::chrono::milliseconds limit = kPatience,
                                           std::size_t from = 0);
  // The complete lines read so far (line feeds removed).
  std::vector<std::string> lines(Stream stream) const;
  std::size_t line_count(Stream stream) const;
  // Every byte read so far, a last line without its line feed included.
  std::string text(Stream stream) const;

  // Write to standard input; false when the child no longer reads it.
  bool send(const std::string& bytes);
  bool send_line(const std::string& line);  // the line and a line feed
  void close_stdin();
  // Ignored once the child has been reaped.
  void signal(int signal_number);

  // The exit code (-N for an end by signal N), or nothing when it is still
  // running after `limit`. Once it returned a value the streams are read to
  // their end.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = kPatience);
  // The most resident memory the child held, in KiB (getrusage's
  // ru_maxrss); nothing before wait_exit returned a value.
  std::optional<long> peak_resident_kib() const { return peak_resident_kib_; }
  // Closes standard input and waits for the end; a child still running after
  // `limit` is killed (timed_out). Everything it wrote is in the outcome.
  Outcome finish(std::chrono::milliseconds limit = kPatience);

 private:
  struct Lines {
    std::vector<std::string> complete;
    std::string partial;
    std::string raw;
    bool ended = false;
  };
  void read_stream(int fd, Lines& into);
  void join_readers();
  Lines& lines_of(Stream stream) { return stream == Stream::out ? out_ : err_; }
  const Lines& lines_of(Stream stream) const { return stream == Stream::out ? out_ : err_; }

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::optional<long> peak_resident_kib_;
  int stdin_fd_ = -1;
  // Guards both line lists; the readers notify `line_arrived_` after each
  // change.
  mutable std::mutex lines_mutex_;
  std::condition_variable line_arrived_;
  Lines out_;
  Lines err_;
  std::thread out_reader_;
  std::thread err_reader_;
};

// Runs `command` with `input` on its standard input (then closed) until it
// ends, killing it when it runs past `limit`.
Outcome run_to_end(const std::vector<std::string>& command, const std::string& input = "",
                   const Environment& environment = {},
                   std::chrono::milliseconds limit = kPatience);

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_CHILD_PROCESS_H
