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
#include "message_line/message_line.h"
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

// One line, all of it: a path, an argument or a system's text may hold a
// line feed.
void note(const std::string& message) {
  message_line::print_error(stderr, "video-scene-record", message);
}

int fail(const std::string& message, int status) {
  note(message);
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
    file.emplace(options.output, [&options] { note("waiting for a reader of " + options.output); });
  } catch (const replay_format::OpenStopped& e) {
    note(e.what());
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
  note("recording channel " + std::to_string(options.channel) + " to " + options.output);
  const RecorderEnd end = run_recorder(options.channel, duration, recording, events);
  const bool closed = file->close();
  if (end == RecorderEnd::write_failed || !closed) return fail(file->error(), kExitFailure);
  if (end == RecorderEnd::no_subscriber) return kExitFailure;
  const Recording::State state = recording.state();
  note("wrote " + std::to_string(state.messages) + " messages (" +
       std::to_string(state.unreadable) + " unreadable, as raw_hex) and " +
       std::to_string(state.disconnects) + " disconnects to " + options.output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return program_support::program_main(
      argc, argv, run, [](const std::string& what) { return fail(what, kExitFailure); });
}
