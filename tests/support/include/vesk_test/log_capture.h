// What a test's own process logs.
//
// LogCapture takes every `logger` record of the framework while it lives:
//   vesk_test::LogCapture log;
//   ...
//   EXPECT_THAT(log.texts(), ElementsAre("Failed to get frac"));
//
// DescriptorCapture sends a descriptor (standard error by default) to a file
// while it lives, for what is written there directly: the framework's own
// records when no sink is set, a library's notes.
//   vesk_test::DescriptorCapture err;
//   ...
//   EXPECT_EQ(err.finish(), "[pelorin] level 1: Failed to get frac\n");
#ifndef VESK_TEST_SUPPORT_LOG_CAPTURE_H
#define VESK_TEST_SUPPORT_LOG_CAPTURE_H

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "vesk_test/temp_dir.h"

namespace vesk_test {

struct LogRecord {
  int level = 0;
  std::string format;  // as given to `logger`
  std::string text;    // formatted
};

// Only one lives at a time: the framework has one sink.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();  // the framework writes to standard error again
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  std::vector<std::string> texts() const;
  void clear();

 private:
  static void sink(void* context, int level, const char* format, const char* text);
  // Guards `captured_` between the logging threads and the test.
  mutable std::mutex mutex_;
  std::vector<LogRecord> captured_;
};

class DescriptorCapture {
 public:
  // Throws std::system_error when the file or the copy cannot be made.
  explicit DescriptorCapture(int fd = STDERR_FILENO);
  ~DescriptorCapture();  // the descriptor is put back
  DescriptorCapture(const DescriptorCapture&) = delete;
  DescriptorCapture& operator=(const DescriptorCapture&) = delete;

  // Puts the descriptor back and returns what was written to it; later calls
  // return the same text.
  std::string finish();

 private:
  void restore();
  TempDir dir_;
  int fd_;
  int saved_ = -1;
};

}  // namespace vesk_test

#endif  // VESK_TEST_SUPPORT_LOG_CAPTURE_H
