// Recordings made by video-scene-record beside a block in pelorin-run, then
// replayed by video-scene-sim into a new block: for every timestamp both runs
// published, the very speeds and boxes of the live run, the last scene in
// both, and publications again after every disconnect in both.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record_test_support.h"
#include "round_trip_support.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace record_test {
namespace {

using vesk_test::ChildProcess;
using vesk_test::Stream;
using vesk_test::TempDir;

TEST(RecordRoundTrip, GeneratedScenesAcrossAServiceRestart) {
  TempDir dir;
  constexpr int kChannel = 11;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  const std::string recording = dir.file("recorded.jsonl");
  // The scenes, made on a channel nobody listens to.
  for (const char* seed : {"3", "4"}) {
    const vesk_test::Outcome making = vesk_test::run_to_end(
        sim_command({"--channel", std::to_string(kChannel + 100), "--count", "45", "--rate", "30",
                     "--seed", seed, "--wait-subscribers", "0", "--record",
                     dir.file(std::string("made-") + seed + ".jsonl")}),
        "", env);
    ASSERT_EQ(making.exit_code, 0) << making.err;
  }
  ChildProcess block(vesk_block_command(kChannel), env);
  ChildProcess recorder(
      recorder_command({"--channel", std::to_string(kChannel), "--output", recording}), env);
  // Two services one after the other: both subscribers lose the first and
  // find the second. Each keeps its own record too. They send generated
  // scenes, made beforehand, from a replay: a replay waits for every
  // subscriber to take each message, so nothing may be lost on the way.
  std::vector<std::string> produced;  // the scenes both services sent
  for (const char* seed : {"3", "4"}) {
    const std::string made = dir.file(std::string("made-") + seed + ".jsonl");
    const std::string own = dir.file(std::string("sim-") + seed + ".jsonl");
    ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--replay", made,
                                  "--wait-subscribers", "2", "--record", own}),
                     env);
    ASSERT_EQ(sim.wait_exit(), 0) << sim.text(Stream::err);
    const std::vector<std::string> scenes = without_pauses(read_lines(own));
    EXPECT_EQ(scenes.size(), 45u) << own;
    produced.insert(produced.end(), scenes.begin(), scenes.end());
  }
  ASSERT_NO_FATAL_FAILURE(finish_recorder(recorder, recording, 2));
  const BlockRun live = finish_block(block, produced);

  // What the recorder received is what the services sent, in order, every
  // scene once.
  EXPECT_EQ(expect_received_in_order(read_lines(recording), produced), produced.size());

  const BlockRun replayed = replay_into_block(dir, kChannel, recording);
  expect_same_publications(live, replayed, read_lines(recording), 1);
  // The first service's own record gives the live run's values too (for the
  // scenes of the first service that both blocks happened to publish).
  const BlockRun from_service = replay_into_block(dir, kChannel, dir.file("sim-3.jsonl"));
  expect_same_publications(live, from_service, read_lines(dir.file("sim-3.jsonl")), 0);
}

TEST(RecordRoundTrip, ReplayedScenesWithDamagedOnesAndDisconnects) {
  TempDir dir;
  constexpr int kChannel = 12;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  const std::vector<std::string> source = {
      R"({"timestamp":1000,"frac":15,"objects":[{"velocity":[16384,16384],"box":[-16384,-16384,32767,32767]},{"velocity":[8192,-8192],"box":[-32768,0,1,-1]}]})",
      R"({"sleep_ms":300})",
      R"({"raw_hex":"deadbeef00"})",
      R"({"sleep_ms":300})",
      R"({"timestamp":9007199254740993,"frac":8,"objects":[{"velocity":[-2147483648,2147483647],"box":[256,-256,3,1000]}]})",
      R"({"sleep_ms":300})",
      R"({"timestamp":7777,"objects":[{"velocity":[1,1],"box":[1,1,1,1]}]})",
      R"({"sleep_ms":300})",
      R"({"timestamp":5000,"frac":12,"objects":[{"box":[1,2,3,4]},{"velocity":[4096,2048],"box":[409,-409,800,600]},{"velocity":[-4096,1024]}]})",
      R"({"sleep_ms":300})",
      R"({"disconnect":true})",
      R"({"sleep_ms":3000})",
      R"({"timestamp":18446744073709551615,"frac":10,"objects":[{"velocity":[1024,-1024],"box":[512,512,256,128]}]})",
      R"({"sleep_ms":300})",
      R"({"raw_hex":""})",
      R"({"sleep_ms":300})",
      R"({"timestamp":8000,"frac":0,"objects":[{"velocity":[3,4],"box":[-3,4,5,6]}]})",
      R"({"sleep_ms":300})",
      R"({"disconnect":true})",
      R"({"sleep_ms":3000})",
      R"({"timestamp":9000,"frac":37,"objects":[{"velocity":[-3,5],"box":[-32768,32767,100,7]}]})",
      R"({"sleep_ms":300})",
  };
  write_lines(dir.file("source.jsonl"), source);
  const std::string recording = dir.file("recorded.jsonl");
  ChildProcess block(vesk_block_command(kChannel), env);
  ChildProcess recorder(
      recorder_command({"--channel", std::to_string(kChannel), "--output", recording}), env);
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--replay",
                                dir.file("source.jsonl"), "--wait-subscribers", "2", "--record",
                                dir.file("service.jsonl")}),
                   env);
  ASSERT_EQ(sim.wait_exit(), 0) << sim.text(Stream::err);
  // Two disconnects of the file and the one at its end.
  ASSERT_NO_FATAL_FAILURE(finish_recorder(recorder, recording, 3));
  const BlockRun live = finish_block(block, source);

  const std::vector<std::string> recorded = read_lines(recording);
  std::vector<std::string> expected = without_pauses(source);
  expected.push_back(R"({"disconnect":true})");
  EXPECT_EQ(without_pauses(recorded), expected) << "every message as the source sent it";

  // The service's own record is the source but for its last pause, which no
  // message follows.
  EXPECT_EQ(read_lines(dir.file("service.jsonl")),
            std::vector<std::string>(source.begin(), source.end() - 1));

  std::size_t bad = 0;
  for (const auto& text : live.log_texts) bad += text == "Received bad scene data\n";
  EXPECT_EQ(bad, 2u);
  for (const auto& [name, file] : {std::pair<const char*, std::string>{"recorder", recording},
                                   {"service", dir.file("service.jsonl")}}) {
    SCOPED_TRACE(std::string("the ") + name + "'s record");
    const BlockRun replayed = replay_into_block(dir, kChannel, file);
    expect_same_publications(live, replayed, read_lines(file), 2);
    // The damaged messages were damaged again: the same log lines, in order.
    EXPECT_EQ(replayed.log_texts, live.log_texts);
  }
}

// Scenes of real pedestrians, kept from a run of video-scene-sim's video
// source on the sample video vtest.avi of Debian's opencv-doc (`--video
// vtest.avi --count 60 --record`): objects that come and go, speed up and
// stop. The fixture runs where there is no video source (the ARM build).
TEST(RecordRoundTrip, AReplayRecordedFromAVideoRun) {
  TempDir dir;
  constexpr int kChannel = 13;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  const std::string fixture = std::string(VESK_RECORD_TEST_DATA) + "/pedestrians.jsonl";
  const std::string recording = dir.file("recorded.jsonl");
  ChildProcess block(vesk_block_command(kChannel), env);
  ChildProcess recorder(
      recorder_command({"--channel", std::to_string(kChannel), "--output", recording}), env);
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--replay", fixture,
                                "--wait-subscribers", "2"}),
                   env);
  ASSERT_EQ(sim.wait_exit(), 0) << sim.text(Stream::err);
  ASSERT_NO_FATAL_FAILURE(finish_recorder(recorder, recording, 1));
  const BlockRun live = finish_block(block, read_lines(fixture));

  std::vector<std::string> expected = without_pauses(read_lines(fixture));
  ASSERT_EQ(expected.size(), 60u);
  expected.push_back(R"({"disconnect":true})");
  EXPECT_EQ(without_pauses(read_lines(recording)), expected);

  // The live block saw the pedestrians: several of them at once.
  std::size_t most = 0;
  for (const auto& [timestamp, published] : live.by_timestamp) {
    most = std::max(most, published.speeds.size());
  }
  EXPECT_GE(most, 4u);

  const BlockRun replayed = replay_into_block(dir, kChannel, recording);
  expect_same_publications(live, replayed, read_lines(recording), 0);
}

}  // namespace
}  // namespace record_test
