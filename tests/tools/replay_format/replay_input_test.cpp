#include "replay_format/replay_input.h"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"

namespace replay_format {
namespace {

// Lines of "{}" without end, counting the bytes it has given.
class EndlessScenes : public std::streambuf {
 public:
  std::size_t given() const { return given_; }

 protected:
  int_type underflow() override {
    for (std::size_t i = 0; i < sizeof chunk_; i += 3) {
      chunk_[i] = '{';
      chunk_[i + 1] = '}';
      chunk_[i + 2] = '\n';
    }
    setg(chunk_, chunk_, chunk_ + sizeof chunk_);
    given_ += sizeof chunk_;
    return '{';
  }

 private:
  char chunk_[3 * 1024] = {};
  std::size_t given_ = 0;
};

// The reader takes what one step needs and no more: a file without end
// still gives its steps one at a time.
TEST(ReplayReader, ReadsAStepAtATimeFromAFileWithoutEnd) {
  EndlessScenes scenes;
  std::istream in(&scenes);
  ReplayReader reader(in);
  for (std::size_t line = 1; line <= 100000; ++line) {
    const std::optional<ReplayEntry> entry = reader.next();
    ASSERT_TRUE(entry) << reader.error();
    ASSERT_EQ(entry->line_number, line);
    ASSERT_TRUE(std::holds_alternative<SceneStep>(entry->step));
  }
  EXPECT_EQ(reader.steps(), 100000u);
  EXPECT_LE(scenes.given(), 100000u * 3 + 3 * 1024);
}

TEST(ReplayReader, StopsAtTheFirstMalformedLineAndStaysThere) {
  std::istringstream in("{\"sleep_ms\":1}\n\n{\"sleep_ms\":-1}\n{\"sleep_ms\":2}\n");
  ReplayReader reader(in);
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.error_line(), 3u);
  EXPECT_FALSE(reader.error().empty());
  EXPECT_FALSE(reader.next()) << "the line after a malformed one is not read";
  EXPECT_EQ(reader.steps(), 1u);
}

std::vector<std::size_t> line_numbers(ReplayReader& reader) {
  std::vector<std::size_t> numbers;
  while (const std::optional<ReplayEntry> entry = reader.next()) numbers.push_back(entry->line_number);
  return numbers;
}

const char kTwoSteps[] = "{\"raw_hex\":\"01\"}\n\n{\"disconnect\":true}\n";

// Each pass reads the file again from its first line.
TEST(ReplayInput, ARegularFileIsReadAgainAtEachPass) {
  vesk_test::TempDir dir;
  const std::string path = dir.file("two.jsonl");
  std::ofstream(path) << kTwoSteps;
  ReplayInput input(path);
  const ReplayPass check = input.check();
  EXPECT_FALSE(check.failed()) << check.error << check.read_error;
  EXPECT_EQ(check.steps, 2u);
  EXPECT_FALSE(input.kept());
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(line_numbers(input.restart()), (std::vector<std::size_t>{1, 3})) << pass;
    EXPECT_FALSE(input.outcome().failed());
  }
}

// A line changed in place is found by the pass that reads it; lines added
// after the check are none of the file that was checked.
TEST(ReplayInput, APassReadsWhatTheCheckReadAndFindsALineChangedSince) {
  vesk_test::TempDir dir;
  const std::string path = dir.file("growing.jsonl");
  std::ofstream(path) << kTwoSteps;
  ReplayInput input(path);
  ASSERT_EQ(input.check().steps, 2u);
  std::ofstream(path, std::ios::app) << "{\"sleep_ms\":5}\n";
  EXPECT_EQ(line_numbers(input.restart()), (std::vector<std::size_t>{1, 3}));
  EXPECT_FALSE(input.outcome().failed());

  std::ofstream(path, std::ios::in | std::ios::out) << "{\"raw_hex\":\"0z\"}";
  EXPECT_EQ(line_numbers(input.restart()), std::vector<std::size_t>{});
  const ReplayPass changed = input.outcome();
  EXPECT_EQ(changed.error_line, 1u);
  EXPECT_EQ(changed.error, "raw_hex holds a character that is not a hex digit");
}

// A pipe, given by its name under /dev/fd: read once, its bytes kept up to
// the limit.
class PipeInput : public ::testing::Test {
 protected:
  // The name of a pipe that holds `bytes` and then ends.
  std::string pipe_holding(const std::string& bytes) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read_end_ = ends[0];
    EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    return "/dev/fd/" + std::to_string(read_end_);
  }
  void TearDown() override {
    if (read_end_ >= 0) ::close(read_end_);
  }

  int read_end_ = -1;
};

TEST_F(PipeInput, IsReadOnceAndKeptForTheNextPasses) {
  ReplayInput input(pipe_holding(kTwoSteps));
  EXPECT_TRUE(input.kept());
  EXPECT_EQ(input.check().steps, 2u);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(line_numbers(input.restart()), (std::vector<std::size_t>{1, 3})) << pass;
  }
}

TEST_F(PipeInput, BeyondTheLimitIsRefusedAsUnreadable) {
  const std::string text = kTwoSteps;
  {
    ReplayInput at_limit(pipe_holding(text), text.size());
    EXPECT_FALSE(at_limit.check().failed());
  }
  ::close(read_end_);
  ReplayInput beyond(pipe_holding(text), text.size() - 1);
  const ReplayPass check = beyond.check();
  EXPECT_EQ(check.read_error, "more than " + std::to_string(text.size() - 1) +
                                  " bytes from an input that is no regular file, which is kept "
                                  "in memory");
  EXPECT_EQ(kMaxKeptReplayBytes, 256u << 20);
}

TEST(ReplayInput, ADirectoryIsRefused) {
  vesk_test::TempDir dir;
  try {
    ReplayInput input(dir.path());
    ADD_FAILURE() << "a directory was taken";
  } catch (const ReplayInputError& e) {
    EXPECT_STREQ(e.what(), "Is a directory");
  }
}

}  // namespace
}  // namespace replay_format
