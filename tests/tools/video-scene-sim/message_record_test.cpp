// video-scene-sim --record: every message its source produces, in a replay
// file that sends them again, paced as they were.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "replay_format/reader.h"
#include "vesk_test/child_process.h"
#include "vesk_test/eventually.h"
#include "vesk_test/temp_dir.h"

namespace video_scene_sim {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vesk_test::Stream;

std::vector<std::string> sim(const std::vector<std::string>& arguments) {
  return vesk_test::program_command(VIDEO_SCENE_SIM_PATH, arguments);
}

// A file that cannot be opened reads as an empty string, not as an error. The test that kills the
// service relies on this, as it may poll before the record exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& line : lines) out << line << '\n';
}

// Every line read by the service's own replay reader.
std::vector<replay_format::ReplayEntry> read_replay(const std::string& text) {
  std::istringstream in(text);
  const replay_format::ReplayFile file = replay_format::parse_replay(in);
  // An error_line of 0 stands for no error. The check is not fatal, so after a bad line the caller
  // still gets the entries parse_replay returned.
  EXPECT_EQ(file.error_line, 0u) << file.error;
  return file.entries;
}

// A file in the form the record writes, without a pause at its start or two
// in a row: its record is the file itself.
const std::vector<std::string> kReplay = {
    R"({"timestamp":1000,"frac":15,"objects":[{"velocity":[16384,-16384],"box":[-16384,16384,2,3]}]})",
    R"({"sleep_ms":120})",
    R"({"raw_hex":"deadbeef00"})",
    R"({"timestamp":18446744073709551615,"frac":-2147483648,"objects":[{"velocity":[-2147483648,2147483647],"box":[-32768,32767,-1,0]},{}]})",
    R"({"sleep_ms":75})",
    R"({"disconnect":true})",
    R"({"sleep_ms":1})",
    R"({"objects":[{"box":[1,2,3,4]},{"velocity":[5,6]}]})",
    R"({"raw_hex":""})",
    R"({"sleep_ms":250})",
    R"({"timestamp":9007199254740993,"objects":[]})",
};

TEST(SimRecord, ARecordedReplayIsTheReplayItself) {
  vesk_test::TempDir dir;
  write_file(dir.file("in.jsonl"), kReplay);
  // No subscriber at all: the record still holds what the source produced.
  const vesk_test::Outcome run = vesk_test::run_to_end(
      sim({"--channel", "4", "--replay", dir.file("in.jsonl"), "--wait-subscribers", "0",
           "--record", dir.file("out.jsonl")}),
      "", {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The comparison is of text, so the order of the properties, the form of the numbers and the
  // place of each pause must come back unchanged.
  EXPECT_EQ(vesk_test::lines_of(read_file(dir.file("out.jsonl"))), kReplay);
}

TEST(SimRecord, ALoopIsRecordedAsOftenAsItIsSentUpToTheCount) {
  vesk_test::TempDir dir;
  write_file(dir.file("in.jsonl"), {R"({"timestamp":1,"objects":[]})", R"({"sleep_ms":10})",
                                    R"({"timestamp":2,"objects":[]})", R"({"sleep_ms":20})"});
  // --count counts messages, not pauses or passes: with two scenes a pass, 5 means two whole
  // passes and the first scene of a third. The 20 ms pause that ends the file falls between
  // passes, and no pause is written after the fifth scene, as no message follows it.
  const vesk_test::Outcome run = vesk_test::run_to_end(
      sim({"--channel", "4", "--replay", dir.file("in.jsonl"), "--loop", "--count", "5",
           "--wait-subscribers", "0", "--record", dir.file("out.jsonl")}),
      "", {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(vesk_test::lines_of(read_file(dir.file("out.jsonl"))),
            (std::vector<std::string>{
                R"({"timestamp":1,"objects":[]})", R"({"sleep_ms":10})",
                R"({"timestamp":2,"objects":[]})", R"({"sleep_ms":20})",
                R"({"timestamp":1,"objects":[]})", R"({"sleep_ms":10})",
                R"({"timestamp":2,"objects":[]})", R"({"sleep_ms":20})",
                R"({"timestamp":1,"objects":[]})"}));
}

TEST(SimRecord, GeneratedScenesWithTheirSchedule) {
  vesk_test::TempDir dir;
  const vesk_test::Outcome run = vesk_test::run_to_end(
      sim({"--channel", "4", "--count", "20", "--rate", "50", "--objects", "3", "--seed", "9",
           "--wait-subscribers", "0", "--record", dir.file("out.jsonl")}),
      "", {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<replay_format::ReplayEntry> entries = read_replay(read_file(dir.file("out.jsonl")));
  std::size_t scenes = 0;
  // Starting at 0 with a strict comparison below means the first timestamp must be above 0 as
  // well.
  std::uint64_t last_timestamp = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (const auto* scene = std::get_if<replay_format::SceneStep>(&entries[i].step)) {
      ++scenes;
      // Fatal, as the lines below dereference both.
      ASSERT_TRUE(scene->scene.timestamp && scene->scene.frac_bits);
      EXPECT_EQ(*scene->scene.frac_bits, 15);
      EXPECT_EQ(scene->scene.objects.size(), 3u);
      for (const auto& object : scene->scene.objects) EXPECT_TRUE(object.velocity && object.box);
      EXPECT_GT(*scene->scene.timestamp, last_timestamp);
      last_timestamp = *scene->scene.timestamp;
    } else {
      // 50 a second: 20 ms from one scene to the next, by the schedule.
      const auto* pause = std::get_if<replay_format::SleepStep>(&entries[i].step);
      // An entry that is neither scene nor pause fails here, before the null pointer is used.
      ASSERT_NE(pause, nullptr) << "line " << entries[i].line_number;
      EXPECT_EQ(pause->milliseconds, 20u) << "line " << entries[i].line_number;
      // Scenes sit at even indexes and pauses at odd ones, so a pause at the start or two in a row
      // would be caught.
      EXPECT_EQ(i % 2, 1u) << "one pause between two scenes";
    }
  }
  EXPECT_EQ(scenes, 20u);
  // 20 scenes and the 19 pauses between them; the last scene has no pause after it.
  EXPECT_EQ(entries.size(), 39u);

  // And the service sends it again.
  const vesk_test::Outcome again = vesk_test::run_to_end(
      sim({"--channel", "4", "--replay", dir.file("out.jsonl"), "--wait-subscribers", "0"}), "",
      {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  EXPECT_EQ(again.exit_code, 0) << again.err;
}

TEST(SimRecord, AKilledRunKeepsEveryLineWhole) {
  vesk_test::TempDir dir;
  vesk_test::ChildProcess service(
      sim({"--channel", "4", "--rate", "200", "--wait-subscribers", "0", "--record",
           dir.file("out.jsonl")}),
      {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  // With scenes and pauses taking turns, 40 lines are about 20 scenes, a tenth of a second at 200
  // a second. No --count is given, so the service is still sending when the signal comes.
  ASSERT_TRUE(vesk_test::eventually(
      [&] { return vesk_test::lines_of(read_file(dir.file("out.jsonl"))).size() >= 40; }));
  // SIGKILL cannot be caught, so the service gets no chance to flush or to mend the file: what is
  // read next had already reached it.
  service.signal(SIGKILL);
  // wait_exit gives the negated signal number for a process ended by a signal.
  ASSERT_EQ(service.wait_exit(), -SIGKILL);
  const std::string text = read_file(dir.file("out.jsonl"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // read_replay checks that the lines parse, and the count that those seen before the kill are
  // still there.
  EXPECT_GE(read_replay(text).size(), 40u);
}

// A file system that fills up after some lines: the line cut short is taken
// back out, so the file ends at a whole line and replays, and the service
// ends with 1 and the reason.
TEST(SimRecord, AWriteThatFailsPartWayLeavesWholeLinesAndEndsWithOne) {
  vesk_test::TempDir dir;
  const std::string record = dir.file("out.jsonl");
  // No --count is given, so reaching this size is what ends the run; 1000 scenes a second get
  // there quickly.
  constexpr std::size_t kLimit = 4096;
  const vesk_test::Outcome run = vesk_test::run_to_end(
      vesk_test::with_file_size_limit(
          kLimit, sim({"--channel", "4", "--wait-subscribers", "0", "--objects", "3",
                       "--rate", "1000", "--record", record})),
      "", {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("cannot write " + record + ": File too large"));
  const std::string text = read_file(record);
  ASSERT_FALSE(text.empty()) << "lines before the limit stay";
  // A partial write would fill the file up to the limit itself, 4096 bytes; a smaller size shows
  // that the piece was taken off again.
  EXPECT_LT(text.size(), kLimit) << "the line cut short at the limit stays";
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(read_replay(text).size(), vesk_test::lines_of(text).size());
}

TEST(SimRecord, AFileThatCannotBeWritten) {
  vesk_test::TempDir dir;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  // /dev/full can be opened but refuses writes with ENOSPC, so the failure comes while the service
  // runs and gives exit code 1.
  const vesk_test::Outcome full = vesk_test::run_to_end(
      sim({"--channel", "4", "--wait-subscribers", "0", "--record", "/dev/full"}), "", env);
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_THAT(full.err, HasSubstr("cannot write /dev/full: No space left on device"));

  // Here the file cannot even be created, which shows at the start: exit code 2, the same as for a
  // record that is the replay file.
  const std::string missing = dir.file("no/such/dir/out.jsonl");
  const vesk_test::Outcome absent = vesk_test::run_to_end(
      sim({"--channel", "4", "--wait-subscribers", "0", "--record", missing}), "", env);
  EXPECT_EQ(absent.exit_code, 2);
  EXPECT_THAT(absent.err, HasSubstr("cannot create " + missing));
  EXPECT_THAT(absent.out, Not(HasSubstr("serving"))) << "refused before anything is served";
}

struct SameFile {
  const char* name;
  // How the record's path is made to name the replay file: "" the very
  // path, "symlink" or "hardlink" another name for it.
  const char* link;
};

class SimRecordOverReplay : public ::testing::TestWithParam<SameFile> {};

// A record that is the replay file would cut it down as it is read: refused
// before anything is served, naming both, and the replay file is left whole.
TEST_P(SimRecordOverReplay, IsRefusedNamingBoth) {
  vesk_test::TempDir dir;
  const std::string replay = dir.file("in.jsonl");
  write_file(replay, kReplay);
  std::string record = replay;
  // Made into strings because == on two const char* would compare addresses, not text.
  if (std::string(GetParam().link) == "symlink") {
    record = dir.file("link.jsonl");
    ASSERT_EQ(::symlink(replay.c_str(), record.c_str()), 0);
  } else if (std::string(GetParam().link) == "hardlink") {
    record = dir.file("hard.jsonl");
    // Unlike a symlink, a hard link has nothing to follow: both paths are plain entries for one
    // inode, so comparing resolved paths would not find them equal.
    ASSERT_EQ(::link(replay.c_str(), record.c_str()), 0);
  }
  const vesk_test::Outcome run = vesk_test::run_to_end(
      sim({"--channel", "4", "--replay", replay, "--wait-subscribers", "0", "--record", record}),
      "", {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.err, HasSubstr("--record " + record + " is the same file as --replay " + replay));
  EXPECT_THAT(run.out, Not(HasSubstr("serving")));
  // Had the record been opened with truncation first, these lines would be gone.
  EXPECT_EQ(vesk_test::lines_of(read_file(replay)), kReplay);
}

// The lambda ends each test's name in path, symlink or hardlink; googletest needs these suffixes
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Names, SimRecordOverReplay,
                         ::testing::Values(SameFile{"path", ""}, SameFile{"symlink", "symlink"},
                                           SameFile{"hardlink", "hardlink"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same path before either exists is the same file too.
TEST(SimRecord, ARecordAtTheReplaysMissingPathIsRefusedAsTheSameFile) {
  vesk_test::TempDir dir;
  const std::string path = dir.file("absent.jsonl");
  const vesk_test::Outcome run = vesk_test::run_to_end(
      sim({"--channel", "4", "--replay", path, "--record", path}), "",
      {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  // With no file there is no inode to compare, so the two must be recognised by path. The error
  // names the clash rather than the missing replay file.
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.err, HasSubstr("is the same file as --replay " + path));
  // access returns nonzero for a missing file, so the refused run must not have created the
  // record.
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "nothing made";
}

}  // namespace
}  // namespace video_scene_sim
