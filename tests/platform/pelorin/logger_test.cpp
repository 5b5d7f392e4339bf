#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"

namespace {

struct Record {
  int level;
  std::string format;
  std::string text;
};

struct RecordingSink {
  // Guards `records` against the logging threads of a test.
  std::mutex mutex;
  std::vector<Record> records;

  static void receive(void* context, int level, const char* format, const char* text) {
    auto* self = static_cast<RecordingSink*>(context);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->records.push_back(Record{level, format, text});
  }
};

class LoggerSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { Pelorin::set_log_sink(&RecordingSink::receive, &sink_); }
  void TearDown() override { Pelorin::set_log_sink(nullptr, nullptr); }
  RecordingSink sink_;
};

TEST_F(LoggerSinkTest, TheSinkSeesLevelFormatAndFormattedText) {
  logger(1, "%s", "Failed to delete video scene subscriber: error_code = -5");
  logger(3, "%d apples and %s", 7, "pears\n");
  ASSERT_EQ(sink_.records.size(), 2u);
  EXPECT_EQ(sink_.records[0].level, 1);
  EXPECT_EQ(sink_.records[0].format, "%s");
  EXPECT_EQ(sink_.records[0].text, "Failed to delete video scene subscriber: error_code = -5");
  EXPECT_EQ(sink_.records[1].level, 3);
  EXPECT_EQ(sink_.records[1].text, "7 apples and pears\n");
}

TEST_F(LoggerSinkTest, ConversionsInsideAnArgumentArriveAsTheyAre) {
  logger(1, "%s", "100%d %s %n");
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].text, "100%d %s %n");
}

TEST_F(LoggerSinkTest, LongMessagesAreNotCut) {
  const std::string long_text(100000, 'x');
  logger(1, "%s", long_text.c_str());
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].text, long_text);
}

TEST_F(LoggerSinkTest, EmptyTextIsStillARecord) {
  logger(1, "%s", "");
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].text, "");
}

TEST_F(LoggerSinkTest, ANullFormatIsDroppedQuietly) {
  logger(1, nullptr);
  EXPECT_TRUE(sink_.records.empty());
}

// Standard error sent to a file of the test's own while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr ? base : "/tmp") + "/pelorin-logger-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) std::abort();
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() {
    restore();
    ::unlink(path_.c_str());
  }
  std::string finish() {
    restore();
    std::ifstream file(path_, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

class LoggerStderrTest : public ::testing::Test {
 protected:
  void TearDown() override { Pelorin::set_log_format(Pelorin::LogFormat::text); }
};

TEST_F(LoggerStderrTest, TextRecordsAreLinesEndingInOneLineFeed) {
  Pelorin::set_log_format(Pelorin::LogFormat::text);
  StderrCapture capture;
  logger(1, "%s", "Failed to get timestamp");
  logger(1, "%s", "Failed to get frac\n");
  logger(2, "%s", "");
  EXPECT_EQ(capture.finish(),
            "[pelorin] level 1: Failed to get timestamp\n"
            "[pelorin] level 1: Failed to get frac\n"
            "[pelorin] level 2: \n");
}

struct JsonCase {
  std::string text;
  std::string escaped;
};

class LoggerJsonTest : public LoggerStderrTest,
                       public ::testing::WithParamInterface<JsonCase> {};

TEST_P(LoggerJsonTest, KeepsEveryByteOfTheText) {
  Pelorin::set_log_format(Pelorin::LogFormat::json);
  StderrCapture capture;
  logger(1, "%s", GetParam().text.c_str());
  EXPECT_EQ(capture.finish(), "{\"level\":1,\"text\":\"" + GetParam().escaped + "\"}\n");
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, LoggerJsonTest,
    ::testing::Values(JsonCase{"Failed to get frac\n", "Failed to get frac\\n"},
                      JsonCase{"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
                      JsonCase{"tab\there\r", "tab\\there\\r"},
                      JsonCase{"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
                      JsonCase{"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
                      JsonCase{"50% %d", "50% %d"}, JsonCase{"", ""}));

TEST_F(LoggerStderrTest, RecordsOfManyThreadsNeverInterleave) {
  Pelorin::set_log_format(Pelorin::LogFormat::text);
  constexpr int kThreads = 8;
  constexpr int kRecords = 500;
  // Longer than a small buffer, so a record written in pieces would show.
  const std::string filler(3000, '.');
  StderrCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &filler] {
      for (int i = 0; i < kRecords; ++i) logger(1, "thread %d record %d %s", t, i, filler.c_str());
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(capture.finish());
  std::set<std::string> seen;
  std::string line;
  while (std::getline(lines, line)) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[pelorin] level 1: thread %d record %d", &t, &i), 2)
        << line.substr(0, 80);
    const std::string expected = "[pelorin] level 1: thread " + std::to_string(t) +
                                 " record " + std::to_string(i) + " " + filler;
    ASSERT_EQ(line, expected);
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kRecords));
}

}  // namespace
