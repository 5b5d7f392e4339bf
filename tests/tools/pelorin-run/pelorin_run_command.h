// The built pelorin-run started by a test, on the test support library:
//
//   ChildProcess child(pelorin_run({"--plugin", path, "--block", "EchoBlock"}));
//   const Outcome outcome = run_pelorin({"--help"});
#ifndef PELORIN_RUN_TEST_PELORIN_RUN_COMMAND_H
#define PELORIN_RUN_TEST_PELORIN_RUN_COMMAND_H

#include <string>
#include <vector>

#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace pelorin_run_test {

using vesk_test::ChildProcess;
using vesk_test::Outcome;
using vesk_test::Stream;
using vesk_test::TempDir;
using vesk_test::lines_of;
using vesk_test::read_file;

// The block libraries the tests run it on: the echo test library's, and the
// example ExposureLimitBlock's.
inline const std::string kEcho = ECHO_PLUGIN_PATH;
inline const std::string kLimit = EXPOSURE_LIMIT_PLUGIN_PATH;

// pelorin-run with `arguments`, through the emulator of a cross build.
inline std::vector<std::string> pelorin_run(const std::vector<std::string>& arguments) {
  return vesk_test::program_command(PELORIN_RUN_PATH, arguments);
}

// pelorin-run with `input` on standard input, until it ends.
inline Outcome run_pelorin(const std::vector<std::string>& arguments, const std::string& input = "",
                           const vesk_test::Environment& environment = {}) {
  return vesk_test::run_to_end(pelorin_run(arguments), input, environment);
}

}  // namespace pelorin_run_test

#endif  // PELORIN_RUN_TEST_PELORIN_RUN_COMMAND_H
