/*
 * Finds the built programs through environment variables and keeps a scene simulator running for
 * the life of an object. The constructor returns only once the child has printed its serving line,
 * so a test can use the channel straight away. stop() and the destructor share stopped_, which
 * keeps the destructor from stopping the child a second time.
 */
#include "programs.h"

#include <signal.h>

#include <stdexcept>

namespace vesk_system {

std::string pelorin_run_path() { return required_environment("VESK_PELORIN_RUN"); }
std::string video_scene_sim_path() { return required_environment("VESK_VIDEO_SCENE_SIM"); }
std::string plugin_path() { return required_environment("VESK_PLUGIN"); }
std::string exposure_limit_plugin_path() {
  return required_environment("VESK_EXPOSURE_LIMIT_PLUGIN");
}

SceneService::SceneService(const TempDir& dir, int channel,
                           const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment)
    : process_([&] {
        std::vector<std::string> options{"--channel", std::to_string(channel)};
        options.insert(options.end(), arguments.begin(), arguments.end());
        return program_command(video_scene_sim_path(), options);
      }(),
               [&] {
                 // Works on a copy of the caller's map, so the path of dir replaces a
                 // VIDEO_SCENE_RUNTIME_DIR given there.
                 auto variables = environment;
                 variables["VIDEO_SCENE_RUNTIME_DIR"] = dir.path();
                 return variables;
               }()) {
  if (!process_.wait_for_line(Stream::out, contains("serving channel " + std::to_string(channel)))) {
    std::string problem = "video-scene-sim did not serve channel " + std::to_string(channel) + ":";
    for (const auto& line : process_.lines(Stream::err)) problem += "\n" + line;
    // Throwing here skips ~SceneService, but process_ is already complete, so its own destructor
    // still runs.
    throw std::runtime_error(problem);
  }
}

SceneService::~SceneService() {
  if (!stopped_) stop();
}

std::optional<int> SceneService::stop() {
  stopped_ = true;
  process_.signal(SIGTERM);
  return process_.wait_exit();
}

}  // namespace vesk_system
