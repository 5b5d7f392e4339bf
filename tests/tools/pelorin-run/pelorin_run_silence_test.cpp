// pelorin-run's note on a silent run with the real plug-in, when the cause
// is not a missing service: what the host can tell from the block's log and
// from the checks a subscriber makes.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
  // The first note after 3 s of silence, then one every 5 s: a second one
  // at 8 s, well before the longer run's end.
  const int duration = c.setup == Setup::malformed_service ? 10 : 5;
  const std::size_t notes = duration > 8 ? 2 : 1;
  const vesk_test::Outcome outcome = vesk_test::run_to_end(
      vesk_test::program_command(
          PELORIN_RUN_PATH,
          {"--plugin", VESK_PLUGIN_PATH, "--block", "VeskBlock", "--set", "width=640", "--set",
           "height=480", "--set", "channel_num=" + c.channel, "--set", "debug_box=false",
           "--duration", std::to_string(duration)}),
      "", environment);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  std::string note = c.note;
  const std::size_t dir_at = note.find("DIR");
  if (dir_at != std::string::npos) note.replace(dir_at, 3, runtime_dir);
  // The block takes a second or so to reach a service; the messages it
  // drops may come after the first note.
  EXPECT_THAT(outcome.err, HasSubstr(" s; " + note));
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: no scene published for 3 s; "));
  std::size_t silence_notes = 0;
  for (const std::string& line : vesk_test::lines_of(outcome.err)) {
    silence_notes += line.rfind("pelorin-run: no scene published for ", 0) == 0;
  }
  EXPECT_EQ(silence_notes, notes) << outcome.err;
  if (c.setup != Setup::malformed_service) {
    EXPECT_THAT(outcome.err, Not(HasSubstr("waiting for the video scene service")));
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
