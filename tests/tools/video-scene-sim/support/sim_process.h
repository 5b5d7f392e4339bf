// video-scene-sim started as a child process (through the emulator when the
// build is cross-compiled), with its output captured.
#ifndef VSS_SIM_TEST_SIM_PROCESS_H
#define VSS_SIM_TEST_SIM_PROCESS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "video_scene_wire/unique_fd.h"

namespace vss_sim_test {

class SimProcess {
 public:
  // Starts the program with `args`, VIDEO_SCENE_RUNTIME_DIR set to `runtime_dir`.
  SimProcess(const std::vector<std::string>& args, const std::string& runtime_dir);
  // Kills a child still running.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The first line on standard output, or empty when none came within
  // `seconds` (or the program ended first).
  std::optional<std::string> first_line(int seconds = 30);

  void signal(int signal_number);
  // The exit status, or empty when it did not end within `seconds`;
  // standard error is collected up to then.
  std::optional<int> wait_exit(int seconds = 30);
  const std::string& standard_error() const { return stderr_text_; }

 private:
  void drain_stderr();

  pid_t pid_ = -1;
  video_scene_wire::UniqueFd stdout_;
  video_scene_wire::UniqueFd stderr_;
  std::string stdout_text_;
  std::string stderr_text_;
};

}  // namespace vss_sim_test

#endif  // VSS_SIM_TEST_SIM_PROCESS_H
