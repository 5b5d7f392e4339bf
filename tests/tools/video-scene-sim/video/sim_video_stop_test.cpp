// video-scene-sim --video ends at SIGTERM with exit 0 also while the decoder
// waits on a FIFO: one whose writer stalls, or, with --loop, while it opens
// again for the next pass.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sim_video_fixture.h"
#include "vesk_test/temp_dir.h"

namespace vss_video_test {
namespace {

using vss_test::CallbackRecorder;

// Writes a file's bytes into a FIFO from a thread: opens it once a reader
// has, writes `bytes` (or a first part of them), then either closes it or
// keeps it open, writing nothing more, until it goes.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string bytes, bool close_after)
      : path_(std::move(path)), bytes_(std::move(bytes)), close_after_(close_after),
        thread_([this] { run(); }) {}
  ~FifoWriter() {
    quit_ = true;
    thread_.join();
  }

  // The reader has opened the FIFO.
  bool wait_until_open() const {
    const auto limit = std::chrono::steady_clock::now() + vesk_test::kPatience;
    while (!opened_ && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return opened_;
  }

 private:
  void run() {
    int fd = -1;
    // Non-blocking until a reader is there, so that a run that never opens
    // the FIFO does not hang the test.
    while (fd < 0 && !quit_) {
      fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    opened_ = true;
    std::size_t done = 0;
    while (done < bytes_.size() && !quit_) {
      const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, 20);
      } else if (n < 0 && errno != EINTR) {
        break;  // the reader is gone
      }
    }
    while (!close_after_ && !quit_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(fd);
  }

  std::string path_;
  std::string bytes_;
  bool close_after_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

class SimVideoFifoTest : public SimVideoTest {
 protected:
  void SetUp() override {
    SimVideoTest::SetUp();
    // The writer sees a reader that went as EPIPE, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    bytes_ = vesk_test::read_file(video_path_);
    ASSERT_GT(bytes_.size(), 1000u);
  }

  std::string fifo_ = files_.file("video.fifo");
  std::string bytes_;
};

// The writer opens the FIFO and stalls before the first frame: the run is
// still opening the video, before anything is served.
TEST_F(SimVideoFifoTest, SigtermWhileTheFirstFrameIsAwaitedEndsWithZero) {
  FifoWriter writer(fifo_, bytes_.substr(0, 200), /*close_after=*/false);
  vesk_test::ChildProcess sim(command({"--video", fifo_}), environment());
  ASSERT_TRUE(writer.wait_until_open());
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait_exit(), 0) << sim.text(vesk_test::Stream::err);
  EXPECT_EQ(sim.text(vesk_test::Stream::out), "");
  EXPECT_FALSE(socket_exists());
}

// The whole video, and then nothing while the FIFO stays open: the decoder
// waits for more.
TEST_F(SimVideoFifoTest, SigtermWhileTheWriterStallsEndsWithZero) {
  FifoWriter writer(fifo_, bytes_, /*close_after=*/false);
  auto sim = start({"--video", fifo_, "--max-rate"});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  ASSERT_TRUE(recorder.wait_for_messages(20));
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
  EXPECT_FALSE(socket_exists());
}

// After the first pass the FIFO is opened again and waits for a writer that
// never comes.
TEST_F(SimVideoFifoTest, SigtermWhileALoopOpensAgainEndsWithZero) {
  FifoWriter writer(fifo_, bytes_, /*close_after=*/true);
  auto sim = start({"--video", fifo_, "--max-rate", "--loop"});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  ASSERT_TRUE(recorder.wait_for_messages(40));
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
  EXPECT_EQ(sim->text(vesk_test::Stream::err), "");
  EXPECT_EQ(recorder.message_count(), 40u);
}

}  // namespace
}  // namespace vss_video_test
