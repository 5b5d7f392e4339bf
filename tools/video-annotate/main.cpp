// video-annotate: a run drawn on its video, frame by frame: the boxes and
// speeds a block published, the scene's time and the exposure limit.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "annotate.h"
#include "options.h"
#include "program_support/command_line.h"
#include "program_support/program_main.h"
#include "program_support/stop_signals.h"
#include "run_plan.h"
#include "scene_check.h"

namespace {

// For an output that cannot be written, a stop signal, and whatever error program_main hands to
// the callback in main().
constexpr int kExitFailure = 1;
// Covers bad input files as well as a bad command line.
constexpr int kExitUsage = 2;

// Hands the status back, so that a caller can report and leave in one statement.
int fail(const std::string& message, int status) {
  std::cerr << "video-annotate: " << message << std::endl;
  return status;
}

// The InputError thrown here becomes exit status 2 in run().
std::ifstream open_input(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw video_annotate::InputError("cannot read " + path);
  return in;
}

// Goes from the command line to the exit status: parse, match publications to scenes, check the
// scenes, then write the video. Only the two error types below are turned into a status here.
int run(int argc, char** argv, program_support::StopSignals& /*stop*/) {
  using namespace video_annotate;
  // Before OpenCV starts any thread, so that none of them takes a stop
  // signal; the loop asks between frames.
  program_support::block_stop_signals();
  const OptionsResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  const auto report = [](const std::string& what) { fail(what, kExitUsage); };
  // A value here ends the program with that status. Past this line the parsed options are
  // dereferenced without another test.
  if (const auto end = program_support::command_line_end(parsed, usage_text, report)) return *end;
  const Options& options = *parsed.options;
  try {
    // Both files are opened before either is read, so a missing publications file is reported
    // without going through the recording first.
    std::ifstream recording = open_input(options.recording);
    std::ifstream publications = open_input(options.publications);
    const RunPlan plan =
        match_publications(read_recording(recording, options.recording), publications,
                           options.publications, options.block);
    // Done before annotate_video creates its temporary file, so a recording refused here leaves
    // the output's directory untouched.
    check_recorded_scenes(options, plan);
    const Written written = annotate_video(options, plan);
    std::fprintf(stderr,
                 "video-annotate: wrote %s: %zu frames of %d x %d at %g a second, %zu with "
                 "boxes of their own from block %s, %zu held, %zu off\n",
                 options.output.c_str(), written.frames, written.width, written.height,
                 written.fps, written.published, plan.block.c_str(), written.held, written.off);
  } catch (const InputError& e) {
    return fail(e.what(), kExitUsage);
  } catch (const OutputError& e) {
    return fail(e.what(), kExitFailure);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return program_support::program_main(
      argc, argv, run, [](const std::string& what) { return fail(what, kExitFailure); });
}
