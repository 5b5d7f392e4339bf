// A lossless replay waits for every subscriber; one that takes nothing is
// named on standard error, and dropped only when --stall-timeout asks for it.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "vesk_test/eventually.h"
#include "video_scene_wire/frame_reader.h"
#include "video_scene_wire/socket_io.h"

namespace vss_sim_test {
namespace {

namespace wire = video_scene_wire;

constexpr int kChannel = 54;
constexpr int kLines = 8;

// Each message far larger than a socket's buffer, so that a subscriber that
// does not read holds the replay at its first line.
std::string large_messages() {
  const std::string line = "{\"raw_hex\":\"" + std::string(2 * 256 * 1024, 'a') + "\"}\n";
  std::string text;
  for (int i = 0; i < kLines; ++i) text += line;
  return text;
}

// Reads `fd` to its end; the number of whole frames.
int frames_until_end(int fd) {
  wire::FrameReader reader(wire::kMaxFramePayload);
  int frames = 0;
  const auto deadline = wire::Clock::now() + std::chrono::seconds(60);
  std::vector<std::uint8_t> chunk(65536);
  for (;;) {
    wire::FrameReader::View view;
    while (reader.next(view) == wire::FrameReader::Result::kFrame) ++frames;
    if (wire::poll_until(fd, POLLIN, deadline) <= 0) return -1;
    const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n == 0) return frames;
    if (n < 0) return -1;
    reader.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

std::string my_process() { return "subscriber process " + std::to_string(::getpid()); }

TEST_F(ServiceTest, AStalledSubscriberIsNamedAndWaitedFor) {
  auto sim = start({"--channel", std::to_string(kChannel), "--replay",
                    write_file("large.jsonl", large_messages())});
  ASSERT_TRUE(sim);
  auto stalled = connect_to(socket_path(kChannel));
  ASSERT_EQ(exchange_hello(stalled.get(), kChannel, 3), 0);
  ASSERT_TRUE(sim->wait_for_line(
      vesk_test::Stream::err,
      vesk_test::contains("the replay waits for " + my_process() + ", which has taken nothing for 5 s")))
      << sim->text(vesk_test::Stream::err);
  // It loses nothing: once it reads, it has every message and the replay ends.
  EXPECT_EQ(frames_until_end(stalled.get()), kLines);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
}

TEST_F(ServiceTest, StallTimeoutDropsTheStalledSubscriberAndTheOthersGetEverything) {
  auto sim = start({"--channel", std::to_string(kChannel), "--wait-subscribers", "2",
                    "--stall-timeout", "2", "--replay", write_file("large.jsonl", large_messages())});
  ASSERT_TRUE(sim);
  auto stalled = connect_to(socket_path(kChannel));
  ASSERT_EQ(exchange_hello(stalled.get(), kChannel, 3), 0);
  CountingSubscriber reading(kChannel);
  ASSERT_EQ(reading.subscribe(), 0);
  ASSERT_TRUE(sim->wait_for_line(
      vesk_test::Stream::err,
      vesk_test::contains("dropping " + my_process() + ", which took nothing for 2 s (--stall-timeout 2)")))
      << sim->text(vesk_test::Stream::err);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
  EXPECT_TRUE(vesk_test::eventually([&] { return reading.disconnects() == 1; }));
  EXPECT_EQ(reading.messages(), static_cast<std::uint64_t>(kLines));
  // The dropped one sees its connection end, having had the message under
  // way at most in part.
  EXPECT_LT(frames_until_end(stalled.get()), 1);
}

}  // namespace
}  // namespace vss_sim_test
