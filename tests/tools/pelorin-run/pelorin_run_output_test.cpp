// pelorin-run's standard output and picture file when they cannot be
// written, as a shell pipeline or redirection meets them.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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
  EXPECT_EQ(vesk_test::read_file(png), "\x89PNG kept");
}

// The echo block's library copied to `path` (the build may be on another
// file system than the test's folder).
void copy_echo_library(const std::string& path) {
  std::ofstream(path, std::ios::binary) << vesk_test::read_file(ECHO_PLUGIN_PATH);
}

struct OverInput {
  const char* label;
  const char* input_name;  // as the message names it
};

class PelorinRunPictureOverInput : public ::testing::TestWithParam<OverInput> {};

// The picture made empty at start would destroy the graph file or a block
// library it was given: refused before anything is opened for writing, the
// file left whole, also through a link.
TEST_P(PelorinRunPictureOverInput, IsRefusedNamingBoth) {
  const vesk_test::TempDir dir;
  const std::string library = dir.file("lib.so");
  copy_echo_library(library);
  const std::string graph = dir.file("graph.json");
  std::ofstream(graph) << R"({"plugins":["lib.so"],"connections":[],)"
                       << R"("blocks":[{"name":"echo","type":"EchoBlock","config":{"boxes":1}}]})";
  const bool over_graph = std::string(GetParam().label) == "GraphFile";
  const std::string input = over_graph ? graph : library;
  const std::string before = vesk_test::read_file(input);
  ASSERT_EQ(::symlink(input.c_str(), dir.file("link.svg").c_str()), 0);
  for (const std::string& svg : {input, dir.file("link.svg")}) {
    const vesk_test::Outcome outcome = vesk_test::run_to_end(vesk_test::program_command(
        PELORIN_RUN_PATH, {"--graph", graph, "--svg", svg, "--duration", "0"}));
    EXPECT_EQ(outcome.exit_code, 2) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: --svg " + svg + " is the same file as " +
                                       GetParam().input_name));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(vesk_test::read_file(input), before) << svg;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PelorinRunPictureOverInput,
                         ::testing::Values(OverInput{"GraphFile", "the graph file"},
                                           OverInput{"BlockLibrary", "the block library"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The one-block form's library, named as a bare file in the working folder.
TEST(PelorinRunPictureTest, ThePictureOverTheOneBlockLibraryIsRefused) {
  const vesk_test::TempDir dir;
  const std::string library = dir.file("lib.so");
  copy_echo_library(library);
  const std::string before = vesk_test::read_file(library);
  std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path()};
  const auto run = vesk_test::program_command(
      PELORIN_RUN_PATH, {"--plugin", "lib.so", "--block", "EchoBlock", "--svg", "./lib.so"});
  command.insert(command.end(), run.begin(), run.end());
  const vesk_test::Outcome outcome = vesk_test::run_to_end(command);
  EXPECT_EQ(outcome.exit_code, 2) << outcome.err;
  EXPECT_THAT(outcome.err,
              HasSubstr("--svg ./lib.so is the same file as the block library lib.so"));
  EXPECT_EQ(vesk_test::read_file(library), before);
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
  const std::string svg = vesk_test::read_file(dir.file("run.svg"));
  EXPECT_THAT(svg, HasSubstr("class=\"box\""));
  EXPECT_THAT(svg, Not(HasSubstr("<image")));
}

}  // namespace
}  // namespace pelorin_run_test
