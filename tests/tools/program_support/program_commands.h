// The three programs as the tests of their shared plumbing start them.
#ifndef PROGRAM_SUPPORT_TEST_PROGRAM_COMMANDS_H
#define PROGRAM_SUPPORT_TEST_PROGRAM_COMMANDS_H

#include <string>
#include <vector>

#include "vesk_test/child_process.h"

namespace program_support_test {

constexpr int kChannel = 9;

inline std::vector<std::string> with(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A service of `objects` objects a scene at a high rate: with many, its
// lines are long and come fast.
inline std::vector<std::string> sim(const std::vector<std::string>& more, int objects = 1000) {
  return vesk_test::program_command(
      VIDEO_SCENE_SIM_PATH, with({"--channel", std::to_string(kChannel), "--objects",
                                  std::to_string(objects), "--rate", "200"},
                                 more));
}

inline std::vector<std::string> recorder(const std::vector<std::string>& more) {
  return vesk_test::program_command(VIDEO_SCENE_RECORD_PATH,
                                    with({"--channel", std::to_string(kChannel)}, more));
}

// The echo block, which publishes its boxes when it is made; `more` after
// its one box.
inline std::vector<std::string> echo_host(const std::vector<std::string>& more) {
  return vesk_test::program_command(
      PELORIN_RUN_PATH,
      with({"--plugin", ECHO_PLUGIN_PATH, "--block", "EchoBlock", "--set", "boxes=1"}, more));
}

// `command` through /bin/sh with `shell` before its exec, "$0" being
// `zero`: exec "$@" >"$0", say.
inline std::vector<std::string> through_shell(const std::string& shell, const std::string& zero,
                                              const std::vector<std::string>& command) {
  return with({"/bin/sh", "-c", shell, zero}, command);
}

}  // namespace program_support_test

#endif  // PROGRAM_SUPPORT_TEST_PROGRAM_COMMANDS_H
