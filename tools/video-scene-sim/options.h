// The command line of video-scene-sim.
#ifndef VIDEO_SCENE_SIM_OPTIONS_H
#define VIDEO_SCENE_SIM_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "program_support/command_line.h"
#include "video_types.h"

namespace video_scene_sim {

struct Options {
  int channel = -1;
  int objects = 5;
  double rate = 30.0;
  int frac_bits = 15;
  std::uint64_t seed = 1;
  std::optional<std::uint64_t> count;
  std::optional<std::string> replay;
  // Every message the source produces is also written here.
  std::optional<std::string> record;
  bool loop = false;
  int wait_subscribers = 1;
  // Generated scenes go out as fast as subscribers take them; `rate` then
  // sets only the motion's step.
  bool max_rate = false;
  // About this often one random subscriber's connection is closed.
  std::optional<int> drop_every_ms;
  // A replay drops a subscriber that has taken nothing for this long.
  std::optional<int> stall_timeout_s;
  bool help = false;
  // Scenes from the moving objects of a video file or camera device.
  std::optional<std::string> video;
  bool probe = false;  // print the video's size and rate, and exit
  std::optional<std::string> frame_out;
  // Frames of more pixels are refused before anything is served.
  std::uint64_t max_pixels = kDefaultMaxPixels;
  // Whether --frac and --rate were given: a video has defaults of its own.
  bool frac_given = false;
  bool rate_given = false;
};

using OptionsResult = program_support::OptionsResult<Options>;

// Arguments after the program name; `--name value` and `--name=value`.
OptionsResult parse_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace video_scene_sim

#endif  // VIDEO_SCENE_SIM_OPTIONS_H
