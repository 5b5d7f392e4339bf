// video-scene-sim --video and the files around it: what --frame-out may
// replace, outputs that are inputs, frames too large, broken frame rates,
// and a --probe line that cannot be written.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim_video_fixture.h"
#include "vesk_test/temp_dir.h"

namespace vss_video_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using vesk_test::read_file;

mode_t type_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

// What stands in for a node that --frame-out must not replace, made in the
// test's own directory.
enum class Node { fifo, socket, device, directory, link_to_fifo, dangling_link };

struct NotAFile {
  const char* name;
  Node node;
  const char* reason;
};

bool make_node(Node node, const std::string& path, const std::string& dir) {
  switch (node) {
    case Node::fifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Node::socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return made;
    }
    case Node::device:  // the null device's numbers, in our own directory
      return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case Node::directory:
      return ::mkdir(path.c_str(), 0700) == 0;
    case Node::link_to_fifo:
      return ::mkfifo((dir + "/fifo").c_str(), 0600) == 0 &&
             ::symlink((dir + "/fifo").c_str(), path.c_str()) == 0;
    case Node::dangling_link:
      return ::symlink((dir + "/nothing").c_str(), path.c_str()) == 0;
  }
  return false;
}

class SimFrameOutNotAFile : public SimVideoTest, public ::testing::WithParamInterface<NotAFile> {};

// Refused before anything is served, and the node is left as it was.
TEST_P(SimFrameOutNotAFile, IsRefusedWithExitTwo) {
  const std::string path = files_.file("frame.png");
  if (!make_node(GetParam().node, path, files_.path())) {
    if (GetParam().node == Node::device && errno == EPERM) GTEST_SKIP() << "mknod needs root";
    FAIL() << "cannot make the node: " << std::strerror(errno);
  }
  const mode_t before = type_of(path);
  const auto run = vesk_test::run_to_end(
      command({"--video", video_path_, "--max-rate", "--count", "5", "--frame-out", path}), "",
      environment());
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr("video-scene-sim: --frame-out " + path + ": " + GetParam().reason));
  EXPECT_THAT(run.out, Not(HasSubstr("serving")));
  EXPECT_EQ(type_of(path), before);
  EXPECT_FALSE(socket_exists());
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, SimFrameOutNotAFile,
    ::testing::Values(NotAFile{"fifo", Node::fifo, "a FIFO, not a regular file"},
                      NotAFile{"socket", Node::socket, "a socket, not a regular file"},
                      NotAFile{"device", Node::device, "a character device, not a regular file"},
                      NotAFile{"directory", Node::directory, "a directory, not a regular file"},
                      NotAFile{"link_to_fifo", Node::link_to_fifo, "a symbolic link to a FIFO"},
                      NotAFile{"dangling_link", Node::dangling_link,
                               "a symbolic link to a file that cannot be reached"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to a regular file is written through: the link stays, the file it
// names holds the frame, and no temporary file is left anywhere.
TEST_F(SimVideoTest, FrameOutWritesThroughALinkToARegularFile) {
  vesk_test::TempDir elsewhere;
  const std::string target = elsewhere.file("real.png");
  std::ofstream(target) << "old";
  const std::string link = files_.file("frame.png");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const auto scenes = receive_all({"--video", video_path_, "--max-rate", "--count", "25",
                                   "--frame-out", link});
  ASSERT_EQ(scenes.size(), 25u);
  EXPECT_EQ(type_of(link), static_cast<mode_t>(S_IFLNK));
  const cv::Mat written = cv::imread(target, cv::IMREAD_COLOR);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(cv::norm(written, frame_image(video_, 24), cv::NORM_INF), 0.0);
  EXPECT_EQ(vesk_test::run_to_end({"/bin/ls", elsewhere.path()}).out, "real.png\n");
  EXPECT_EQ(vesk_test::run_to_end({"/bin/ls", files_.path()}).out, "frame.png\nshort.mkv\n");
}

// A frame that cannot be written is named by the path asked for, with the
// reason; the scenes go on.
TEST_F(SimVideoTest, AFrameThatCannotBeWrittenIsNamedWithTheReason) {
  const std::string png = files_.file("gone/frame.png");
  std::string errors;
  const auto scenes = receive_all({"--video", video_path_, "--max-rate", "--frame-out", png},
                                  nullptr, &errors);
  EXPECT_EQ(scenes.size(), 40u);
  EXPECT_EQ(errors, "video-scene-sim: --frame-out: cannot write " + png +
                        ": No such file or directory\n");
}

struct OverInput {
  const char* name;
  const char* option;
  bool through_link;
};

class SimOutputOverVideo : public SimVideoTest, public ::testing::WithParamInterface<OverInput> {};

// An output that is the video would destroy it: refused before anything is
// served, naming both, and the video is left whole.
TEST_P(SimOutputOverVideo, IsRefusedNamingBoth) {
  const std::string before = read_file(video_path_);
  std::string output = video_path_;
  if (GetParam().through_link) {
    output = files_.file("link.mkv");
    ASSERT_EQ(::symlink(video_path_.c_str(), output.c_str()), 0);
  }
  const auto run = vesk_test::run_to_end(
      command({"--video", video_path_, "--max-rate", GetParam().option, output}), "", environment());
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr(std::string(GetParam().option) + " " + output +
                                 " is the same file as --video " + video_path_));
  EXPECT_THAT(run.out, Not(HasSubstr("serving")));
  EXPECT_EQ(read_file(video_path_), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SimOutputOverVideo,
                         ::testing::Values(OverInput{"record", "--record", false},
                                           OverInput{"record_link", "--record", true},
                                           OverInput{"frame_out", "--frame-out", false},
                                           OverInput{"frame_out_link", "--frame-out", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame and the recording on one file would leave a PNG where the
// recording was: refused before anything is served, an earlier recording
// kept, and one not yet made not made, however the path is spelt.
TEST_F(SimVideoTest, TheFrameAndTheRecordOnOneFileAreRefused) {
  const std::string earlier = files_.file("earlier.jsonl");
  std::ofstream(earlier) << "{\"timestamp\":1}\n";
  const std::string fresh = files_.file("fresh.jsonl");
  struct Spelling {
    std::string frame_out;
    std::string record;
  };
  for (const Spelling& paths : {Spelling{earlier, earlier},
                                Spelling{fresh, files_.path() + "/./fresh.jsonl"}}) {
    const auto run = vesk_test::run_to_end(
        command({"--video", video_path_, "--max-rate", "--frame-out", paths.frame_out, "--record",
                 paths.record}),
        "", environment());
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("--frame-out " + paths.frame_out +
                                   " is the same file as --record " + paths.record));
    EXPECT_THAT(run.out, Not(HasSubstr("serving")));
  }
  EXPECT_EQ(read_file(earlier), "{\"timestamp\":1}\n");
  struct stat st {};
  EXPECT_NE(::stat(fresh.c_str(), &st), 0) << "nothing made";
}

// The test's video has 160 x 120 = 19200 pixels a frame.
TEST_F(SimVideoTest, FramesOfMorePixelsThanTheLimitAreRefusedBeforeServing) {
  for (const bool probe : {false, true}) {
    std::vector<std::string> args{"--video", video_path_, "--max-pixels", "19199"};
    if (probe) args.push_back("--probe");
    const auto run = vesk_test::run_to_end(command(args), "", environment());
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("cannot take video " + video_path_ +
                                   ": its frames of 160 x 120 pixels are more than the 19199 of "
                                   "--max-pixels"));
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(socket_exists());
  const auto at_limit = vesk_test::run_to_end(
      command({"--video", video_path_, "--max-pixels", "19200", "--probe"}), "", environment());
  EXPECT_EQ(at_limit.exit_code, 0) << at_limit.err;
  EXPECT_EQ(at_limit.out, "160 120 25\n");
}

// The video as AVI with the frame rate its stream header states replaced:
// rate / scale frames a second.
void write_avi_at_rate(const SyntheticVideo& video, const std::string& path, std::uint32_t rate,
                       std::uint32_t scale) {
  ASSERT_TRUE(write_video(video, path));
  std::string bytes = read_file(path);
  const auto header = bytes.find("strh");
  ASSERT_NE(header, std::string::npos);
  // dwScale and dwRate, little-endian, 28 and 32 bytes into the chunk.
  for (int i = 0; i < 4; ++i) {
    bytes[header + 28 + i] = static_cast<char>((scale >> (8 * i)) & 0xff);
    bytes[header + 32 + i] = static_cast<char>((rate >> (8 * i)) & 0xff);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Rate {
  const char* name;
  std::uint32_t rate;
  std::uint32_t scale;
  const char* probed;  // the FPS --probe prints
  bool noted;          // a note says the rate is not taken
};

class SimContainerRate : public SimVideoTest, public ::testing::WithParamInterface<Rate> {};

TEST_P(SimContainerRate, IsTakenOnlyWithinTheRange) {
  const std::string avi = files_.file("rate.avi");
  write_avi_at_rate(video_, avi, GetParam().rate, GetParam().scale);
  const auto run = vesk_test::run_to_end(command({"--video", avi, "--probe"}), "", environment());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::string("160 120 ") + GetParam().probed + "\n");
  if (GetParam().noted) {
    EXPECT_THAT(run.err, HasSubstr("video-scene-sim: " + avi + ": the container's frame rate "));
    EXPECT_THAT(run.err, HasSubstr("is not within 0.1..1000 frames a second: frames taken as 25 a second"));
  } else {
    EXPECT_EQ(run.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SimContainerRate,
                         ::testing::Values(Rate{"huge", 2100000000u, 1, "25", true},
                                           Rate{"too_high", 1001, 1, "25", true},
                                           Rate{"highest", 1000, 1, "1000", false},
                                           Rate{"lowest", 1, 10, "0.1", false},
                                           Rate{"too_low", 1, 20, "25", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate out of range gives the frames the fallback's interval, not times
// that stand still or jump.
TEST_F(SimVideoTest, ABrokenRatePlaysAtTheFallbackInterval) {
  const std::string avi = files_.file("huge.avi");
  write_avi_at_rate(video_, avi, 2100000000u, 1);
  const auto scenes = receive_all({"--video", avi, "--max-rate", "--count", "10"});
  ASSERT_EQ(scenes.size(), 10u);
  for (std::size_t i = 1; i < scenes.size(); ++i) {
    EXPECT_EQ(scenes[i].timestamp - scenes[i - 1].timestamp, 40'000u) << i;
  }
}

// Runs `command` with standard output on a pipe whose reader is already
// gone; returns its exit code, its standard error in `errors`.
int run_into_closed_pipe(const std::vector<std::string>& command, const std::string& errors_path) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1000;
  ::close(ends[0]);
  const int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors, 2);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  ::close(errors);
  if (spawned != 0) return -1001;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(SimVideoTest, ProbeExitsOneWhenItsLineCannotBeWritten) {
  const std::vector<std::string> probe =
      vesk_test::program_command(VIDEO_SCENE_SIM_PATH, {"--video", video_path_, "--probe"});
  const std::string errors = files_.file("errors");
  EXPECT_EQ(run_into_closed_pipe(probe, errors), 1);
  EXPECT_EQ(read_file(errors), "video-scene-sim: cannot write the --probe line: Broken pipe\n");

  // A file that may not grow, with SIGXFSZ ignored as a shell's `trap` does.
  std::vector<std::string> limited{"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$@\" > \"$OUT\"",
                                   "sh"};
  limited.insert(limited.end(), probe.begin(), probe.end());
  const auto run = vesk_test::run_to_end(limited, "", {{"OUT", files_.file("answer")}});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, "video-scene-sim: cannot write the --probe line: File too large\n");
}

}  // namespace
}  // namespace vss_video_test
