// The programs of the project that the system tests start, on the shared
// test support library:
//
//   TempDir dir;                          // private 0700 directory, removed at the end
//   SceneService sim(dir, 3);             // video-scene-sim serving channel 3 in `dir`
//   ChildProcess run(program_command(pelorin_run_path(), {...}),
//                    {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
//   run.wait_for_line(Stream::out, contains("\"port\""), kPatience);
#ifndef VESK_SYSTEM_SUPPORT_PROGRAMS_H
#define VESK_SYSTEM_SUPPORT_PROGRAMS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace vesk_system {

using vesk_test::ChildProcess;
using vesk_test::contains;
using vesk_test::equals;
using vesk_test::kPatience;
using vesk_test::LinePredicate;
using vesk_test::program_command;
using vesk_test::required_environment;
using vesk_test::Stream;
using vesk_test::TempDir;

// The built programs, as the test's CMake gives them in its environment.
std::string pelorin_run_path();       // VESK_PELORIN_RUN
std::string video_scene_sim_path();   // VESK_VIDEO_SCENE_SIM
std::string plugin_path();            // VESK_PLUGIN
std::string exposure_limit_plugin_path();  // VESK_EXPOSURE_LIMIT_PLUGIN

// A scene service started on `channel` in `dir` (its other options in
// `arguments`), waited for until it serves. Ends with SIGTERM, then SIGKILL.
class SceneService {
 public:
  SceneService(const TempDir& dir, int channel, const std::vector<std::string>& arguments = {},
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

#endif  // VESK_SYSTEM_SUPPORT_PROGRAMS_H
