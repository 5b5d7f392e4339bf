// The three programs started the ways a careless or hostile caller starts
// them: standard input and error closed, a file-size limit, a stop before
// their work has begun (on a FIFO that never opens, in a factory that takes
// long), and SIGHUP. Where a test must know how far a program got, it looks
// in /proc (the signals it catches, its threads) or at a FIFO's other end,
// never at the clock; the emulator of a cross build has a /proc of its own,
// so those tests run natively only.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform_common/unique_fd.h"
#include "program_commands.h"
#include "vesk_test/child_process.h"
#include "vesk_test/eventually.h"
#include "vesk_test/temp_dir.h"

namespace program_support {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using program_support_test::echo_host;
using program_support_test::kChannel;
using program_support_test::recorder;
using program_support_test::sim;
using program_support_test::through_shell;
using vesk_test::ChildProcess;
using vesk_test::contains;
using vesk_test::Stream;

bool under_emulator() { return vesk_test::program_command("/p").front() != "/p"; }

using vesk_test::read_file;

// Whether process `pid` has a handler for `signal_number` (SigCgt).
bool catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
    return ((mask >> (signal_number - 1)) & 1u) != 0;
  }
  return false;
}

// Whether one of the threads of `pid` is called `name`.
bool has_thread(pid_t pid, const std::string& name) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string comm;
    std::ifstream(tasks + "/" + entry->d_name + "/comm") >> comm;
    found = found || comm == name;
  }
  ::closedir(dir);
  return found;
}

std::string descriptor_target(pid_t pid, int fd) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n < 0 ? "(none)" : std::string(target, static_cast<std::size_t>(n));
}

// Standard input and standard error closed by the shell before the exec.
constexpr char kCloseInputAndError[] = "exec \"$@\" <&- 2>&-";

// Started with descriptors 0 and 2 closed, a program's own descriptors
// would take their numbers: pelorin-run's notes to standard error came back
// as input lines. They are /dev/null once the program runs.
TEST(ClosedStandardDescriptors, AreOpenedOnDevNull) {
  if (under_emulator()) GTEST_SKIP() << "the emulator's own descriptors are in /proc";
  vesk_test::TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess service(through_shell(kCloseInputAndError, "sh", sim({})), env);
  ASSERT_TRUE(service.wait_for_line(Stream::out, contains("serving channel")));
  const std::string recording = dir.file("recording.jsonl");
  ChildProcess recorder_run(
      through_shell(kCloseInputAndError, "sh", recorder({"--output", recording})), env);
  ChildProcess host(through_shell(kCloseInputAndError, "sh", echo_host({})), env);
  ASSERT_TRUE(host.wait_for_line(Stream::out, contains("\"port\"")));
  ASSERT_TRUE(vesk_test::eventually([&] { return !read_file(recording).empty(); }));
  for (ChildProcess* child : {&service, &recorder_run, &host}) {
    EXPECT_EQ(descriptor_target(child->pid(), 0), "/dev/null");
    EXPECT_EQ(descriptor_target(child->pid(), 2), "/dev/null");
  }
  for (ChildProcess* child : {&host, &recorder_run, &service}) {
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0);
  }
}

// The shell's file-size limit, in blocks of 512 bytes, with SIGXFSZ left
// as it comes (a default that would end the program); "$0" is the file
// standard output goes to.
std::string limited_to(int blocks, bool stdout_to_file) {
  return "ulimit -f " + std::to_string(blocks) + " && exec \"$@\"" +
         (stdout_to_file ? " >\"$0\"" : "");
}

// Scenes of lines well below the limit, so that some fit whole.
constexpr int kFewObjects = 20;

// Every line of `text` whole: it ends with a line feed, and holds some.
void expect_whole_lines(const std::string& text, const std::string& what) {
  EXPECT_FALSE(text.empty()) << what;
  EXPECT_THAT(text, EndsWith("\n")) << what << " ends mid-line";
  EXPECT_LE(text.size(), 32u * 512u) << what;
}

TEST(FileSizeLimit, EndsPelorinRunLikeAFullDiskWithItsBlockDestroyed) {
  vesk_test::TempDir dir;
  const std::string out = dir.file("out.jsonl");
  ChildProcess host(through_shell(limited_to(32, true), out, echo_host({})));
  // Each input line is published as a speed a character, some kilobytes a
  // line: the limit comes within a few lines.
  const std::string line(2000, 'x');
  for (int i = 0; i < 40 && host.send_line(line); ++i) {
  }
  const vesk_test::Outcome end = host.finish();
  EXPECT_EQ(end.exit_code, 1) << end.err;
  EXPECT_THAT(end.err, HasSubstr("cannot write to standard output: File too large"));
  EXPECT_THAT(end.err, HasSubstr("EchoBlock destroyed"));
  expect_whole_lines(read_file(out), out);
}

TEST(FileSizeLimit, EndsTheServiceRecordingLikeAFullDiskWithItsSocketRemoved) {
  vesk_test::TempDir dir;
  const std::string record = dir.file("record.jsonl");
  ChildProcess service(
      through_shell(limited_to(32, false), "sh",
                    sim({"--wait-subscribers", "0", "--record", record}, kFewObjects)),
      {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_TRUE(service.wait_for_line(Stream::out, contains("serving channel")));
  EXPECT_EQ(service.wait_exit(), 1) << service.text(Stream::err);
  EXPECT_THAT(service.text(Stream::err), HasSubstr("File too large"));
  expect_whole_lines(read_file(record), record);
  struct stat st {};
  EXPECT_NE(::stat(dir.file("channel-" + std::to_string(kChannel) + ".sock").c_str(), &st), 0)
      << "the socket is removed";
}

TEST(FileSizeLimit, EndsTheRecorderLikeAFullDisk) {
  vesk_test::TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess service(sim({}, kFewObjects), env);
  ASSERT_TRUE(service.wait_for_line(Stream::out, contains("serving channel")));
  const std::string recording = dir.file("recording.jsonl");
  ChildProcess recording_run(
      through_shell(limited_to(32, false), "sh", recorder({"--output", recording})), env);
  EXPECT_EQ(recording_run.wait_exit(), 1) << recording_run.text(Stream::err);
  EXPECT_THAT(recording_run.text(Stream::err), HasSubstr("File too large"));
  expect_whole_lines(read_file(recording), recording);
}

// A FIFO in the test's folder.
std::string make_fifo(const vesk_test::TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
  return path;
}

struct EarlyStop {
  const char* label;
  int signal_number;
};

class PelorinRunStoppedBeforeItsLoop : public ::testing::TestWithParam<EarlyStop> {
 protected:
  void SetUp() override {
    if (under_emulator()) GTEST_SKIP() << "the emulator catches every signal itself";
  }
  // Waits until `child` has its handler, then stops it.
  static void stop_once_it_listens(ChildProcess& child) {
    ASSERT_TRUE(vesk_test::eventually([&] { return catches(child.pid(), SIGTERM); }))
        << child.text(Stream::err);
    child.signal(GetParam().signal_number);
  }
  vesk_test::TempDir dir_;
};

// A graph file that is a FIFO nobody writes: the read waits, and the stop
// ends it.
TEST_P(PelorinRunStoppedBeforeItsLoop, WhileItReadsAGraphFileFromAFifo) {
  const std::string fifo = make_fifo(dir_, "graph.json");
  ChildProcess host(vesk_test::program_command(PELORIN_RUN_PATH, {"--graph", fifo}));
  stop_once_it_listens(host);
  EXPECT_EQ(host.wait_exit(), 0) << host.text(Stream::err);
}

// --svg a FIFO nobody reads: opening it waits, and the stop ends it.
TEST_P(PelorinRunStoppedBeforeItsLoop, WhileItOpensThePictureOnAFifo) {
  const std::string fifo = make_fifo(dir_, "picture.svg");
  ChildProcess host(echo_host({"--svg", fifo}));
  stop_once_it_listens(host);
  EXPECT_EQ(host.wait_exit(), 0) << host.text(Stream::err);
  EXPECT_EQ(host.text(Stream::out), "");
}

// A factory that takes as long as the test holds its gate: the stop takes
// effect when it returns, before the loop writes anything, and the block is
// destroyed.
TEST_P(PelorinRunStoppedBeforeItsLoop, WhileAFactoryRuns) {
  const std::string gate = make_fifo(dir_, "gate");
  ChildProcess host(echo_host({}), {{"ECHO_PLUGIN_FACTORY_GATE", gate}});
  // Opened once the factory opens its end (before, there is no reader):
  // the factory runs.
  platform_common::UniqueFd writer;
  ASSERT_TRUE(vesk_test::eventually([&] {
    writer.reset(::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return writer.valid();
  })) << host.text(Stream::err);
  host.signal(GetParam().signal_number);
  // The relay thread ends once it has seen the stop.
  EXPECT_TRUE(vesk_test::eventually([&] { return !has_thread(host.pid(), "stop-relay"); }));
  writer.reset();
  EXPECT_EQ(host.wait_exit(), 0) << host.text(Stream::err);
  EXPECT_EQ(host.text(Stream::out), "") << "nothing written after the stop";
  EXPECT_THAT(host.text(Stream::err), HasSubstr("EchoBlock destroyed"));
}

INSTANTIATE_TEST_SUITE_P(Signals, PelorinRunStoppedBeforeItsLoop,
                         ::testing::Values(EarlyStop{"SIGTERM", SIGTERM},
                                           EarlyStop{"SIGINT", SIGINT},
                                           EarlyStop{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.label); });

// A block library that is a FIFO could never be mapped; it is refused at
// once instead of waited for.
TEST(PelorinRunLibraryOnAFifo, IsRefusedAtOnce) {
  vesk_test::TempDir dir;
  const std::string fifo = make_fifo(dir, "lib.so");
  const vesk_test::Outcome run = vesk_test::run_to_end(
      vesk_test::program_command(PELORIN_RUN_PATH, {"--plugin", fifo, "--block", "EchoBlock"}));
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr("cannot load plug-in " + fifo + ": it is not a regular file"));
}

class SimStoppedWhileItOpensAFifo : public ::testing::TestWithParam<const char*> {};

// --replay from a FIFO nobody writes, --record to one nobody reads: a stop
// while the open waits is a stop, exit 0.
TEST_P(SimStoppedWhileItOpensAFifo, EndsWithExitZero) {
  if (under_emulator()) GTEST_SKIP() << "the emulator catches every signal itself";
  vesk_test::TempDir dir;
  const std::string fifo = make_fifo(dir, "fifo");
  ChildProcess service(sim({GetParam(), fifo}), {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_TRUE(vesk_test::eventually([&] { return catches(service.pid(), SIGTERM); }));
  service.signal(SIGTERM);
  EXPECT_EQ(service.wait_exit(), 0) << service.text(Stream::err);
  EXPECT_EQ(service.text(Stream::err), "");
}

INSTANTIATE_TEST_SUITE_P(Options, SimStoppedWhileItOpensAFifo,
                         ::testing::Values("--replay", "--record"),
                         [](const auto& info) { return std::string(info.param + 2); });

// SIGHUP, as when the terminal goes, is a stop like SIGTERM: each program
// ends with 0 after its clean-up.
TEST(Sighup, StopsEachProgramWithItsCleanUp) {
  vesk_test::TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess service(sim({}), env);
  ASSERT_TRUE(service.wait_for_line(Stream::out, contains("serving channel")));
  const std::string recording = dir.file("recording.jsonl");
  ChildProcess recording_run(recorder({"--output", recording}), env);
  ASSERT_TRUE(recording_run.wait_for_line(Stream::err, contains("recording channel")));
  ChildProcess host(echo_host({}));
  ASSERT_TRUE(host.wait_for_line(Stream::out, contains("\"port\"")));

  host.signal(SIGHUP);
  EXPECT_EQ(host.wait_exit(), 0) << host.text(Stream::err);
  EXPECT_THAT(host.text(Stream::err), HasSubstr("EchoBlock destroyed"));
  recording_run.signal(SIGHUP);
  EXPECT_EQ(recording_run.wait_exit(), 0) << recording_run.text(Stream::err);
  EXPECT_THAT(recording_run.text(Stream::err), HasSubstr("video-scene-record: wrote "));
  service.signal(SIGHUP);
  EXPECT_EQ(service.wait_exit(), 0) << service.text(Stream::err);
  struct stat st {};
  EXPECT_NE(::stat(dir.file("channel-" + std::to_string(kChannel) + ".sock").c_str(), &st), 0)
      << "the socket is removed";
}

}  // namespace
}  // namespace program_support
