// pelorin-run's note on a silent run with the real plug-in, when the cause
// is not a missing service: what the host can tell from the block's log and
// from the checks a subscriber makes.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pelorin_run_command.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace pelorin_run_test {
namespace {

enum class Setup { none, writable_dir, long_path, malformed_service };

struct SilenceCase {
  const char* label;
  std::string channel;
  vesk_test::Environment environment;
  Setup setup;
  // The note after "no scene published for N s; ", DIR for the runtime
  // directory.
  std::string note;
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.label; }

class SilenceNoteTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceNoteTest, SaysWhatKeepsTheRunSilent) {
  const SilenceCase& c = GetParam();
  vesk_test::TempDir dir;
  vesk_test::Environment environment = c.environment;
  std::string runtime_dir = dir.path();
  std::unique_ptr<vesk_test::ChildProcess> service;
  switch (c.setup) {
    case Setup::none:
      break;
    case Setup::writable_dir:
      ASSERT_EQ(::chmod(runtime_dir.c_str(), 0777), 0);
      break;
    case Setup::long_path:
      runtime_dir += "/" + std::string(120, 'd');
      break;
    case Setup::malformed_service: {
      const std::string replay = dir.file("malformed.jsonl");
      std::ofstream(replay) << "{\"raw_hex\":\"deadbeef00\"}\n{\"sleep_ms\":100}\n";
      service = std::make_unique<vesk_test::ChildProcess>(
          vesk_test::program_command(VIDEO_SCENE_SIM_PATH, {"--channel", c.channel, "--replay",
                                                            replay, "--loop"}),
          vesk_test::Environment{{"VIDEO_SCENE_RUNTIME_DIR", runtime_dir}});
      ASSERT_TRUE(service->wait_for_line(vesk_test::Stream::out,
                                         vesk_test::contains("serving channel")));
      break;
    }
  }
  environment["VIDEO_SCENE_RUNTIME_DIR"] = runtime_dir;
  std::string note = c.note;
  const std::size_t dir_at = note.find("DIR");
  if (dir_at != std::string::npos) note.replace(dir_at, 3, runtime_dir);
  // The run goes on until the note names the cause: the block takes a
  // moment to give up or to reach a service and drop what it receives, and
  // when the notes come is the schedule's own test.
  vesk_test::ChildProcess run(
      vesk_test::program_command(
          PELORIN_RUN_PATH,
          {"--plugin", VESK_PLUGIN_PATH, "--block", "VeskBlock", "--set", "width=640", "--set",
           "height=480", "--set", "channel_num=" + c.channel, "--set", "debug_box=false"}),
      environment);
  const auto names_the_cause = [&](const std::string& line) {
    const std::optional<SilenceNote> silence = silence_note_of(line);
    return silence && (silence->cause + "\n").rfind(note, 0) == 0;
  };
  const std::optional<std::size_t> first = run.wait_for_line(vesk_test::Stream::err, names_the_cause);
  ASSERT_TRUE(first) << run.text(vesk_test::Stream::err);
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait_exit(), 0) << run.text(vesk_test::Stream::err);
  // Never before 3 s of silence; and no publication ends it, so every later
  // note names the cause too.
  const std::vector<std::string> lines = run.lines(vesk_test::Stream::err);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<SilenceNote> silence = silence_note_of(lines[i]);
    if (!silence) continue;
    EXPECT_GE(silence->seconds, 3) << lines[i];
    if (i > *first) {
      EXPECT_TRUE(names_the_cause(lines[i])) << lines[i];
    }
  }
  if (service) {
    service->signal(SIGTERM);
    EXPECT_EQ(service->wait_exit(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceNoteTest,
    ::testing::Values(
        SilenceCase{"ChannelOutOfRange", "300", {}, Setup::none,
                    "the block gave up connecting (it logged \"Could not create "
                    "subscriber\") and does not try again in this run\n"},
        SilenceCase{"CreateFails", "3", {{"VIDEO_SCENE_SUBSCRIBER_FAULTS", "create=-5"}},
                    Setup::none,
                    "the block gave up connecting (it logged \"Could not create "
                    "subscriber\") and does not try again in this run\n"},
        SilenceCase{"RuntimeDirWritableByOthers", "3", {}, Setup::writable_dir,
                    "the subscriber library refuses to connect: DIR may be written by "
                    "group or others\n"},
        SilenceCase{"SocketPathTooLong", "3", {}, Setup::long_path,
                    "the subscriber library refuses to connect: the socket path is too "
                    "long for a Unix socket ("},
        SilenceCase{"EveryMessageMalformed", "4", {}, Setup::malformed_service,
                    "the block drops the scene messages it receives; the last record: "
                    "\"Received bad scene data\"\n"}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return info.param.label; });

}  // namespace
}  // namespace pelorin_run_test
