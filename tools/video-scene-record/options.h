// The command line of video-scene-record.
#ifndef VIDEO_SCENE_RECORD_OPTIONS_H
#define VIDEO_SCENE_RECORD_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "program_support/command_line.h"

namespace video_scene_record {

struct Options {
  int channel = -1;
  std::string output;
  std::optional<std::uint64_t> count;         // messages, then the end
  std::optional<double> duration_seconds;     // from the first subscription, then the end
  bool help = false;
};

using OptionsResult = program_support::OptionsResult<Options>;

// Arguments after the program name; `--name value` and `--name=value`.
OptionsResult parse_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace video_scene_record

#endif  // VIDEO_SCENE_RECORD_OPTIONS_H
