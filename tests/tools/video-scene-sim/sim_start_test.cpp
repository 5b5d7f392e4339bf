// What the service refuses before it serves, where it serves, and which
// hellos it answers.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "vesk_test/eventually.h"
#include "video_scene_wire/channel_socket.h"

namespace vss_sim_test {
namespace {

// Runs the service as a child process and judges it from outside. The refusal tests hand it a
// replay path it cannot use, wait for exit status 2, then compare the whole of standard error and
// look for a leftover socket. The runtime directory test changes this process's own environment,
// because its subscriber runs here and not in the child. The hello tests connect to a served
// channel by hand and compare the status that comes back.
struct BadReplay {
  const char* name;
  const char* path;  // inside the test's directory
  // The system's error text, compared exactly, so it must match the C library's wording.
  const char* reason;
};

class BadReplayFileTest : public ServiceTest, public ::testing::WithParamInterface<BadReplay> {};

TEST_P(BadReplayFileTest, ExitsWithStatus2AndTheReasonBeforeServing) {
  // Every case makes all three entries, though its own path uses at most one of them.
  ASSERT_EQ(::mkdir(dir_.file("a-directory").c_str(), 0700), 0);
  write_file("a-file", "{\"sleep_ms\":1}\n");
  write_file("unreadable", "{\"sleep_ms\":1}\n");
  ASSERT_EQ(::chmod(dir_.file("unreadable").c_str(), 0), 0);
  if (std::string(GetParam().name) == "Unreadable" && ::geteuid() == 0) {
    GTEST_SKIP() << "root reads a file of mode 0";
  }
  const std::string path = dir_.file(GetParam().path);
  auto sim = launch({"--channel", "55", "--replay", path});
  EXPECT_EQ(sim->wait_exit(), 2);
  EXPECT_EQ(sim->text(vesk_test::Stream::out), "");
  EXPECT_EQ(sim->text(vesk_test::Stream::err),
            "video-scene-sim: cannot read replay file " + path + ": " + GetParam().reason + "\n");
  // Looked at only after the exit; lstat would also find a dangling link under that name.
  struct stat st {};
  EXPECT_NE(::lstat(socket_path(55).c_str(), &st), 0) << "a socket was made";
}

// Below a regular file the lookup fails with "Not a directory", not with the "No such file" of a
// missing name.
INSTANTIATE_TEST_SUITE_P(
    Files, BadReplayFileTest,
    ::testing::Values(BadReplay{"Directory", "a-directory", "Is a directory"},
                      BadReplay{"Missing", "missing.jsonl", "No such file or directory"},
                      BadReplay{"BelowAFile", "a-file/x.jsonl", "Not a directory"},
                      BadReplay{"Unreadable", "unreadable", "Permission denied"}),
    [](const ::testing::TestParamInfo<BadReplay>& info) { return std::string(info.param.name); });

// Lines the JSON library alone would read wrongly (up to a NUL byte only)
// or without end: each is refused with its line before anything is served.
TEST_F(ServiceTest, AMalformedReplayLineIsRefusedWithItsPlace) {
  // Keys k0 to k19999 are distinct and only the last entry repeats one, so the duplicate shows up
  // after 20,000 different keys.
  std::string many_keys = "{";
  for (int i = 0; i < 20000; ++i) many_keys += "\"k" + std::to_string(i) + "\":0,";
  many_keys += "\"k19999\":1}";
  write_file("nul.jsonl", std::string("{\"sleep_ms\":1}\n{\"sleep_ms\":1}\0{\"x\":1}\n", 38));
  write_file("keys.jsonl", "{\"sleep_ms\":1}\n" + many_keys + "\n");
  const struct {
    std::string path;
    std::string message;  // after "video-scene-sim: PATH:"
  } cases[] = {
      {"/dev/zero", "1: malformed line: a NUL byte at column 1"},
      {dir_.file("nul.jsonl"), "2: malformed line: a NUL byte at column 15"},
      {dir_.file("keys.jsonl"), "2: malformed line: not JSON: duplicate key \"k19999\""},
  };
  for (const auto& c : cases) {
    auto sim = launch({"--channel", "55", "--replay", c.path});
    EXPECT_EQ(sim->wait_exit(), 2) << c.path;
    EXPECT_EQ(sim->text(vesk_test::Stream::out), "");
    EXPECT_EQ(sim->text(vesk_test::Stream::err), "video-scene-sim: " + c.path + ":" + c.message + "\n");
    struct stat st {};
    EXPECT_NE(::lstat(socket_path(55).c_str(), &st), 0) << "a socket was made";
  }
}

// A path holding a line feed or an escape: the error is still one line.
TEST_F(ServiceTest, AnErrorIsOneLineWhateverThePathHolds) {
  // The hex escape ends at the bracket, which is no hex digit.
  const std::string path = dir_.file("two\nlines\x1b[2J.jsonl");
  auto sim = launch({"--channel", "55", "--replay", path});
  EXPECT_EQ(sim->wait_exit(), 2);
  EXPECT_EQ(sim->text(vesk_test::Stream::err),
            "video-scene-sim: cannot read replay file " + dir_.path() +
                "/two\\nlines\\x1b[2J.jsonl: No such file or directory\n");
}

// An empty VIDEO_SCENE_RUNTIME_DIR counts as unset, on both sides: the
// service and a subscriber both go on to $XDG_RUNTIME_DIR.
TEST_F(ServiceTest, AnEmptyRuntimeDirVariableCountsAsUnset) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // Copied, since the setenv below may invalidate the pointer getenv returned.
  const std::optional<std::string> saved_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
  ::setenv("VIDEO_SCENE_RUNTIME_DIR", "", 1);
  ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  const std::string expected = video_scene_wire::channel_socket_path(dir_.file("video-scene"), 56);
  auto sim = launch({"--channel", "56", "--count", "1"}, {{"VIDEO_SCENE_RUNTIME_DIR", ""}});
  const auto line = sim->wait_for_line(vesk_test::Stream::out, vesk_test::contains("serving"));
  CountingSubscriber subscriber(56);
  // No assertion until the variable is restored: a failed ASSERT returns at once and would leave
  // later tests with this directory. A service that never came up is carried as -1 instead.
  const int status = line ? subscriber.subscribe() : -1;
  if (saved_xdg) {
    ::setenv("XDG_RUNTIME_DIR", saved_xdg->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_TRUE(line) << sim->text(vesk_test::Stream::err);
  EXPECT_EQ(sim->lines(vesk_test::Stream::out)[*line], "serving channel 56 at " + expected);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(vesk_test::eventually([&] { return subscriber.messages() == 1; }));
  EXPECT_EQ(sim->wait_exit(), 0) << sim->text(vesk_test::Stream::err);
}

// The flags, version and channel sent, and the status expected back.
struct HelloCase {
  std::uint32_t flags;
  std::uint16_t version;
  std::uint16_t channel;
  int status;
};

class HelloTest : public ServiceTest, public ::testing::WithParamInterface<HelloCase> {};

TEST_P(HelloTest, IsAnsweredWithItsStatus) {
  auto sim = start({"--channel", "57", "--wait-subscribers", "0"});
  ASSERT_TRUE(sim);
  auto fd = connect_to(socket_path(57));
  ASSERT_TRUE(fd.valid());
  // The socket is always that of channel 57; only the channel named inside the hello varies. The
  // arguments are not in the order of the struct's fields.
  EXPECT_EQ(exchange_hello(fd.get(), GetParam().channel, GetParam().flags, GetParam().version),
            GetParam().status);
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(), 0);
}

// Where two things are wrong, the status shows which check won: flags 0x20 with version 2 give 2,
// not 3, and flags 0x20 with channel 58 give 3, not 1.
INSTANTIATE_TEST_SUITE_P(
    Hellos, HelloTest,
    ::testing::Values(HelloCase{0x0, 1, 57, 0}, HelloCase{0x1, 1, 57, 0}, HelloCase{0x3, 1, 57, 0},
                      // Reserved bits: a malformed hello.
                      HelloCase{0x4, 1, 57, 3}, HelloCase{0x20, 1, 57, 3},
                      HelloCase{0x23, 1, 57, 3}, HelloCase{0x80000000u, 1, 57, 3},
                      // The version is looked at first, the channel last.
                      HelloCase{0x20, 2, 57, 2}, HelloCase{0x20, 1, 58, 3},
                      HelloCase{0x3, 1, 58, 1}),
    [](const ::testing::TestParamInfo<HelloCase>& info) {
      // All three fields are needed for unique test names, as 0x20 occurs three times. Flags are
      // written in decimal: 0x20 with version 2 is Flags32Version2Channel57.
      return "Flags" + std::to_string(info.param.flags) + "Version" +
             std::to_string(info.param.version) + "Channel" + std::to_string(info.param.channel);
    });

}  // namespace
}  // namespace vss_sim_test
