// video-scene-sim as a program, with the subscriber library as its client.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scene.h"
#include "scene/scene_writer.h"
#include "support/callback_recorder.h"
#include "support/subscriber_handle.h"
#include "support/test_provider.h"
#include "vesk_test/child_process.h"
#include "vesk_test/needs_root.h"
#include "vesk_test/temp_dir.h"
#include "video_scene_subscriber.h"
#include "video_scene_wire/channel_socket.h"

namespace {

using vesk_test::ChildProcess;
using vesk_test::Stream;
using vss_test::CallbackRecorder;
namespace wire = video_scene_wire;

constexpr int kChannel = 7;

using vss_test::Handle;

// The built program, serving from `runtime_dir`.
class SimProcess : public ChildProcess {
 public:
  SimProcess(const std::vector<std::string>& args, const std::string& runtime_dir)
      : ChildProcess(vesk_test::program_command(VIDEO_SCENE_SIM_PATH, args),
                     {{"VIDEO_SCENE_RUNTIME_DIR", runtime_dir}}) {}

  // Its first line on standard output; nothing when it ended without one.
  std::optional<std::string> first_line() {
    // The predicate takes any line, so the wait ends with the first one, whatever it says.
    const auto index = wait_for_line(Stream::out, [](const std::string&) { return true; });
    if (!index) return std::nullopt;
    return lines(Stream::out)[*index];
  }
  std::string standard_error() const { return text(Stream::err); }
};

bool exists(const std::string& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a socket file that nobody listens on still counts as
  // existing. Any error counts as absent.
  return ::lstat(path.c_str(), &st) == 0;
}

// The common course of the tests: write a replay file if one is needed, start the program,
// subscribe from this process, wait for the disconnect that marks the end of the stream, then
// compare what was recorded and check the exit status.
class SimTest : public ::testing::Test {
 protected:
  // The subscriber library runs in this process and has to look in the directory that the child is
  // given.
  void SetUp() override { vss_test::use_runtime_dir(dir_.path()); }

  std::string socket_path() const { return wire::channel_socket_path(dir_.path(), kChannel); }

  std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  // Returns only after the program has printed its first line, so a subscription made right
  // afterwards finds the socket in place. A wrong or absent line is recorded as a failure, but the
  // process is still returned.
  std::unique_ptr<SimProcess> start(const std::vector<std::string>& args) {
    auto sim = std::make_unique<SimProcess>(args, dir_.path());
    const auto line = sim->first_line();
    EXPECT_EQ(line, "serving channel " + std::to_string(kChannel) + " at " + socket_path());
    return sim;
  }

  // Properties and callbacks are set before subscribing, so that the first message already has
  // them. The recorder's address is the callbacks' user data, so it must outlive the handle: tests
  // declare the recorder first, and locals are destroyed in reverse order.
  Handle subscribe(CallbackRecorder& recorder) {
    Handle s(video_scene_subscriber_create(kChannel, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, &recorder));
    EXPECT_EQ(video_scene_subscriber_set_velocity_enabled(s.get()), 0);
    EXPECT_EQ(video_scene_subscriber_set_bounding_box_enabled(s.get()), 0);
    EXPECT_EQ(CallbackRecorder::register_on(s.get()), 0);
    EXPECT_EQ(video_scene_subscriber_subscribe(s.get()), 0);
    return s;
  }

  vesk_test::TempDir dir_;
};

// The scene that the replay lines below spell out in JSON. The values here and there must be
// changed together, since the tests compare encoded bytes.
scene_writer::Scene scene(std::uint64_t timestamp) {
  scene_writer::Scene s;
  s.timestamp = timestamp;
  s.frac_bits = 15;
  scene_writer::Object o;
  o.velocity = std::array<std::int32_t, 2>{100, -100};
  o.box = std::array<std::int16_t, 4>{-32768, 0, 1000, 2000};
  s.objects.push_back(o);
  return s;
}

TEST_F(SimTest, ReplayArrivesInOrderRawBytesUnchangedThenTheServiceEnds) {
  // The file mixes scenes, raw bytes with hex digits in both cases, and a blank line that yields
  // no message. The last timestamp is the largest 64-bit value, 2^64 - 1, which a parser going
  // through a double would round.
  const std::string file = write_file(
      "replay.jsonl",
      "{\"timestamp\":1,\"frac\":15,\"objects\":[{\"velocity\":[100,-100],\"box\":[-32768,0,1000,2000]}]}\n"
      "{\"raw_hex\":\"DEADbeef00\"}\n"
      "\n"
      "{\"timestamp\":18446744073709551615,\"frac\":15,\"objects\":[{\"velocity\":[100,-100],\"box\":[-32768,0,1000,2000]}]}\n");
  auto sim = start({"--channel", std::to_string(kChannel), "--replay", file});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  // The disconnect comes after the last message, so the recorded list is complete from here on.
  ASSERT_TRUE(recorder.wait_for_disconnects(1));
  const std::vector<std::vector<std::uint8_t>> expected = {
      scene_writer::encode(scene(1)), {0xde, 0xad, 0xbe, 0xef, 0x00},
      scene_writer::encode(scene(18446744073709551615ULL))};
  EXPECT_EQ(recorder.messages(), expected);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->standard_error();
  EXPECT_FALSE(exists(socket_path()));
  // Looked at again after the process has ended: its exit must not report a second disconnect.
  EXPECT_EQ(recorder.disconnects(), 1);
}

TEST_F(SimTest, DisconnectLineEndsEverySubscriptionAndNewOnesAreServedFromTheNextLine) {
  // The pause after the disconnect line leaves three seconds in which the third subscriber can
  // join before the second scene is sent.
  const std::string file = write_file("replay.jsonl",
                                      "{\"timestamp\":1,\"objects\":[]}\n"
                                      "{\"disconnect\":true}\n"
                                      "{\"sleep_ms\":3000}\n"
                                      "{\"timestamp\":2,\"objects\":[]}\n");
  // Waiting for two subscribers keeps the first line back until both are there; otherwise the
  // first could take it alone and the second would miss it.
  auto sim = start({"--channel", std::to_string(kChannel), "--replay", file,
                    "--wait-subscribers", "2"});
  CallbackRecorder first;
  CallbackRecorder second;
  Handle a = subscribe(first);
  Handle b = subscribe(second);
  ASSERT_TRUE(first.wait_for_disconnects(1));
  ASSERT_TRUE(second.wait_for_disconnects(1));
  // Only the timestamp is set, to match a replay line without "frac" and with no objects: the
  // defaults on both sides have to encode to the same bytes.
  scene_writer::Scene one;
  one.timestamp = 1;
  EXPECT_EQ(first.messages(), std::vector<std::vector<std::uint8_t>>{scene_writer::encode(one)});
  EXPECT_EQ(second.message_count(), 1u);

  CallbackRecorder again;
  Handle c = subscribe(again);
  ASSERT_TRUE(again.wait_for_disconnects(1));  // the end of the file
  scene_writer::Scene two;
  two.timestamp = 2;
  // Only the second scene: a subscriber that joins during the pause gets nothing from the lines
  // before it.
  EXPECT_EQ(again.messages(), std::vector<std::vector<std::uint8_t>>{scene_writer::encode(two)});
  EXPECT_EQ(sim->wait_exit(), 0) << sim->standard_error();
  EXPECT_EQ(first.disconnects(), 1);
}

TEST_F(SimTest, LoopStartsAgainFromTheFirstLineUntilTheCount) {
  const std::string file = write_file("loop.jsonl", "{\"raw_hex\":\"01\"}\n{\"raw_hex\":\"02\"}\n");
  // Five messages from a file of two lines end in the middle of the third pass, which shows that
  // the count is of messages and not of passes.
  auto sim = start({"--channel", std::to_string(kChannel), "--replay", file, "--loop", "--count", "5"});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  ASSERT_TRUE(recorder.wait_for_disconnects(1));
  const std::vector<std::vector<std::uint8_t>> expected = {{1}, {2}, {1}, {2}, {1}};
  EXPECT_EQ(recorder.messages(), expected);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->standard_error();
}

TEST_F(SimTest, GeneratedScenesCarryTheAskedObjects) {
  auto sim = start({"--channel", std::to_string(kChannel), "--objects", "3", "--rate", "50",
                    "--count", "5", "--frac", "12"});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  ASSERT_TRUE(recorder.wait_for_disconnects(1));
  const auto messages = recorder.messages();
  ASSERT_EQ(messages.size(), 5u);
  std::uint64_t previous = 0;
  for (const auto& m : messages) {
    // The area only points at the recorded bytes; the scene made from it is a copy and is deleted
    // at the end of each round.
    scene_area_t area{m.data(), m.size()};
    scene_t* copy = scene_copy_from_area(&area);
    ASSERT_NE(copy, nullptr);
    const void* value = nullptr;
    // The getter returns the size of the value in bytes, 4 here and 8 for the timestamp, and a
    // negative number when there is none.
    ASSERT_EQ(scene_get_prop(copy, SCENE_PROP_FRAC_BITS, &value), 4);
    std::int32_t frac = 0;
    // Copied out bytewise, so nothing is assumed about the alignment of the value inside the
    // scene.
    std::memcpy(&frac, value, 4);
    EXPECT_EQ(frac, 12);
    ASSERT_EQ(scene_get_prop(copy, SCENE_PROP_TIMESTAMP, &value), 8);
    std::uint64_t timestamp = 0;
    std::memcpy(&timestamp, value, 8);
    // Strictly rising, and since previous starts at 0 the first timestamp must be above zero as
    // well.
    EXPECT_GT(timestamp, previous);
    previous = timestamp;
    int objects = 0;
    // A null object starts the walk, and each object found is handed back to get the next one.
    for (const scene_object_t* o = scene_next_object(copy, nullptr); o != nullptr;
         o = scene_next_object(copy, o)) {
      ++objects;
      EXPECT_EQ(scene_get_obj_prop(o, SCENE_OBJ_PROP_VELOCITY, &value), 8);
      EXPECT_EQ(scene_get_obj_prop(o, SCENE_OBJ_PROP_BOUNDING_BOX, &value), 8);
    }
    EXPECT_EQ(objects, 3);
    scene_delete(copy);
  }
  EXPECT_EQ(sim->wait_exit(), 0) << sim->standard_error();
}

TEST_F(SimTest, PropertiesNotAskedForAreLeftOut) {
  auto sim = start({"--channel", std::to_string(kChannel), "--objects", "2", "--count", "1"});
  CallbackRecorder recorder;
  // Made by hand because the fixture's subscribe asks for both properties, and here velocity must
  // stay unasked for.
  Handle s(video_scene_subscriber_create(kChannel, VIDEO_SCENE_SUBSCRIBER_FORMAT_SCENE, &recorder));
  ASSERT_EQ(video_scene_subscriber_set_bounding_box_enabled(s.get()), 0);
  ASSERT_EQ(CallbackRecorder::register_on(s.get()), 0);
  ASSERT_EQ(video_scene_subscriber_subscribe(s.get()), 0);
  ASSERT_TRUE(recorder.wait_for_disconnects(1));
  const auto messages = recorder.messages();
  ASSERT_EQ(messages.size(), 1u);
  scene_area_t area{messages[0].data(), messages[0].size()};
  scene_t* copy = scene_copy_from_area(&area);
  ASSERT_NE(copy, nullptr);
  const scene_object_t* o = scene_next_object(copy, nullptr);
  ASSERT_NE(o, nullptr);
  const void* value = nullptr;
  // A property that was left out shows as a negative result, while the bounding box still has its
  // 8 bytes.
  EXPECT_LT(scene_get_obj_prop(o, SCENE_OBJ_PROP_VELOCITY, &value), 0);
  EXPECT_EQ(scene_get_obj_prop(o, SCENE_OBJ_PROP_BOUNDING_BOX, &value), 8);
  scene_delete(copy);
  EXPECT_EQ(sim->wait_exit(), 0);
}

// Blocks a callback until the test lets it go.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakeups and a gate that is already open. The gate never closes
    // again, so after open() later callbacks pass straight through.
    opened_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;  // guards open_
  std::condition_variable opened_;
  bool open_ = false;
};

TEST_F(SimTest, ASubscriberThatDoesNotKeepUpLosesMessagesWithoutSlowingTheOthers) {
  // With two 8-byte properties on each of 1000 objects a scene takes at least 16000 bytes, so 200
  // of them come to more than 3 MB. That backlog is meant to be more than can be held for a
  // subscriber that is blocked.
  auto sim = start({"--channel", std::to_string(kChannel), "--objects", "1000", "--rate", "100",
                    "--count", "200", "--wait-subscribers", "2"});
  // Declared before the recorders and handles, so it outlives the callback that waits on it.
  Gate gate;
  CallbackRecorder slow;
  slow.after_message = [&] { gate.wait(); };
  CallbackRecorder fast;
  Handle a = subscribe(slow);
  Handle b = subscribe(fast);
  // Kept in a variable and asserted only after the gate is open. Leaving the test here would
  // destroy the slow handle while its callback is still blocked.
  const bool fast_done = fast.wait_for_disconnects(1, std::chrono::seconds(60));
  gate.open();
  ASSERT_TRUE(fast_done);
  EXPECT_EQ(fast.message_count(), 200u);
  ASSERT_TRUE(slow.wait_for_disconnects(1));
  EXPECT_LT(slow.message_count(), 200u);
  // The message whose callback was held at the gate has been recorded, so there is at least one.
  EXPECT_GE(slow.message_count(), 1u);
  EXPECT_EQ(sim->wait_exit(), 0);
}

TEST_F(SimTest, MaxRateSendsAsFastAsTheSubscriberTakesAndLosesNone) {
  // At one message a second this count would take most of an hour.
  auto sim = start({"--channel", std::to_string(kChannel), "--objects", "2", "--rate", "1",
                    "--max-rate", "--count", "3000"});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  // The limit is far below the 3000 seconds that a rate of one a second would need, so passing
  // shows that --max-rate overrides --rate.
  ASSERT_TRUE(recorder.wait_for_disconnects(1, std::chrono::seconds(120)));
  EXPECT_EQ(recorder.message_count(), 3000u);
  EXPECT_EQ(sim->wait_exit(), 0) << sim->standard_error();
}

TEST_F(SimTest, DropEveryMsClosesSubscribersAtRandomBetweenWholeFrames) {
  // Without --count the stream has no end of its own, so the disconnects awaited below come from
  // the drops.
  auto sim = start({"--channel", std::to_string(kChannel), "--objects", "64", "--max-rate",
                    "--drop-every-ms", "20", "--wait-subscribers", "2"});
  CallbackRecorder first;
  CallbackRecorder second;
  Handle a = subscribe(first);
  Handle b = subscribe(second);
  ASSERT_TRUE(first.wait_for_disconnects(1));
  ASSERT_TRUE(second.wait_for_disconnects(1));
  // Whole 64-object scenes only: each message has the size of the first.
  for (CallbackRecorder* recorder : {&first, &second}) {
    const auto messages = recorder->messages();
    // A subscriber dropped before its first scene has no messages; the loop then does nothing and
    // front() is not reached.
    for (const auto& message : messages) {
      ASSERT_EQ(message.size(), messages.front().size());
    }
  }
  // The service goes on serving after its drops. On a slow machine a new
  // subscriber may itself be dropped before its first scene, so it may take a
  // few tries; each ends with the next drop.
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    CallbackRecorder again;
    Handle c = subscribe(again);
    // Waiting for the drop makes the count final before it is read.
    ASSERT_TRUE(again.wait_for_disconnects(1));
    served = again.message_count() > 0;
  }
  EXPECT_TRUE(served);
}

TEST_F(SimTest, ASecondServiceOnTheChannelExitsWithStatus2) {
  auto first = start({"--channel", std::to_string(kChannel)});
  // Built directly, since start() expects the line that this one must not print. The first service
  // has already printed its own, so the channel is taken by now.
  SimProcess second({"--channel", std::to_string(kChannel)}, dir_.path());
  EXPECT_EQ(second.wait_exit(), 2);
  EXPECT_NE(second.standard_error().find("already served"), std::string::npos)
      << second.standard_error();
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  // The refused second service must leave the first one's socket in place and working.
  EXPECT_TRUE(recorder.wait_for_messages(1));
}

TEST_F(SimTest, SocketOfAKilledServiceIsTakenOver) {
  {
    auto killed = start({"--channel", std::to_string(kChannel)});
    killed->signal(SIGKILL);
    // A negative status stands for the signal that ended the process. SIGKILL cannot be caught, so
    // the program has no chance to remove its socket.
    EXPECT_EQ(killed->wait_exit(), -SIGKILL);
  }
  ASSERT_TRUE(exists(socket_path()));
  // start() also checks the printed path, so the new service has to come up at the very place
  // where the old socket file lies.
  auto sim = start({"--channel", std::to_string(kChannel), "--count", "2"});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  EXPECT_TRUE(recorder.wait_for_disconnects(1));
  EXPECT_EQ(recorder.message_count(), 2u);
  EXPECT_EQ(sim->wait_exit(), 0);
}

TEST_F(SimTest, SocketLeftWithoutListenerIsTakenOver) {
  { vss_test::TestProvider gone(dir_.path(), kChannel); }
  // The provider, made and destroyed in this process, leaves its socket file behind. Without this
  // check the test could pass with nothing there to take over.
  ASSERT_TRUE(exists(socket_path()));
  auto sim = start({"--channel", std::to_string(kChannel), "--count", "1"});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  EXPECT_TRUE(recorder.wait_for_messages(1));
  EXPECT_EQ(sim->wait_exit(), 0);
}

// The parameter is the signal number; the test runs once for each signal listed below.
class StopSignalTest : public SimTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, EndsCleanlyWithStatus0) {
  auto sim = start({"--channel", std::to_string(kChannel)});
  CallbackRecorder recorder;
  Handle s = subscribe(recorder);
  ASSERT_TRUE(recorder.wait_for_messages(1));
  struct stat st {};
  // Read while the service still runs, because a clean end removes the file.
  ASSERT_EQ(::lstat(socket_path().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  sim->signal(GetParam());
  EXPECT_EQ(sim->wait_exit(), 0) << sim->standard_error();
  EXPECT_FALSE(exists(socket_path()));
  EXPECT_TRUE(recorder.wait_for_disconnects(1));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST_F(SimTest, MalformedReplayIsReportedWithItsLineBeforeAnythingIsServed) {
  // The first line is valid and the blank one still counts, which puts the bad line at number 3.
  // Nothing may be served on the strength of the good line before it.
  const std::string file = write_file("bad.jsonl",
                                      "{\"sleep_ms\":1}\n"
                                      "\n"
                                      "{\"frac\":1.5}\n");
  SimProcess sim({"--channel", std::to_string(kChannel), "--replay", file}, dir_.path());
  // No line at all on standard output, so the service never said that it was serving.
  EXPECT_EQ(sim.first_line(), std::nullopt);
  EXPECT_EQ(sim.wait_exit(), 2);
  EXPECT_NE(sim.standard_error().find("bad.jsonl:3:"), std::string::npos) << sim.standard_error();
  EXPECT_FALSE(exists(socket_path()));
}

struct RefusedStart {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  // Has to occur somewhere in standard error; the rest of the wording is free to change.
  const char* message_part;
};

class RefusedStartTest : public SimTest, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(RefusedStartTest, ExitsWithStatus2AndSaysWhy) {
  SimProcess sim(GetParam().args, dir_.path());
  EXPECT_EQ(sim.wait_exit(), 2);
  EXPECT_NE(sim.standard_error().find(GetParam().message_part), std::string::npos)
      << sim.standard_error();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusedStartTest,
    ::testing::Values(RefusedStart{"NoChannel", {}, "--channel"},
                      RefusedStart{"BadChannel", {"--channel", "x"}, "--channel"},
                      RefusedStart{"UnknownOption", {"--channel", "1", "--fast"}, "--fast"},
                      RefusedStart{"MissingReplay", {"--channel", "1", "--replay", "/nonexistent/f"},
                                   "/nonexistent/f"}),
    [](const ::testing::TestParamInfo<RefusedStart>& info) { return std::string(info.param.name); });

// A runtime directory the service must not serve from: exit 2, saying why.
struct RefusedDir {
  const char* name;
  bool needs_root;  // to give the directory to another user
  // A plain function pointer, so the lambdas given for it cannot capture anything.
  void (*spoil)(const std::string& dir);
  const char* message_part;
};

class RefusedDirTest : public SimTest, public ::testing::WithParamInterface<RefusedDir> {};

TEST_P(RefusedDirTest, ExitsWithStatus2AndSaysWhy) {
  const RefusedDir& c = GetParam();
  if (c.needs_root) {
    VESK_SKIP_UNLESS_ROOT("give the directory to another user");
  }
  c.spoil(dir_.path());
  // A failed ASSERT inside spoil returns only from that function. This check stops the test before
  // it runs the program on a directory that was not spoiled.
  ASSERT_FALSE(HasFatalFailure());
  SimProcess sim({"--channel", std::to_string(kChannel)}, dir_.path());
  EXPECT_EQ(sim.wait_exit(), 2);
  EXPECT_NE(sim.standard_error().find(c.message_part), std::string::npos) << sim.standard_error();
}

// Each case breaks one condition: the first opens the directory to writing by everyone, the second
// gives it to a user other than the root that runs the test.
INSTANTIATE_TEST_SUITE_P(
    Dirs, RefusedDirTest,
    ::testing::Values(
        RefusedDir{"WritableByOthers", false,
                   [](const std::string& dir) { ASSERT_EQ(::chmod(dir.c_str(), 0777), 0); },
                   "group or others"},
        RefusedDir{"OfAnotherUser", true,
                   [](const std::string& dir) { ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0); },
                   "another user"}),
    [](const ::testing::TestParamInfo<RefusedDir>& info) { return std::string(info.param.name); });

TEST_F(SimTest, MissingRuntimeDirIsMadePrivate) {
  const std::string made = dir_.path() + "/made";
  // With no subscribers to wait for and a count of one the program ends by itself, so no client is
  // needed. The directory it is given does not exist yet.
  SimProcess sim({"--channel", "1", "--wait-subscribers", "0", "--count", "1"}, made);
  EXPECT_EQ(sim.first_line(), "serving channel 1 at " + made + "/channel-1.sock");
  EXPECT_EQ(sim.wait_exit(), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SimTest, SocketPathTooLongIsRefused) {
  std::string deep = dir_.path();
  // A Unix socket address on Linux holds 108 bytes of path, so a directory of 120 is too long even
  // before the socket's name is added. Every level is created, which leaves the length as the
  // reason for the refusal.
  while (deep.size() < 120) {
    deep += "/dddddddddddddddddddd";
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  SimProcess sim({"--channel", "1"}, deep);
  EXPECT_EQ(sim.wait_exit(), 2);
  EXPECT_NE(sim.standard_error().find("too long"), std::string::npos) << sim.standard_error();
}

TEST_F(SimTest, HelpExitsWithStatus0) {
  SimProcess sim({"--help"}, dir_.path());
  // rfind from position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(sim.first_line()->rfind("Usage: video-scene-sim", 0), 0u);
  EXPECT_EQ(sim.wait_exit(), 0);
}

}  // namespace
