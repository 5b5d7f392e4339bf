/*
 * Logs and writes for real, then compares what the captures hold. An outer DescriptorCapture takes
 * the place of standard error, so a test can read back what arrives there once the inner capture
 * has ended.
 */
#include "vesk_test/log_capture.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace vesk_test {
namespace {

TEST(LogCaptureTest, TakesLevelFormatAndTextOfEachRecordWhileItLives) {
  DescriptorCapture err;
  {
    LogCapture log;
    logger(2, "%d apples", 7);
    std::thread([] { logger(1, "%s", "from another thread"); }).join();
    // The thread was joined, so the order is fixed: the test's record at 0, the thread's at 1.
    ASSERT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records()[0].level, 2);
    EXPECT_EQ(log.records()[0].format, "%d apples");
    EXPECT_EQ(log.records()[0].text, "7 apples");
    EXPECT_EQ(log.texts()[1], "from another thread");
    log.clear();
    EXPECT_TRUE(log.records().empty());
  }
  // Without a capture the framework writes to standard error again.
  Pelorin::set_log_format(Pelorin::LogFormat::text);
  logger(3, "%s", "after");
  // The exact match also shows that the two captured records did not reach standard error.
  EXPECT_EQ(err.finish(), "[pelorin] level 3: after\n");
}

TEST(DescriptorCaptureTest, TakesWhatIsWrittenAndPutsTheDescriptorBack) {
  DescriptorCapture outer;
  std::string inner_text;
  {
    DescriptorCapture inner;
    std::fputs("buffered ", stderr);
    ASSERT_EQ(::write(STDERR_FILENO, "direct\n", 7), 7);
    inner_text = inner.finish();
    EXPECT_EQ(inner.finish(), inner_text);
  }
  // inner.finish() has already put the descriptor back, so these 6 bytes go to outer's file.
  ASSERT_EQ(::write(STDERR_FILENO, "outer\n", 6), 6);
  EXPECT_EQ(inner_text, "buffered direct\n");
  EXPECT_EQ(outer.finish(), "outer\n");
}

TEST(DescriptorCaptureTest, CapturesAnyDescriptor) {
  DescriptorCapture out(STDOUT_FILENO);
  std::printf("to standard output\n");
  // The printed text may still be in stdout's buffer; finish() flushes it before reading.
  EXPECT_EQ(out.finish(), "to standard output\n");
}

}  // namespace
}  // namespace vesk_test
