// Each program ends at SIGTERM or SIGINT (and the recorder at its duration)
// while its output blocks: a pipe or FIFO whose reader stopped reading, or a
// FIFO nobody opens. The FIFOs are the test's own; each holds one page, less
// than any line the programs write here, so every line waits for room.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform_common/unique_fd.h"
#include "program_commands.h"
#include "vesk_test/child_process.h"
#include "vesk_test/eventually.h"
#include "vesk_test/temp_dir.h"

namespace program_support {
namespace {

using ::testing::HasSubstr;
using vesk_test::ChildProcess;
using vesk_test::contains;
using vesk_test::Stream;
using program_support_test::recorder;
using program_support_test::sim;

// A FIFO in the test's folder with a reader that never reads, its pipe one
// page large.
class StalledFifo {
 public:
  explicit StalledFifo(const std::string& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    reader_ = platform_common::UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ::fcntl(reader_.get(), F_SETPIPE_SZ, 4096);
  }
  // Bytes written and not read.
  int held() const {
    int bytes = 0;
    ::ioctl(reader_.get(), FIONREAD, &bytes);
    return bytes;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  platform_common::UniqueFd reader_;
};

class RecorderIntoAStalledFifo : public ::testing::TestWithParam<int> {};

TEST_P(RecorderIntoAStalledFifo, EndsWithExitZeroAtTheSignal) {
  vesk_test::TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  StalledFifo fifo(dir.file("fifo"));
  ChildProcess service(sim({}), env);
  ASSERT_TRUE(service.wait_for_line(Stream::out, contains("serving channel")));
  ChildProcess recording(recorder({"--output", fifo.path()}), env);
  ASSERT_TRUE(vesk_test::eventually([&] { return fifo.held() > 0; }))
      << recording.text(Stream::err);
  recording.signal(GetParam());
  EXPECT_EQ(recording.wait_exit(), 0) << recording.text(Stream::err);
}

INSTANTIATE_TEST_SUITE_P(Ends, RecorderIntoAStalledFifo, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

// The duration ends a recording whose write waits for room. Whether a scene
// reaches the write before the duration is up depends on the scheduling, and
// a run in which none did ends as well, without testing that: it is made
// again with twice the time. Every run must end with exit zero.
TEST(RecorderDurationIntoAStalledFifo, EndsWithExitZero) {
  vesk_test::TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess service(sim({}), env);
  ASSERT_TRUE(service.wait_for_line(Stream::out, contains("serving channel")));
  bool stalled = false;
  for (int seconds = 2; !stalled && seconds <= 16; seconds *= 2) {
    SCOPED_TRACE("--duration " + std::to_string(seconds));
    StalledFifo fifo(dir.file("fifo-" + std::to_string(seconds)));
    ChildProcess recording(
        recorder({"--output", fifo.path(), "--duration", std::to_string(seconds)}), env);
    EXPECT_EQ(recording.wait_exit(), 0) << recording.text(Stream::err);
    // Nothing reads the FIFO: what a write put there stays.
    stalled = fifo.held() > 0;
  }
  EXPECT_TRUE(stalled) << "no run wrote before its duration was up";
}

TEST(RecorderIntoAFifoWithoutReader, EndsAtTheSignalAndWritesNothing) {
  vesk_test::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess recording(recorder({"--output", fifo}), {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_TRUE(recording.wait_for_line(Stream::err, contains("waiting for a reader of " + fifo)));
  recording.signal(SIGTERM);
  EXPECT_EQ(recording.wait_exit(), 0) << recording.text(Stream::err);
}

TEST(SimRecordingIntoAStalledFifo, EndsAtTheSignalWithExitZero) {
  vesk_test::TempDir dir;
  StalledFifo fifo(dir.file("fifo"));
  ChildProcess service(sim({"--wait-subscribers", "0", "--record", fifo.path()}),
                       {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_TRUE(service.wait_for_line(Stream::out, contains("serving channel")));
  ASSERT_TRUE(vesk_test::eventually([&] { return fifo.held() > 0; }));
  service.signal(SIGTERM);
  EXPECT_EQ(service.wait_exit(), 0) << service.text(Stream::err);
}

TEST(PelorinRunIntoAStalledFifo, EndsAtTheSignalWithExitZero) {
  vesk_test::TempDir dir;
  StalledFifo fifo(dir.file("fifo"));
  // Standard output as a shell redirection makes it: a blocking descriptor
  // the program did not open. Many boxes make each line larger than the pipe.
  ChildProcess host(program_support_test::through_shell(
      "exec \"$@\" >\"$0\"", fifo.path(), program_support_test::echo_host({"--set", "boxes=500"})));
  ASSERT_TRUE(vesk_test::eventually([&] { return fifo.held() > 0; })) << host.text(Stream::err);
  host.signal(SIGTERM);
  EXPECT_EQ(host.wait_exit(), 0) << host.text(Stream::err);
  EXPECT_THAT(host.text(Stream::err), HasSubstr("EchoBlock destroyed"));
}

}  // namespace
}  // namespace program_support
