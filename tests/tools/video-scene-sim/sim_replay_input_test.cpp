// A replay file is checked whole before anything is sent, then read again
// line by line at each pass: its memory follows its longest line, not its
// length. An input that cannot be read twice (a FIFO) is kept from the check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "vesk_test/eventually.h"

namespace vss_sim_test {
namespace {

constexpr int kChannel = 58;

std::string short_lines(std::size_t count) {
  std::string text;
  text.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) text += "{}\n";
  return text;
}

// ASan keeps freed memory aside for a while; without that, what the
// service holds is what it uses.
vesk_test::Environment without_quarantine() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string value = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  return {{"ASAN_OPTIONS", value + "quarantine_size_mb=0"}};
}

class ReplayInputTest : public ServiceTest {
 protected:
  // The peak resident memory of a run that sends `path` to nobody, in KiB.
  long peak_of_replay(const std::string& path) {
    auto sim = launch({"--channel", std::to_string(kChannel), "--wait-subscribers", "0",
                       "--replay", path},
                      without_quarantine());
    EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
    return sim->peak_resident_kib().value_or(0);
  }
};

TEST_F(ReplayInputTest, ALongReplayOfShortLinesIsHeldALineAtATime) {
  // 3 MB of lines, each a scene; kept as parsed steps they would take
  // more than 100 MiB.
  const long few = peak_of_replay(write_file("few.jsonl", short_lines(1000)));
  const long many = peak_of_replay(write_file("many.jsonl", short_lines(1000000)));
  ASSERT_GT(few, 0);
  EXPECT_LT(many - few, 16 * 1024) << "peak with 1,000 lines: " << few
                                   << " KiB, with 1,000,000 lines: " << many << " KiB";
}

// The check came before the socket; the file edited in place after it is
// found when its line is sent, and the run ends there.
TEST_F(ReplayInputTest, AReplayFileChangedAfterItsCheckEndsTheRunAtTheLine) {
  const std::string path = write_file("edited.jsonl", "{\"raw_hex\":\"01\"}\n{\"raw_hex\":\"02\"}\n");
  auto sim = start({"--channel", std::to_string(kChannel), "--replay", path});
  ASSERT_TRUE(sim);
  std::ofstream(path, std::ios::trunc) << "{\"raw_hex\":\"01\"}\n{\"sleep_ms\":-1}\n";
  CountingSubscriber subscriber(kChannel);
  ASSERT_EQ(subscriber.subscribe(), 0);
  EXPECT_EQ(sim->wait_exit(), 1);
  // The library's thread hands on the messages, then the disconnect.
  ASSERT_TRUE(vesk_test::eventually([&] { return subscriber.disconnects() > 0; }));
  EXPECT_EQ(subscriber.messages(), 1u);
  const std::string err = sim->text(vesk_test::Stream::err);
  EXPECT_EQ(err.rfind("video-scene-sim: " + path + ":2: malformed line: ", 0), 0u) << err;
  EXPECT_NE(err.find(" (while it was sent)\n"), std::string::npos) << err;
}

// A FIFO is read once: --loop sends its kept lines again.
TEST_F(ReplayInputTest, AFifoReplayIsKeptForTheNextPass) {
  const std::string path = dir_.file("scenes.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto sim = launch({"--channel", std::to_string(kChannel), "--replay", path, "--loop", "--count",
                     "5"});
  int writer = -1;
  ASSERT_TRUE(vesk_test::eventually([&] {
    writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0 || errno != ENXIO;
  }));
  ASSERT_GE(writer, 0) << std::strerror(errno);
  const std::string lines = "{\"raw_hex\":\"01\"}\n\n{\"raw_hex\":\"02\"}\n";
  const bool written = ::write(writer, lines.data(), lines.size()) ==
                       static_cast<ssize_t>(lines.size());
  ::close(writer);
  ASSERT_TRUE(written);
  ASSERT_TRUE(sim->wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving")))
      << sim->text(vesk_test::Stream::err);
  CountingSubscriber subscriber(kChannel);
  ASSERT_EQ(subscriber.subscribe(), 0);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
  ASSERT_TRUE(vesk_test::eventually([&] { return subscriber.disconnects() > 0; }));
  EXPECT_EQ(subscriber.messages(), 5u);
}

}  // namespace
}  // namespace vss_sim_test
