/*
 * Builds the command line that starts pelorin-run with a single VeskBlock, behind any prefix that
 * program_command takes from the environment.
 */
#include "pelorin_output.h"

#include "programs.h"

namespace vesk_system {

std::vector<std::string> vesk_block_command(int channel, const std::vector<std::string>& extra) {
  // plugin_path throws when its variable is unset or empty, so a badly set up test fails here,
  // before a process is started.
  std::vector<std::string> arguments{"--plugin",     plugin_path(),
                                     "--block",      "VeskBlock",
                                     "--set",        "width=" + std::to_string(kFrameWidth),
                                     "--set",        "height=" + std::to_string(kFrameHeight),
                                     "--set",        "channel_num=" + std::to_string(channel),
                                     "--set",        "debug_box=false",
                                     "--log-format", "json"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return program_command(pelorin_run_path(), arguments);
}

}  // namespace vesk_system
