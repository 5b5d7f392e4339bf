/*
 * Tests that a log stream gathers what is inserted and hands it to the logger in a single call
 * when it is destroyed. Each test therefore sets up its LogCapture first, lets the stream end in
 * an inner scope and reads the records after that.
 */
#include "ilog.h"

#include <climits>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "vesk_test/log_capture.h"

namespace vesk {
namespace {

using vesk_test::LogCapture;

// The block logs at level 1 only; the stream must still pass on the level it
// was given, not a fixed one.
TEST(IlogTest, OneLoggerCallWithItsLevelFormatAndText) {
  for (const std::int32_t level : {1, 4}) {
    LogCapture log;
    { Pelorin::ilog(level) << "Failed to delete video scene subscriber: error_code = " << -5; }
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u) << level;
    EXPECT_EQ(records[0].level, level);
    EXPECT_EQ(records[0].format, "%s") << level;
    EXPECT_EQ(records[0].text, "Failed to delete video scene subscriber: error_code = -5")
        << level;
  }
}

TEST(IlogTest, TextsArriveExactlyAsInserted) {
  struct Case {
    const char* inserted;
    const char* logged;
  };
  // The last text contains conversion specifiers. They arrive unchanged because the text is passed
  // as the argument of a "%s" format and is not used as the format.
  const Case cases[] = {
      {"Failed to get timestamp", "Failed to get timestamp"},
      {"Failed to get frac\n", "Failed to get frac\n"},
      {"100%d %s %n", "100%d %s %n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    { Pelorin::ilog(1) << c.inserted; }
    EXPECT_EQ(log.texts(), std::vector<std::string>{c.logged}) << c.inserted;
  }
}

TEST(IlogTest, EmptyStreamStillLogsOnce) {
  LogCapture log;
  { Pelorin::ilog stream(1); }
  EXPECT_EQ(log.texts(), std::vector<std::string>{""});
}

TEST(IlogTest, IntegersAndCStringsInDefaultFormat) {
  LogCapture log;
  const char* c_string = "what";
  { Pelorin::ilog(1) << INT_MIN << " " << 0 << " " << c_string; }
  EXPECT_EQ(log.texts(), std::vector<std::string>{"-2147483648 0 what"});
}

TEST(IlogTest, LogsWhileAnExceptionPassesThrough) {
  LogCapture log;
  try {
    Pelorin::ilog stream(1);
    stream << "partial";
    // Unwinding destroys the stream before the handler is entered, so the text gathered so far has
    // been logged when it is compared below.
    throw std::runtime_error("on its way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(log.texts(), std::vector<std::string>{"partial"});
}

}  // namespace
}  // namespace vesk
