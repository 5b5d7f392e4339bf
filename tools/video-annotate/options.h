// The command line of video-annotate.
#ifndef VIDEO_ANNOTATE_OPTIONS_H
#define VIDEO_ANNOTATE_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "program_support/command_line.h"

namespace video_annotate {

struct Options {
  std::string video;
  std::string recording;     // the service's --record file
  std::string publications;  // pelorin-run's standard output
  std::string output;        // the annotated video, Motion-JPEG in AVI
  std::optional<std::string> block;  // whose boxes; empty: the one block that has any
  bool loop = false;         // the recording was made with --loop
  std::uint64_t max_pixels = 0;
  bool help = false;
};

using OptionsResult = program_support::OptionsResult<Options>;

// Arguments after the program name; `--name value` and `--name=value`.
OptionsResult parse_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace video_annotate

#endif  // VIDEO_ANNOTATE_OPTIONS_H
