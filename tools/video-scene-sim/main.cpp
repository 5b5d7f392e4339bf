// video-scene-sim: the stand-in scene service.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_file.h"
#include "message_line/message_line.h"
#include "message_record.h"
#include "options.h"
#include "program_support/command_line.h"
#include "program_support/program_main.h"
#include "program_support/same_file.h"
#include "program_support/stop_signals.h"
#include "replay_format/line_file.h"
#include "replay_format/replay_input.h"
#include "service.h"
#include "service_socket.h"
#include "video_module.h"

namespace {

constexpr int kExitUsage = 2;
// A video's box of the whole frame, width 2, fits 16 bits with 13 fraction
// bits.
constexpr int kVideoFracBits = 13;

int fail(const std::string& message, int status) {
  // One line, all of it: a path or a module's text may hold a line feed.
  message_line::print_error(stderr, "video-scene-sim", message);
  return status;
}

// Why a pass over the replay file ended early, as a message, or empty.
std::string replay_problem(const std::string& path, const replay_format::ReplayPass& pass) {
  if (!pass.read_error.empty()) return "cannot read replay file " + path + ": " + pass.read_error;
  if (pass.error_line != 0) {
    return path + ":" + std::to_string(pass.error_line) + ": malformed line: " + pass.error;
  }
  return "";
}

// An output that is also an input or the other output, named with both, or
// empty.
std::string output_over_input(const video_scene_sim::Options& options) {
  struct Pair {
    const char* output_name;
    const std::optional<std::string>& output;
    const char* input_name;
    const std::optional<std::string>& input;
  };
  // The module is read only for a video; one not found is the video's error.
  std::optional<std::string> module;
  if (options.video) {
    try {
      module = video_scene_sim::video_module_path();
    } catch (const video_scene_sim::VideoError&) {
    }
  }
  const Pair pairs[] = {{"--record", options.record, "--replay", options.replay},
                        {"--record", options.record, "--video", options.video},
                        {"--record", options.record, "the video module", module},
                        {"--frame-out", options.frame_out, "--video", options.video},
                        {"--frame-out", options.frame_out, "--replay", options.replay},
                        {"--frame-out", options.frame_out, "the video module", module},
                        {"--frame-out", options.frame_out, "--record", options.record}};
  for (const Pair& p : pairs) {
    if (p.output && p.input && program_support::same_file(*p.output, *p.input)) {
      return std::string(p.output_name) + " " + *p.output + " is the same file as " +
             p.input_name + " " + *p.input + ": it would destroy it";
    }
  }
  return "";
}

void note_fallback_rate(const std::string& path, const video_scene_sim::VideoInfo& info) {
  if (!info.fps_fallback) return;
  std::fprintf(stderr,
               "video-scene-sim: %s: the container's frame rate %g is not within %g..%g frames a "
               "second: frames taken as %g a second\n",
               path.c_str(), info.container_fps, video_scene_sim::kMinContainerFps,
               video_scene_sim::kMaxContainerFps, video_scene_sim::kFallbackFps);
}

int run(int argc, char** argv, program_support::StopSignals& signals) {
  using namespace video_scene_sim;
  // Until the record and the socket are made the run has made nothing that
  // needs an orderly end, and opening a replay file that is a FIFO waits
  // where no poll sees the stop: a stop ends the process at once.
  signals.end_process_at_stop(true);
  const OptionsResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  const auto report = [](const std::string& what) { fail(what, kExitUsage); };
  if (const auto end = program_support::command_line_end(parsed, usage_text, report)) return *end;
  const Options& options = *parsed.options;

  if (const std::string problem = output_over_input(options); !problem.empty()) {
    return fail(problem, kExitUsage);
  }
  if (options.frame_out) {
    if (const std::string problem = frame_file_problem(*options.frame_out); !problem.empty()) {
      return fail("--frame-out " + *options.frame_out + ": " + problem, kExitUsage);
    }
  }

  // Checked whole before the socket exists, so that nothing is ever sent
  // from a file with a bad line in it; read again at each pass.
  std::optional<replay_format::ReplayInput> replay;
  if (options.replay) {
    const std::string& path = *options.replay;
    try {
      replay.emplace(path);
    } catch (const replay_format::ReplayInputError& e) {
      return fail("cannot read replay file " + path + ": " + e.what(), kExitUsage);
    }
    if (const std::string problem = replay_problem(path, replay->check()); !problem.empty()) {
      return fail(problem, kExitUsage);
    }
  }

  // Opened and its first frame decoded before the socket exists, so that a
  // file that cannot be read is reported before anything is served.
  std::unique_ptr<ModuleVideo> video;
  if (options.video) {
    VideoSettings settings;
    settings.path = *options.video;
    settings.frac_bits = options.frac_given ? options.frac_bits : kVideoFracBits;
    settings.loop = options.loop;
    settings.max_pixels = options.max_pixels;
    settings.stop_fd = signals.fd();
    try {
      if (options.probe) {
        const VideoInfo info = probe_module_video(settings);
        note_fallback_rate(*options.video, info);
        if (std::printf("%d %d %g\n", info.width, info.height, info.fps) < 0 ||
            std::fflush(stdout) != 0) {
          return fail(std::string("cannot write the --probe line: ") + std::strerror(errno), 1);
        }
        return 0;
      }
      video = std::make_unique<ModuleVideo>(settings);
      note_fallback_rate(*options.video, video->info());
    } catch (const VideoError& e) {
      // A stop ends a read that waits on a FIFO; that is no error.
      if (signals.stop_requested()) return 0;
      return fail(e.what(), kExitUsage);
    }
  }

  // Made once the inputs are known to be good, so that a bad replay file or
  // video leaves an earlier record as it was.
  std::optional<MessageRecord> record;
  signals.end_process_at_stop(false);
  if (options.record) {
    try {
      record.emplace(*options.record);
    } catch (const replay_format::OpenStopped&) {
      return 0;
    } catch (const std::runtime_error& e) {
      return fail(e.what(), kExitUsage);
    }
  }

  std::unique_ptr<ServiceSocket> socket;
  try {
    socket = std::make_unique<ServiceSocket>(options.channel);
  } catch (const StartError& e) {
    return fail(e.what(), kExitUsage);
  }
  std::printf("serving channel %d at %s\n", options.channel, socket->path().c_str());
  std::fflush(stdout);

  Service service(options, *socket, signals);
  if (record) service.record_to(*record);
  if (video) {
    service.run_video(*video, options.frame_out);
    if (video->clamped() > 0) {
      std::cerr << "video-scene-sim: " << video->clamped()
                << " values clamped to fit their integer type" << std::endl;
    }
  } else if (replay) {
    service.run_replay(*replay);
    // Only a file changed or damaged after its check fails here.
    if (const std::string problem = replay_problem(*options.replay, replay->outcome());
        !problem.empty()) {
      return fail(problem + " (while it was sent)", 1);
    }
  } else {
    service.run_generated();
  }
  if (record && (service.record_failed() || !record->close())) return fail(record->error(), 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return program_support::program_main(argc, argv, run,
                                       [](const std::string& what) { return fail(what, 1); });
}
