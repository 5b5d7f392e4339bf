// pelorin-run's note on a silent run with the real plug-in, when the cause
// is not a missing service: what the host can tell from the block's log and
// from the checks a subscriber makes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "run_prefix.h"

extern char** environ;

namespace pelorin_run_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// video-scene-sim (behind the emulator of a cross build) for as long as the
// object lives; its output goes nowhere.
class SceneService {
 public:
  SceneService(std::vector<std::string> arguments, const std::string& runtime_dir) {
    std::vector<std::string> command = build_run_prefix();
    command.push_back(VIDEO_SCENE_SIM_PATH);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"VIDEO_SCENE_RUNTIME_DIR=" + runtime_dir};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string(*entry).rfind("VIDEO_SCENE_RUNTIME_DIR=", 0) != 0) {
        env_text.push_back(*entry);
      }
    }
    std::vector<char*> envp;
    for (auto& text : env_text) envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SceneService() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }

  // Waits until the channel's socket is there, with a generous limit.
  static bool wait_for_socket(const std::string& path) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat st {};
    while (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
};

enum class Setup { none, writable_dir, long_path, malformed_service };

struct SilenceCase {
  const char* label;
  std::string channel;
  std::map<std::string, std::string> environment;
  Setup setup;
  // The note after "no scene published for N s; ", DIR for the runtime
  // directory.
  std::string note;
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.label; }

class SilenceNoteTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceNoteTest, SaysWhatKeepsTheRunSilent) {
  const SilenceCase& c = GetParam();
  TempDir dir;
  std::map<std::string, std::string> environment = c.environment;
  std::string runtime_dir = dir.path();
  std::unique_ptr<SceneService> service;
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
      const std::string replay = dir.path() + "/malformed.jsonl";
      std::ofstream(replay) << "{\"raw_hex\":\"deadbeef00\"}\n{\"sleep_ms\":100}\n";
      service = std::make_unique<SceneService>(
          std::vector<std::string>{"--channel", c.channel, "--replay", replay, "--loop"},
          runtime_dir);
      ASSERT_TRUE(service->started());
      ASSERT_TRUE(SceneService::wait_for_socket(runtime_dir + "/channel-" + c.channel + ".sock"));
      break;
    }
  }
  environment["VIDEO_SCENE_RUNTIME_DIR"] = runtime_dir;
  const Outcome outcome = run_to_end(
      {"--plugin", VESK_PLUGIN_PATH, "--block", "VeskBlock", "--set", "width=640", "--set",
       "height=480", "--set", "channel_num=" + c.channel, "--set", "debug_box=false",
       "--duration", c.setup == Setup::malformed_service ? "9" : "5"},
      "", environment);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  std::string note = c.note;
  const std::size_t dir_at = note.find("DIR");
  if (dir_at != std::string::npos) note.replace(dir_at, 3, runtime_dir);
  // The block takes a second or so to reach a service; the messages it
  // drops may come after the first note.
  EXPECT_THAT(outcome.err, HasSubstr(" s; " + note));
  EXPECT_THAT(outcome.err, HasSubstr("pelorin-run: no scene published for 3 s; "));
  if (c.setup != Setup::malformed_service) {
    EXPECT_THAT(outcome.err, Not(HasSubstr("waiting for the video scene service")));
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
