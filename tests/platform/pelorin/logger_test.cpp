#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pelorin/host.h"
#include "pelorin/pelorin.h"
#include "vesk_test/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LoggerSinkTest, TheSinkSeesLevelFormatAndFormattedText) {
  vesk_test::LogCapture log;
  logger(1, "%s", "Failed to delete video scene subscriber: error_code = -5");
  logger(3, "%d apples and %s", 7, "pears\n");
  const auto records = log.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, 1);
  EXPECT_EQ(records[0].format, "%s");
  EXPECT_EQ(records[0].text, "Failed to delete video scene subscriber: error_code = -5");
  EXPECT_EQ(records[1].level, 3);
  EXPECT_EQ(records[1].format, "%d apples and %s");
  EXPECT_EQ(records[1].text, "7 apples and pears\n");
}

// Conversions inside an argument stay as they are, a long text is not cut,
// and an empty one is still a record. The first formatting has room for 511
// bytes and its terminator: a text of 511 bytes is the longest it keeps, one
// of 512 the shortest formatted again.
TEST(LoggerSinkTest, TextsArriveWholeAndAsTheyAre) {
  for (const std::string& text : {std::string("100%d %s %n"), std::string(100000, 'x'),
                                  std::string(), std::string(510, 'a'), std::string(511, 'b'),
                                  std::string(512, 'c'), std::string(513, 'd')}) {
    vesk_test::LogCapture log;
    logger(1, "%s", text.c_str());
    EXPECT_THAT(log.texts(), ElementsAre(text)) << text.substr(0, 20);
  }
}

TEST(LoggerSinkTest, ANullFormatIsDroppedQuietly) {
  vesk_test::LogCapture log;
  logger(1, nullptr);
  EXPECT_THAT(log.texts(), IsEmpty());
}

class LoggerStderrTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a JSON test cannot leave its format behind for the next
  // test.
  void TearDown() override { Pelorin::set_log_format(Pelorin::LogFormat::text); }
};

// A line feed is added only where the text lacks one: the first record gains it, the second keeps
// its own, and the empty text still gives a prefix and a line.
TEST_F(LoggerStderrTest, TextRecordsAreLinesEndingInOneLineFeed) {
  Pelorin::set_log_format(Pelorin::LogFormat::text);
  vesk_test::DescriptorCapture capture;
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

// The first base is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test.
class LoggerJsonTest : public LoggerStderrTest,
                       public ::testing::WithParamInterface<JsonCase> {};

TEST_P(LoggerJsonTest, KeepsEveryByteOfTheText) {
  Pelorin::set_log_format(Pelorin::LogFormat::json);
  vesk_test::DescriptorCapture capture;
  logger(1, "%s", GetParam().text.c_str());
  EXPECT_EQ(capture.finish(), "{\"level\":1,\"text\":\"" + GetParam().escaped + "\"}\n");
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, LoggerJsonTest,
    ::testing::Values(JsonCase{"Failed to get frac\n", "Failed to get frac\\n"},
                      JsonCase{"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
                      JsonCase{"tab\there\r", "tab\\there\\r"},
                      JsonCase{"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
                      // Each side of every edge between escaped and kept bytes.
                      JsonCase{"\x1f\x20\x7e\x7f\x80", "\\u001f ~\\u007f\x80"},
                      JsonCase{std::string(511, '"'), [] {
                                 std::string escaped;
                                 for (int i = 0; i < 511; ++i) escaped += "\\\"";
                                 return escaped;
                               }()},
                      JsonCase{"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
                      JsonCase{"50% %d", "50% %d"}, JsonCase{"", ""}));

// A sink that only watches, as pelorin-run's is: it passes each record on.
void pass_on(void*, int level, const char*, const char* text) {
  Pelorin::write_log_record(level, text);
}

// Every byte the format produces is kept, a NUL byte's and those after it
// among them, with a sink that passes records on as without one; the text
// format writes control bytes other than line feeds and tabs as \xHH.
TEST_F(LoggerStderrTest, ANulByteAndWhatFollowsItAreKeptInBothFormats) {
  const struct {
    Pelorin::LogFormat format;
    const char* record;
  } cases[] = {
      {Pelorin::LogFormat::json, "{\"level\":1,\"text\":\"nul\\u0000after\\u001b[2J\"}\n"},
      {Pelorin::LogFormat::text, "[pelorin] level 1: nul\\x00after\\x1b[2J\n"},
  };
  for (const auto& c : cases) {
    for (const bool through_sink : {false, true}) {
      Pelorin::set_log_format(c.format);
      if (through_sink) Pelorin::set_log_sink(&pass_on, nullptr);
      vesk_test::DescriptorCapture capture;
      logger(1, "nul%cafter%c[2J", 0, 0x1b);
      Pelorin::set_log_sink(nullptr, nullptr);
      EXPECT_EQ(capture.finish(), c.record) << through_sink;
    }
  }
  // A text of the sink's own is written as given, up to its end.
  Pelorin::set_log_format(Pelorin::LogFormat::text);
  vesk_test::DescriptorCapture capture;
  Pelorin::write_log_record(2, "own\ttext");
  EXPECT_EQ(capture.finish(), "[pelorin] level 2: own\ttext\n");
}

TEST_F(LoggerStderrTest, RecordsOfManyThreadsNeverInterleave) {
  Pelorin::set_log_format(Pelorin::LogFormat::text);
  constexpr int kThreads = 8;
  constexpr int kRecords = 500;
  // Longer than a small buffer, so a record written in pieces would show.
  const std::string filler(3000, '.');
  vesk_test::DescriptorCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; filler can be a reference since it
    // outlives the joins below.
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
  // 8 threads with 500 records each make 4000 distinct lines. A lost record leaves the set short,
  // even if another came twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kRecords));
}

}  // namespace
