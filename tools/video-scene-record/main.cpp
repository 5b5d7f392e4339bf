// video-scene-record: a channel of the video scene service recorded as a
// replay file, on the camera or beside the stand-in service.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "event_wait.h"
#include "options.h"
#include "program_support/command_line.h"
#include "program_support/program_main.h"
#include "program_support/stop_signals.h"
#include "recorder.h"
#include "recording.h"
#include "replay_format/line_file.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& message, int status) {
  std::cerr << "video-scene-record: " << message << std::endl;
  return status;
}

int run(int argc, char** argv, program_support::StopSignals& stop) {
  using namespace video_scene_record;
  // Before the library starts any thread, so that none of them takes a stop
  // signal.
  program_support::block_stop_signals();
  const OptionsResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  const auto report = [](const std::string& what) { fail(what, kExitUsage); };
  if (const auto end = program_support::command_line_end(parsed, usage_text, report)) return *end;
  const Options& options = *parsed.options;

  EventWait events(stop);
  std::optional<replay_format::LineFile> file;
  try {
    file.emplace(options.output, [&options] {
      std::fprintf(stderr, "video-scene-record: waiting for a reader of %s\n",
                   options.output.c_str());
    });
  } catch (const replay_format::OpenStopped& e) {
    std::fprintf(stderr, "video-scene-record: %s\n", e.what());
    return 0;
  } catch (const std::runtime_error& e) {
    return fail(e.what(), kExitFailure);
  }
  Recording recording(*file, options.count, events);
  std::optional<EventWait::Clock::duration> duration;
  if (options.duration_seconds) {
    duration = std::chrono::duration_cast<EventWait::Clock::duration>(
        std::chrono::duration<double>(*options.duration_seconds));
  }
  std::fprintf(stderr, "video-scene-record: recording channel %d to %s\n", options.channel,
               options.output.c_str());
  const RecorderEnd end = run_recorder(options.channel, duration, recording, events);
  const bool closed = file->close();
  if (end == RecorderEnd::write_failed || !closed) return fail(file->error(), kExitFailure);
  if (end == RecorderEnd::no_subscriber) return kExitFailure;
  const Recording::State state = recording.state();
  std::fprintf(stderr,
               "video-scene-record: wrote %llu messages (%llu unreadable, as raw_hex) and %llu "
               "disconnects to %s\n",
               static_cast<unsigned long long>(state.messages),
               static_cast<unsigned long long>(state.unreadable),
               static_cast<unsigned long long>(state.disconnects), options.output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return program_support::program_main(
      argc, argv, run, [](const std::string& what) { return fail(what, kExitFailure); });
}
