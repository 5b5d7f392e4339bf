// Programs of the project started by the system tests, and the places they
// run in.
//
//   RuntimeDir dir;                       // private 0700 directory, removed at the end
//   ChildProcess sim(program_command(video_scene_sim_path(), {"--channel", "3"}),
//                    {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
//   sim.wait_for_line(Stream::out, contains("serving channel 3"), kPatience);
//   sim.signal(SIGTERM);
//   EXPECT_EQ(sim.wait_exit(kPatience), 0);
//
// Standard output and standard error are read by background threads into
// line lists (line feeds removed), so a chatty child never blocks on a full
// pipe. Every wait takes a generous limit: under the ARM emulator programs are
// several times slower.
#ifndef VESK_SYSTEM_SUPPORT_PROCESS_H
#define VESK_SYSTEM_SUPPORT_PROCESS_H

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

namespace vesk_system {

// Long enough for a slow emulated start; tests that expect something to
// happen wait this long before they call it missing.
inline constexpr std::chrono::milliseconds kPatience{60000};

// A fresh directory of mode 0700, removed with what it holds at the end.
class RuntimeDir {
 public:
  RuntimeDir();
  ~RuntimeDir();
  RuntimeDir(const RuntimeDir&) = delete;
  RuntimeDir& operator=(const RuntimeDir&) = delete;
  const std::string& path() const { return path_; }
  // A path inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The value of a variable the test's CMake sets; the test fails at once
// when it is missing (a wrong registration, not a fault of the system).
std::string required_environment(const char* name);
std::string pelorin_run_path();       // VESK_PELORIN_RUN
std::string video_scene_sim_path();   // VESK_VIDEO_SCENE_SIM
std::string plugin_path();            // VESK_PLUGIN

// `program` and its arguments, behind the emulator named by VESK_RUN_PREFIX
// (words split at blanks; empty for a native build).
std::vector<std::string> program_command(const std::string& program,
                                         const std::vector<std::string>& arguments = {});

enum class Stream { out, err };

using LinePredicate = std::function<bool(const std::string&)>;
LinePredicate contains(std::string text);
LinePredicate equals(std::string text);

class ChildProcess {
 public:
  // Starts command[0] (looked up in PATH when it has no slash) with the
  // test's environment plus `environment` (which overrides), its standard
  // input on a pipe. Throws std::system_error when it cannot start.
  explicit ChildProcess(const std::vector<std::string>& command,
                        const std::map<std::string, std::string>& environment = {});
  // Kills a child still running with SIGKILL and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until a line at index `from` or later matches; returns its index,
  // or nothing when the stream ended or `limit` passed first.
  std::optional<std::size_t> wait_for_line(Stream stream, const LinePredicate& matches,
                                           std::chrono::milliseconds limit = kPatience,
                                           std::size_t from = 0);
  // The lines read so far.
  std::vector<std::string> lines(Stream stream) const;
  std::size_t line_count(Stream stream) const;

  void send_line(const std::string& line);  // the line and a line feed
  void close_stdin();
  void signal(int signal_number);

  // The exit code, -N for an end by signal N, or nothing when it is still
  // running after `limit`. Once it returned a value, the streams are read to
  // their end.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = kPatience);

 private:
  struct Lines {
    std::vector<std::string> complete;
    std::string partial;
    bool ended = false;
  };
  void read_stream(int fd, Lines& into);
  Lines& lines_of(Stream stream) { return stream == Stream::out ? out_ : err_; }
  const Lines& lines_of(Stream stream) const { return stream == Stream::out ? out_ : err_; }

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  int stdin_fd_ = -1;
  // Guards both line lists; the readers notify `line_arrived` after each
  // change.
  mutable std::mutex lines_mutex_;
  std::condition_variable line_arrived_;
  Lines out_;
  Lines err_;
  std::thread out_reader_;
  std::thread err_reader_;
};

// A scene service started on `channel` in `dir` (its other options in
// `arguments`), waited for until it serves. Ends with SIGTERM, then SIGKILL.
class SceneService {
 public:
  SceneService(const RuntimeDir& dir, int channel, const std::vector<std::string>& arguments = {},
               const std::map<std::string, std::string>& environment = {});
  ~SceneService();
  SceneService(const SceneService&) = delete;
  SceneService& operator=(const SceneService&) = delete;
  ChildProcess& process() { return process_; }
  // SIGTERM and the exit code (0 expected).
  std::optional<int> stop();

 private:
  ChildProcess process_;
  bool stopped_ = false;
};

}  // namespace vesk_system

#endif  // VESK_SYSTEM_SUPPORT_PROCESS_H
