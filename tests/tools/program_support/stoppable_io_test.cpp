// Every wait ends at the stop: a request, a stop signal (also in a thread
// that blocks it), or the stop's time.
#include "program_support/stoppable_io.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program_support/stop_signals.h"
#include "vesk_test/forked_child.h"
#include "vesk_test/temp_dir.h"

namespace program_support {
namespace {

using End = IoResult::End;

// A pipe of one page that nobody reads: full after one write.
struct FullPipe {
  platform_common::UniqueFd read_end;
  platform_common::UniqueFd write_end;
  FullPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_end = platform_common::UniqueFd(fds[0]);
    write_end = platform_common::UniqueFd(fds[1]);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  }
};

// More than the pipe holds, so that the write must wait for room.
const std::vector<char> kLargerThanThePipe(256 * 1024, 'x');

TEST(StopSignals, EveryWaitEndsAtARequestFromNowOn) {
  StopSignals stop;
  EXPECT_FALSE(stop.stop_requested());
  auto waiting = std::async(std::launch::async, [] { return wait_for(-1, 0); });
  stop.request();
  EXPECT_EQ(waiting.get(), Waited::stopped);
  EXPECT_TRUE(stop_requested());
  EXPECT_EQ(wait_for(-1, 0), Waited::stopped) << "the stop stays";
  pollfd entry{stop.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&entry, 1, 0), 1) << "the descriptor for a poll loop stays readable";
}

TEST(StopSignals, ANewOneStartsWithoutTheStopOfTheOneBefore) {
  { StopSignals first; first.request(); }
  EXPECT_FALSE(stop_requested()) << "none installed";
  StopSignals second;
  EXPECT_FALSE(second.stop_requested());
  EXPECT_EQ(wait_for(-1, 0, Clock::now() + std::chrono::milliseconds(1)), Waited::timed_out);
  EXPECT_THROW(StopSignals{}, std::logic_error);
}

// A program's stop may come while main returns, after its StopSignals went:
// it must not end the process with the signal's status then.
TEST(StopSignals, ASignalAfterItWentChangesNothing) {
  { StopSignals gone; }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ASSERT_EQ(::kill(::getpid(), signal_number), 0);
  }
  EXPECT_FALSE(stop_requested()) << "none installed";
  StopSignals next;
  EXPECT_FALSE(next.stop_requested()) << "the next one starts without them";
}

TEST(StopSignals, AStopAtATimeEndsTheWaitsThenAndNotBefore) {
  StopSignals stop;
  stop.stop_at(Clock::now() + std::chrono::hours(1));
  EXPECT_EQ(wait_for(-1, 0, Clock::now() + std::chrono::milliseconds(1)), Waited::timed_out);
  EXPECT_FALSE(stop.stop_requested());
  // A wait under way sees a time set after it began.
  auto waiting = std::async(std::launch::async, [] { return wait_for(-1, 0); });
  stop.stop_at(Clock::now() + std::chrono::milliseconds(20));
  EXPECT_EQ(waiting.get(), Waited::stopped);
  EXPECT_TRUE(stop.stop_requested());
}

// A program that blocks the stop signals everywhere (its libraries' threads
// must not see them): the one thread that waits in a write takes it.
TEST(StoppableIo, ASignalEndsAWriteThatWaitsInAThreadThatBlocksIt) {
  StopSignals stop;
  sigset_t before;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
  block_stop_signals();
  FullPipe pipe;
  auto writing = std::async(std::launch::async, [&] {
    return write_all(pipe.write_end.get(), kLargerThanThePipe.data(), kLargerThanThePipe.size());
  });
  ::kill(::getpid(), SIGTERM);
  const IoResult result = writing.get();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_EQ(result.end, End::stopped);
  EXPECT_LT(result.bytes, kLargerThanThePipe.size());
  EXPECT_TRUE(stop.stop_requested());
}

TEST(StoppableIo, AWriteOrReadThatNeedNotWaitIsNotCutByTheStop) {
  vesk_test::TempDir dir;
  StopSignals stop;
  stop.request();
  const platform_common::UniqueFd file(::open(dir.file("f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  const IoResult written =
      write_all(file.get(), kLargerThanThePipe.data(), kLargerThanThePipe.size());
  EXPECT_EQ(written.end, End::done);
  EXPECT_EQ(written.bytes, kLargerThanThePipe.size());
  char byte = 0;
  const IoResult read = read_some(file.get(), &byte, 1);
  EXPECT_EQ(read.end, End::done);
  EXPECT_EQ(read.bytes, 0u) << "at the end of the file";
}

TEST(StoppableIo, AReadFromAPipeWithoutDataEndsAtTheStop) {
  StopSignals stop;
  FullPipe pipe;
  char byte = 0;
  ASSERT_EQ(::write(pipe.write_end.get(), "a", 1), 1);
  IoResult read = read_some(pipe.read_end.get(), &byte, 1);
  EXPECT_EQ(read.end, End::done);
  EXPECT_EQ(byte, 'a');
  auto reading = std::async(std::launch::async,
                            [&] { return read_some(pipe.read_end.get(), &byte, 1); });
  stop.request();
  EXPECT_EQ(reading.get().end, End::stopped);
}

TEST(StoppableIo, AWriteToABlockingPipeGoesOnAsItsReaderTakesIt) {
  StopSignals stop;
  FullPipe pipe;
  // Blocking, as standard output is: room is waited for first.
  auto writing = std::async(std::launch::async, [&] {
    return write_all(pipe.write_end.get(), kLargerThanThePipe.data(), kLargerThanThePipe.size());
  });
  std::vector<char> drained(kLargerThanThePipe.size());
  std::size_t got = 0;
  while (got < drained.size()) {
    const ssize_t n = ::read(pipe.read_end.get(), drained.data() + got, drained.size() - got);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
  const IoResult result = writing.get();
  EXPECT_EQ(result.end, End::done);
  EXPECT_EQ(drained, kLargerThanThePipe);
}

TEST(StoppableIo, AnOutputFifoIsWaitedForUntilItsReaderOrTheStop) {
  vesk_test::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  StopSignals stop;
  std::promise<void> waiting;
  auto opening = std::async(std::launch::async, [&] {
    return open_output(fifo, O_WRONLY, 0, [&] { waiting.set_value(); });
  });
  waiting.get_future().wait();
  const platform_common::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  OpenResult opened = opening.get();
  ASSERT_EQ(opened.end, End::done);
  ASSERT_EQ(write_all(opened.fd.get(), "line\n", 5).end, End::done);
  char text[8] = {};
  EXPECT_EQ(::read(reader.get(), text, sizeof text), 5);

  const std::string lonely = dir.file("lonely");
  ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
  auto without_reader = std::async(std::launch::async, [&] { return open_output(lonely, O_WRONLY, 0); });
  stop.request();
  const OpenResult stopped = without_reader.get();
  EXPECT_EQ(stopped.end, End::stopped);
  EXPECT_FALSE(stopped.fd.valid());
}

TEST(StoppableIo, AnOutputThatCannotBeOpenedFailsWithItsReason) {
  vesk_test::TempDir dir;
  const OpenResult missing = open_output(dir.file("no/such"), O_WRONLY | O_CREAT, 0600);
  EXPECT_EQ(missing.end, End::failed);
  EXPECT_EQ(missing.error, ENOENT);
}

// A regular file that a write fails in part-way keeps the writes before it
// whole and loses the part of this one that got in, whatever ended it: the
// file-size limit here, a full disk alike. In a child of its own, since the
// limit is the process's.
TEST(StoppableIo, AWriteCutByTheFileSizeLimitIsTakenBack) {
  vesk_test::TempDir dir;
  const std::string path = dir.file("lines");
  const platform_common::UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  const std::string line(600, 'x');
  vesk_test::ForkedChild writer([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    if (write_all(file.get(), line.data(), line.size()).end != End::done) return 11;
    const IoResult cut = write_all(file.get(), line.data(), line.size());
    if (cut.end != End::failed || cut.error != EFBIG) return 12;
    if (cut.bytes != 400) return 13;  // what got in before the limit
    return 0;
  });
  EXPECT_EQ(writer.wait_exit(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 600) << "the first write whole, nothing of the second";
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 600) << "the next write goes where the cut one began";
}

}  // namespace
}  // namespace program_support
