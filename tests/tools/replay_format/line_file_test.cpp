/*
 * Checks the writing of a file line by line, against real files, a full device and a pipe, by
 * reading back what has reached the file. The fixture gives its tests a directory of their own
 * with one path in it. A failure and a stop both end the writing for good but are kept apart:
 * after a failed write close() gives false, after a stop it still gives true.
 */
#include "replay_format/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform_common/unique_fd.h"
#include "program_support/stop_signals.h"

namespace replay_format {
namespace {

using ::testing::HasSubstr;

class LineFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp puts the real name over the X's in place, so it needs a writable string, which
    // afterwards holds the directory's name.
    std::string pattern = ::testing::TempDir() + "line_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The file goes first because rmdir takes an empty directory only. Where a test made no file,
    // the remove fails without consequence.
    std::remove(path().c_str());
    ::rmdir(dir_.c_str());
  }
  std::string path() const { return dir_ + "/lines"; }
  std::string contents() const {
    std::ifstream in(path());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
};

TEST_F(LineFileTest, EachLineIsInTheFileOnceWritten) {
  LineFile file(path());
  ASSERT_TRUE(file.write_line("first"));
  // Read while the file is still open: nothing waits in a buffer.
  EXPECT_EQ(contents(), "first\n");
  ASSERT_TRUE(file.write_line(""));
  ASSERT_TRUE(file.write_line("third"));
  EXPECT_EQ(contents(), "first\n\nthird\n");
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file.failed());
}

TEST_F(LineFileTest, AFileThereIsEmptiedFirst) {
  {
    std::ofstream old(path());
    old << "an older recording\n";
  }
  LineFile file(path());
  ASSERT_TRUE(file.write_line("new"));
  ASSERT_TRUE(file.close());
  EXPECT_EQ(contents(), "new\n");
}

TEST_F(LineFileTest, AFileThatCannotBeMadeNamesItselfAndTheReason) {
  const std::string missing = dir_ + "/no/such/dir/lines";
  try {
    LineFile file(missing);
    FAIL() << "made " << missing;
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(missing));
    EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
  }
}

TEST(LineFileFull, AFailedWriteIsReportedAndEndsTheWriting) {
  // The device opens normally and refuses each write for lack of space, so the failure comes at
  // the first line, not in the constructor.
  LineFile file("/dev/full");
  EXPECT_FALSE(file.write_line("a line"));
  EXPECT_TRUE(file.failed());
  EXPECT_EQ(file.error(), "cannot write /dev/full: No space left on device");
  EXPECT_FALSE(file.write_line("another")) << "nothing more after a failure";
  EXPECT_FALSE(file.close());
}

// A pipe's line cannot be taken back; the writing ends at the stop, which is
// no failure of the file.
TEST_F(LineFileTest, AWriteThatWaitsForRoomEndsAtTheStop) {
  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
  // O_NONBLOCK lets this end open before there is a writer. It stays open and unread, so the pipe
  // can fill up.
  const platform_common::UniqueFd reader(::open(path().c_str(), O_RDONLY | O_NONBLOCK));
  program_support::StopSignals stop;
  LineFile file(path());
  EXPECT_TRUE(file.write_line("fits"));
  // With the stop already requested, the 1 MiB line below ends when the pipe is full instead of
  // waiting for a reader that never reads.
  stop.request();
  EXPECT_FALSE(file.write_line(std::string(1 << 20, 'x'))) << "more than the pipe holds";
  EXPECT_TRUE(file.stopped());
  EXPECT_FALSE(file.failed());
  EXPECT_FALSE(file.write_line("fits")) << "nothing more after the stop";
  EXPECT_TRUE(file.close());
}

}  // namespace
}  // namespace replay_format
