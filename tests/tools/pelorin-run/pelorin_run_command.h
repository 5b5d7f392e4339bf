// The built pelorin-run started by a test, on the test support library:
//
//   ChildProcess child(pelorin_run({"--plugin", path, "--block", "EchoBlock"}));
//   const Outcome outcome = run_pelorin({"--help"});
#ifndef PELORIN_RUN_TEST_PELORIN_RUN_COMMAND_H
#define PELORIN_RUN_TEST_PELORIN_RUN_COMMAND_H

#include <optional>
#include <string>
#include <utility>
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

// A note on a silent run as standard error shows it: `before`, "no scene
// published for N s; ", its cause. How long the silence had lasted when the
// loop woke to note it depends on the scheduling; the schedule's own test
// says when each note is due.
struct SilenceNote {
  long seconds = 0;
  std::string cause;
};

inline std::optional<SilenceNote> silence_note_of(const std::string& line,
                                                  const std::string& before = "pelorin-run: ") {
  const std::string start = before + "no scene published for ";
  if (line.rfind(start, 0) != 0) return std::nullopt;
  std::size_t at = start.size();
  SilenceNote note;
  const std::size_t digits_at = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - digits_at < 9) {
    note.seconds = note.seconds * 10 + (line[at++] - '0');
  }
  if (at == digits_at || line.compare(at, 4, " s; ") != 0) return std::nullopt;
  note.cause = line.substr(at + 4);
  return note;
}

// Matches a silence note, after at least the first note's 3 s, whose cause
// is `cause`.
inline vesk_test::LinePredicate is_silence_note(std::string cause,
                                                std::string before = "pelorin-run: ") {
  return [cause = std::move(cause), before = std::move(before)](const std::string& line) {
    const std::optional<SilenceNote> note = silence_note_of(line, before);
    return note && note->seconds >= 3 && note->cause == cause;
  };
}

}  // namespace pelorin_run_test

#endif  // PELORIN_RUN_TEST_PELORIN_RUN_COMMAND_H
