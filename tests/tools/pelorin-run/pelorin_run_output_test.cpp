// pelorin-run's standard output and picture file when they cannot be
// written, as a shell pipeline or redirection meets them.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> echo_args(std::vector<std::string> more) {
  std::vector<std::string> args = {"--plugin", ECHO_PLUGIN_PATH, "--block", "EchoBlock",
                                   "--set", "boxes=2"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// `script` run by sh with pelorin-run's command (behind the emulator of a
// cross build) as "$@".
vesk_test::Outcome run_in_shell(const std::string& script,
                                const std::vector<std::string>& more) {
  std::vector<std::string> command = {"/bin/sh", "-c", script, "sh"};
  const auto run = vesk_test::program_command(PELORIN_RUN_PATH, echo_args(more));
  command.insert(command.end(), run.begin(), run.end());
  return vesk_test::run_to_end(command);
}

TEST(PelorinRunOutputTest, AReaderThatGoesEndsTheRunLikeSigterm) {
  // head takes the construction's line and goes; the next line finds no
  // reader. The duration only bounds a run that would not end.
  const vesk_test::Outcome outcome = run_in_shell(
      "yes on | { \"$@\"; echo \"pelorin-run exit $?\" >&2; } | head -n 1",
      {"--duration", "60"});
  EXPECT_THAT(outcome.out, HasSubstr("\"port\":\"object_bounding_boxes\""));
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run exit 0\n"));
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
  EXPECT_THAT(outcome.err, Not(HasSubstr("pelorin-run: ")));
}

TEST(PelorinRunOutputTest, AFullDiskExitsOneWithTheReason) {
  const vesk_test::Outcome outcome = run_in_shell(
      "echo on | \"$@\" >/dev/full; echo \"pelorin-run exit $?\" >&2", {"--max-messages", "1"});
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run exit 1\n"));
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: cannot write to standard output: "
                                     "No space left on device\n"));
  EXPECT_THAT(outcome.err, HasSubstr("EchoBlock destroyed"));
}

struct PictureCase {
  const char* label;
  std::string svg_path;
  int exit_code;
  std::string message;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.label; }

class PictureFileTest : public ::testing::TestWithParam<PictureCase> {};

// A picture that cannot be made is refused before the run (exit 2, nothing
// published); one that cannot be written is reported after it (exit 1).
TEST_P(PictureFileTest, ExitsWithItsStatusAndTheSystemsReason) {
  const PictureCase& c = GetParam();
  const vesk_test::Outcome outcome = vesk_test::run_to_end(
      vesk_test::program_command(
          PELORIN_RUN_PATH,
          echo_args({"--max-messages", "1", "--duration", "60", "--svg", c.svg_path})),
      "on\n");
  EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: " + c.message + "\n"));
  if (c.exit_code == 2) {
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, Not(HasSubstr("EchoBlock")));
  } else {
    EXPECT_EQ(vesk_test::lines_of(outcome.out).size(), 2u) << outcome.out;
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

// Made empty at start, the picture would destroy the image it is to be
// drawn over: refused before anything is made, the image left whole.
TEST(PelorinRunPictureTest, ThePictureOverItsOwnBackgroundIsRefusedNamingBoth) {
  const vesk_test::TempDir dir;
  const std::string png = dir.file("frame.png");
  std::ofstream(png, std::ios::binary) << "\x89PNG kept";
  ASSERT_EQ(::link(png.c_str(), dir.file("same.svg").c_str()), 0);
  for (const std::string& svg : {png, dir.file("same.svg")}) {
    const vesk_test::Outcome outcome = vesk_test::run_to_end(vesk_test::program_command(
        PELORIN_RUN_PATH, echo_args({"--svg", svg, "--svg-background", png})));
    EXPECT_EQ(outcome.exit_code, 2) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: --svg " + svg + " and --svg-background " +
                                       png + " are the same file"));
    EXPECT_EQ(outcome.out, "");
  }
  std::ifstream kept(png, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "\x89PNG kept");
}

// A FIFO without a writer would block the reading for ever, deaf to the
// stop signals: it is refused at once, and the picture written without it.
TEST(PelorinRunPictureTest, ABackgroundThatIsNoRegularFileStillGivesThePicture) {
  const vesk_test::TempDir dir;
  const std::string fifo = dir.file("frame.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const vesk_test::Outcome outcome = vesk_test::run_to_end(
      vesk_test::program_command(
          PELORIN_RUN_PATH, echo_args({"--max-messages", "1", "--svg", dir.file("run.svg"),
                                       "--svg-background", fifo})),
      "ab\n");
  EXPECT_EQ(outcome.exit_code, 1) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: --svg-background: cannot read the picture's "
                                     "background " + fifo + ": it is not a regular file; the "
                                     "picture is written without it\n"));
  std::ifstream picture(dir.file("run.svg"));
  const std::string svg(std::istreambuf_iterator<char>(picture), {});
  EXPECT_THAT(svg, HasSubstr("class=\"box\""));
  EXPECT_THAT(svg, Not(HasSubstr("<image")));
}

}  // namespace
}  // namespace pelorin_run_test
