// video-scene-record end to end beside video-scene-sim: what it writes, how it
// finds the service again, and how it ends.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_test_support.h"
#include "vesk_test/child_process.h"
#include "vesk_test/eventually.h"
#include "vesk_test/temp_dir.h"

namespace record_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vesk_test::ChildProcess;
using vesk_test::contains;
using vesk_test::Stream;
using vesk_test::TempDir;

constexpr int kChannel = 7;

// Every kind of message a replay holds: scenes at the ends of every range
// and with properties missing, bytes that are no scene, pauses and a
// disconnect. After the disconnect the recorder needs time to come back
// before the next line (later subscribers are served from the next line on).
const std::vector<std::string> kReplay = {
    R"({"timestamp":1000,"frac":15,"objects":[{"velocity":[16384,-16384],"box":[-16384,16384,2,3]},{"velocity":[0,0],"box":[0,0,0,0]}]})",
    R"({"sleep_ms":250})",
    R"({"raw_hex":"deadbeef00"})",
    R"({"timestamp":18446744073709551615,"frac":-2147483648,"objects":[{"velocity":[-2147483648,2147483647],"box":[-32768,32767,-1,0]}]})",
    R"({"sleep_ms":400})",
    R"({"objects":[{"box":[1,2,3,4]},{"velocity":[5,6]},{}]})",
    R"({"raw_hex":"5653434e0100000000000000ff"})",
    R"({"timestamp":9007199254740993,"frac":8,"objects":[]})",
    R"({"disconnect":true})",
    R"({"sleep_ms":3000})",
    R"({"frac":12,"objects":[{"velocity":[1,-1],"box":[4,3,2,1]}]})",
    R"({"sleep_ms":100})",
    R"({"timestamp":7,"objects":[{"velocity":[-7,7]}]})",
};

// How many lines of `text` hold `note`.
std::size_t count_notes(const std::string& text, const std::string& note) {
  std::size_t count = 0;
  for (const std::string& line : vesk_test::lines_of(text)) {
    count += line.find(note) != std::string::npos;
  }
  return count;
}

// The attempts in the subscriber library's trace that found no service on
// channel 7 (status 2).
std::size_t failed_attempts(const std::string& trace) {
  std::size_t failed = 0;
  for (const auto& line : read_lines(trace)) {
    failed += line.find(" subscribe 7 2") != std::string::npos;
  }
  return failed;
}

TEST(Recorder, WritesEveryMessageOfAReplayAsItWas) {
  TempDir dir;
  write_lines(dir.file("in.jsonl"), kReplay);
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  const auto began = std::chrono::steady_clock::now();
  // No service at first: the recorder says so, once, while it tries.
  ChildProcess recorder(recorder_command({"--channel", std::to_string(kChannel), "--output",
                                          dir.file("out.jsonl")}),
                        env);
  const auto first_note = recorder.wait_for_line(Stream::err, contains("no service on channel 7"));
  ASSERT_TRUE(first_note) << recorder.text(Stream::err);
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--replay",
                                dir.file("in.jsonl"), "--wait-subscribers", "1"}),
                   env);
  ASSERT_EQ(sim.wait_exit(), 0) << sim.text(Stream::err);
  // The end of the replay closes the connection: the last line. The service
  // is gone then, and the recorder says so again while it tries again.
  ASSERT_TRUE(recorder.wait_for_line(Stream::err, contains("no service on channel 7"),
                                     vesk_test::kPatience, *first_note + 1))
      << recorder.text(Stream::err);
  recorder.signal(SIGTERM);
  ASSERT_EQ(recorder.wait_exit(), 0) << recorder.text(Stream::err);
  const auto ended = std::chrono::steady_clock::now();

  bool complete = false;
  const std::vector<std::string> recorded = read_lines(dir.file("out.jsonl"), &complete);
  EXPECT_TRUE(complete) << "the last line has its line feed";
  std::vector<std::string> expected = without_pauses(kReplay);
  expected.push_back(R"({"disconnect":true})");
  EXPECT_EQ(without_pauses(recorded), expected);

  // Pauses from the arrival times, which a loaded machine may bunch up
  // without limit (a message read late shortens the pause after it): how a
  // pause follows from the arrivals is tried on a set clock in
  // recording_test.cpp. Here, the one bound no scheduling can break: the
  // pauses together cannot exceed the run the test saw.
  const auto run_ms = std::chrono::duration_cast<std::chrono::milliseconds>(ended - began);
  EXPECT_LE(pause_between(recorded, 0, expected.size()), static_cast<std::uint64_t>(run_ms.count()))
      << "all the pauses recorded, against the " << run_ms.count() << " ms the run took";

  // Each loss is noted, and followed by a subscription again while the
  // service is there; each time without a service has one note.
  const std::string notes = recorder.text(Stream::err);
  EXPECT_EQ(count_notes(notes, "video-scene-record: subscribed to channel 7"), 2u) << notes;
  EXPECT_EQ(count_notes(notes, "video-scene-record: channel 7 lost; connecting again"), 2u)
      << notes;
  EXPECT_EQ(count_notes(notes, "video-scene-record: no service on channel 7"), 2u) << notes;
  EXPECT_THAT(notes, HasSubstr("video-scene-record: wrote 8 messages (2 unreadable, as raw_hex) "
                               "and 2 disconnects to " + dir.file("out.jsonl")));
}

TEST(Recorder, TriesEverySecondUntilTheServiceComesThenEndsAtItsCount) {
  TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
                                   {"VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace")}};
  ChildProcess recorder(recorder_command({"--channel", std::to_string(kChannel), "--output",
                                          dir.file("out.jsonl"), "--count", "5"}),
                        env);
  ASSERT_TRUE(recorder.wait_for_line(
      Stream::err, contains("no service on channel 7 at " + dir.file("channel-7.sock") +
                            " (video_scene_subscriber_subscribe returned 2: no provider serves "
                            "the channel); trying again every second")));
  // Three attempts without a service before it starts.
  ASSERT_TRUE(vesk_test::eventually([&] { return failed_attempts(dir.file("trace")) >= 3; }));
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--rate", "50"}), env);
  ASSERT_EQ(recorder.wait_exit(), 0) << recorder.text(Stream::err);

  const std::vector<std::string> messages = without_pauses(read_lines(dir.file("out.jsonl")));
  ASSERT_EQ(messages.size(), 5u);
  for (const auto& line : messages) {
    const nlohmann::json scene = parse_line(line);
    EXPECT_TRUE(scene.contains("timestamp") && scene.contains("frac")) << line;
    EXPECT_EQ(scene["objects"].size(), 5u) << line;
  }

  // Attempts a second apart at least: the trace has each call's time.
  std::vector<double> attempts;
  for (const auto& line : read_lines(dir.file("trace"))) {
    if (line.find(" subscribe 7 ") == std::string::npos) continue;
    attempts.push_back(std::stod(line.substr(0, line.find(' '))));
  }
  ASSERT_GE(attempts.size(), 4u);
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    EXPECT_GE(attempts[i] - attempts[i - 1], 0.99) << "attempt " << i;
  }
  // One note for the whole time without a service, however many attempts.
  const std::string notes = recorder.text(Stream::err);
  EXPECT_EQ(count_notes(notes, "video-scene-record: no service on channel 7 at " +
                                   dir.file("channel-7.sock") +
                                   " (video_scene_subscriber_subscribe returned 2: no provider "
                                   "serves the channel); trying again every second"),
            1u)
      << notes;
  EXPECT_EQ(count_notes(notes, "video-scene-record: subscribed to channel 7"), 1u) << notes;
}

class RecorderStop : public ::testing::TestWithParam<int> {};

TEST_P(RecorderStop, EndsWithEveryLineWholeAndExitZero) {
  TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--rate", "100"}), env);
  ASSERT_TRUE(sim.wait_for_line(Stream::out, contains("serving channel")));
  ChildProcess recorder(recorder_command({"--channel", std::to_string(kChannel), "--output",
                                          dir.file("out.jsonl")}),
                        env);
  ASSERT_TRUE(vesk_test::eventually([&] { return read_lines(dir.file("out.jsonl")).size() >= 20; }));
  recorder.signal(GetParam());
  ASSERT_EQ(recorder.wait_exit(), 0) << recorder.text(Stream::err);
  bool complete = false;
  const std::vector<std::string> lines = read_lines(dir.file("out.jsonl"), &complete);
  EXPECT_TRUE(complete);
  for (const auto& line : lines) parse_line(line);
  EXPECT_THAT(recorder.text(Stream::err),
              HasSubstr("video-scene-record: wrote " + std::to_string(without_pauses(lines).size()) +
                        " messages (0 unreadable, as raw_hex) and 0 disconnects to " +
                        dir.file("out.jsonl")));
}

INSTANTIATE_TEST_SUITE_P(Signals, RecorderStop, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return info.param == SIGINT    ? "SIGINT"
                                  : info.param == SIGTERM ? "SIGTERM"
                                                          : "SIGHUP";
                         });

TEST(Recorder, AFileThatCannotBeWrittenEndsItWithExitOne) {
  TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--rate", "100"}), env);
  ASSERT_TRUE(sim.wait_for_line(Stream::out, contains("serving channel")));
  ChildProcess full(recorder_command({"--channel", std::to_string(kChannel), "--output", "/dev/full"}),
                    env);
  EXPECT_EQ(full.wait_exit(), 1);
  EXPECT_THAT(full.text(Stream::err), HasSubstr("cannot write /dev/full: No space left on device"));

  const vesk_test::Outcome missing = vesk_test::run_to_end(
      recorder_command({"--channel", "1", "--output", dir.file("no/such/dir/out")}), "", env);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot create " + dir.file("no/such/dir/out")));
}

// A path holding a line feed or an escape, from the command line or the
// environment: every message is still one line, its control bytes escaped.
TEST(Recorder, EachMessageIsOneLineWhateverThePathsHold) {
  TempDir dir;
  const std::string missing = dir.file("no\ndir\x1b[2J/out");
  const vesk_test::Outcome refused =
      vesk_test::run_to_end(recorder_command({"--channel", "1", "--output", missing}));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "video-scene-record: cannot create " + dir.path() +
                             "/no\\ndir\\x1b[2J/out: No such file or directory\n");

  const std::string runtime = dir.file("run\ntime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string out = dir.file("o\nut.jsonl");
  const std::string shown_out = dir.path() + "/o\\nut.jsonl";
  ChildProcess recorder(recorder_command({"--channel", "7", "--output", out}),
                        {{"VIDEO_SCENE_RUNTIME_DIR", runtime}});
  ASSERT_TRUE(recorder.wait_for_line(Stream::err, contains("trying again")))
      << recorder.text(Stream::err);
  recorder.signal(SIGTERM);
  EXPECT_EQ(recorder.wait_exit(), 0);
  const std::vector<std::string> expected = {
      "video-scene-record: recording channel 7 to " + shown_out,
      "video-scene-record: no service on channel 7 at " + dir.path() +
          "/run\\ntime/channel-7.sock (video_scene_subscriber_subscribe returned 2: no provider "
          "serves the channel); trying again every second",
      "video-scene-record: wrote 0 messages (0 unreadable, as raw_hex) and 0 disconnects to " +
          shown_out};
  EXPECT_EQ(vesk_test::lines_of(recorder.text(Stream::err)), expected);
}

// The note says what the library's status means and where it looked, so
// that a service in another runtime directory does not look like none.
TEST(Recorder, ANoteForEachStatusWithoutASubscription) {
  const struct {
    int status;
    std::string note;
  } cases[] = {
      {3, "cannot subscribe to channel 7 at DIR/channel-7.sock (video_scene_subscriber_subscribe "
          "returned 3: a provider accepted the connection and never answered)"},
      {5, "cannot subscribe to channel 7 at DIR/channel-7.sock (video_scene_subscriber_subscribe "
          "returned 5: the provider or its path is not trusted)"},
      {42, "(video_scene_subscriber_subscribe returned 42: a status the library does not "
           "document)"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ChildProcess recorder(
        recorder_command({"--channel", "7", "--output", dir.file("out.jsonl")}),
        {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
         {"VIDEO_SCENE_SUBSCRIBER_FAULTS", "subscribe=" + std::to_string(c.status)}});
    std::string note = c.note;
    if (note.find("DIR") != std::string::npos) note.replace(note.find("DIR"), 3, dir.path());
    EXPECT_TRUE(recorder.wait_for_line(Stream::err, contains(note)))
        << c.status << ": " << recorder.text(Stream::err);
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.wait_exit(), 0);
  }
}

// A file system that fills up after some lines: the line cut short is taken
// back out, and the recorder ends with 1 and the reason.
TEST(Recorder, AWriteThatFailsPartWayLeavesWholeLinesAndEndsWithOne) {
  TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--rate", "1000"}), env);
  ASSERT_TRUE(sim.wait_for_line(Stream::out, contains("serving channel")));
  constexpr std::size_t kLimit = 4096;
  const std::string out = dir.file("out.jsonl");
  const vesk_test::Outcome cut = vesk_test::run_to_end(
      vesk_test::with_file_size_limit(
          kLimit, recorder_command({"--channel", std::to_string(kChannel), "--output", out})),
      "", env);
  EXPECT_EQ(cut.exit_code, 1) << cut.err;
  EXPECT_THAT(cut.err, HasSubstr("video-scene-record: cannot write " + out + ": File too large"));
  EXPECT_THAT(cut.err, Not(HasSubstr("wrote "))) << "no summary for a failed recording";
  bool complete = false;
  const std::vector<std::string> lines = read_lines(out, &complete);
  ASSERT_FALSE(lines.empty()) << "lines before the limit stay";
  EXPECT_TRUE(complete) << "the line cut short at the limit is taken out";
  for (const auto& line : lines) EXPECT_TRUE(parse_line(line).is_object());
}

// A subscriber the library cannot make: the recorder cannot record at all.
TEST(Recorder, NoSubscriberEndsItWithExitOne) {
  TempDir dir;
  const vesk_test::Outcome run = vesk_test::run_to_end(
      recorder_command({"--channel", std::to_string(kChannel), "--output", dir.file("out.jsonl")}),
      "", {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}, {"VIDEO_SCENE_SUBSCRIBER_FAULTS", "create=-1"}});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_THAT(run.err,
              HasSubstr("video-scene-record: video_scene_subscriber_create could not make a "
                        "subscriber for channel 7"));
  EXPECT_THAT(run.err, Not(HasSubstr("wrote ")));
}

// Attempts without a service for longer than the duration do not end it:
// the time starts with the subscription.
TEST(Recorder, TheDurationCountsFromTheFirstSubscription) {
  TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
                                   {"VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace")}};
  ChildProcess recorder(recorder_command({"--channel", std::to_string(kChannel), "--output",
                                          dir.file("out.jsonl"), "--duration", "1.5"}),
                        env);
  ASSERT_TRUE(vesk_test::eventually([&] { return failed_attempts(dir.file("trace")) >= 3; }))
      << "three attempts a second apart outlast the duration";
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--rate", "50"}), env);
  ASSERT_EQ(recorder.wait_exit(), 0) << recorder.text(Stream::err);
  timespec now{};
  ASSERT_EQ(::clock_gettime(CLOCK_MONOTONIC, &now), 0);
  const double exited = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  EXPECT_THAT(recorder.text(Stream::err), HasSubstr("subscribed to channel 7"));
  // The trace's times are the monotonic clock's, each taken as the call
  // returns: the subscription's comes before the recorder starts its time.
  std::optional<double> subscribed;
  for (const auto& line : read_lines(dir.file("trace"))) {
    if (line.find(" subscribe 7 0") != std::string::npos) subscribed = std::stod(line);
  }
  ASSERT_TRUE(subscribed) << "no subscription in the trace";
  EXPECT_GE(exited - *subscribed, 1.5) << "ended before its duration from the subscription";
}

TEST(Recorder, CommandLine) {
  const vesk_test::Outcome help = vesk_test::run_to_end(recorder_command({"--help"}));
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: video-scene-record --channel N --output FILE"));
  EXPECT_THAT(help.out, HasSubstr("end this long after the first subscription is in\n"));
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--channel", "3"},
                                             {"--channel", "x", "--output", "f"},
                                             {"--output", "f", "--channel", "1", "--loop"}}) {
    const vesk_test::Outcome run = vesk_test::run_to_end(recorder_command(bad));
    EXPECT_EQ(run.exit_code, 2) << bad[0];
    EXPECT_THAT(run.err, HasSubstr("(see --help)"));
  }
}

}  // namespace
}  // namespace record_test
