// pelorin-run's standard output and picture file when they cannot be
// written, as a shell pipeline or redirection meets them.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "run_prefix.h"

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// pelorin-run on the echo block (through the emulator of a cross build),
// as words of a shell command.
std::string pelorin_run(const std::vector<std::string>& more) {
  std::string command;
  for (const auto& word : build_run_prefix()) command += quoted(word) + " ";
  command += quoted(PELORIN_RUN_PATH);
  for (const std::string& word : {std::string("--plugin"), std::string(ECHO_PLUGIN_PATH),
                                  std::string("--block"), std::string("EchoBlock"),
                                  std::string("--set"), std::string("boxes=2")}) {
    command += " " + quoted(word);
  }
  for (const auto& word : more) command += " " + quoted(word);
  return command;
}

struct ShellOutcome {
  std::string out;
  std::string err;
};

// Runs `script` with sh; its standard error goes to a file read at the end.
ShellOutcome run_shell(const std::string& script) {
  TempDir dir;
  const std::string err_path = dir.path() + "/err";
  const std::string command = "{ " + script + "; } 2>" + quoted(err_path);
  ShellOutcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start sh";
    return outcome;
  }
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    outcome.out.append(chunk, got);
  }
  ::pclose(pipe);
  std::ifstream err(err_path);
  std::stringstream text;
  text << err.rdbuf();
  outcome.err = text.str();
  return outcome;
}

TEST(PelorinRunOutputTest, AReaderThatGoesEndsTheRunLikeSigterm) {
  // head takes the construction's line and goes; the next line finds no
  // reader. The duration only bounds a run that would not end.
  const ShellOutcome outcome = run_shell(
      "yes on | { " + pelorin_run({"--duration", "60"}) +
      "; echo \"pelorin-run exit $?\" >&2; } | head -n 1");
  EXPECT_THAT(outcome.out, HasSubstr("\"port\":\"object_bounding_boxes\""));
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run exit 0\n"));
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
  EXPECT_THAT(outcome.err, Not(HasSubstr("pelorin-run: ")));
}

TEST(PelorinRunOutputTest, AFullDiskExitsOneWithTheReason) {
  const ShellOutcome outcome = run_shell(
      "echo on | " + pelorin_run({"--max-messages", "1"}) +
      " >/dev/full; echo \"pelorin-run exit $?\" >&2");
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run exit 1\n"));
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: cannot write to standard output: "
                                     "No space left on device\n"));
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
}

struct PictureCase {
  const char* label;
  std::string svg_path;
  int exit_status;
  std::string message;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.label; }

class PictureFileTest : public ::testing::TestWithParam<PictureCase> {};

// A picture that cannot be made is refused before the run (exit 2, nothing
// published); one that cannot be written is reported after it (exit 1).
TEST_P(PictureFileTest, ExitsWithItsStatusAndTheSystemsReason) {
  const PictureCase& c = GetParam();
  const Outcome outcome =
      run_to_end({"--plugin", ECHO_PLUGIN_PATH, "--block", "EchoBlock", "--set", "boxes=2",
                  "--max-messages", "1", "--duration", "60", "--svg", c.svg_path},
                 "on\n");
  EXPECT_EQ(outcome.exit_status, c.exit_status) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: " + c.message + "\n"));
  if (c.exit_status == 2) {
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, Not(HasSubstr("EchoBlock")));
  } else {
    EXPECT_EQ(lines_of(outcome.out).size(), 2u) << outcome.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFileTest,
    ::testing::Values(
        PictureCase{"Directory", "/", 2,
                    "cannot create the picture file /: Is a directory"},
        PictureCase{"NoSuchPlace", "/proc/nope.svg", 2,
                    "cannot create the picture file /proc/nope.svg: No such file or directory"},
        PictureCase{"FullDisk", "/dev/full", 1,
                    "cannot write the picture to /dev/full: No space left on device"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.label; });

}  // namespace
}  // namespace pelorin_run_test
