// Recordings made by video-scene-record beside a block in pelorin-run, then
// replayed by video-scene-sim into a new block: for every timestamp both runs
// published, the very speeds and boxes of the live run, and publications
// again after every disconnect in both.
#include <signal.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelorin_output.h"
#include "record_test_support.h"
#include "vesk_test/child_process.h"
#include "vesk_test/eventually.h"
#include "vesk_test/temp_dir.h"

namespace record_test {
namespace {

using vesk_test::ChildProcess;
using vesk_test::Stream;
using vesk_test::TempDir;

// What a block published for one scene: its speeds and boxes, as bits, so
// that equal means the very same floats.
struct Published {
  std::vector<std::uint32_t> speeds;
  std::vector<std::array<std::uint32_t, 4>> boxes;
  bool operator==(const Published& other) const {
    return speeds == other.speeds && boxes == other.boxes;
  }
};

std::uint32_t bits(float value) {
  std::uint32_t out;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

struct BlockRun {
  std::map<std::uint64_t, Published> by_timestamp;
  std::vector<std::string> log_texts;
};

// Ends the recorder once the recording holds `disconnects` disconnect lines.
void finish_recorder(ChildProcess& recorder, const std::string& recording, std::size_t disconnects) {
  ASSERT_TRUE(vesk_test::eventually([&] {
    std::size_t seen = 0;
    for (const auto& line : read_lines(recording)) seen += parse_line(line).contains("disconnect");
    return seen == disconnects;
  })) << recorder.text(Stream::err);
  recorder.signal(SIGTERM);
  ASSERT_EQ(recorder.wait_exit(), 0) << recorder.text(Stream::err);
}

// Ends the block and reads what it wrote.
BlockRun finish_block(ChildProcess& block) {
  block.signal(SIGTERM);
  const auto exit_code = block.wait_exit();
  EXPECT_EQ(exit_code, 0) << block.text(Stream::err);
  BlockRun run;
  const auto publications = vesk_system::parse_publications(block.lines(Stream::out));
  for (std::size_t i = 0; i + 1 < publications.size(); ++i) {
    if (!publications[i].is_speeds()) continue;
    EXPECT_TRUE(publications[i + 1].is_boxes()) << "speeds without their boxes";
    Published published;
    for (float v : publications[i].values) published.speeds.push_back(bits(v));
    for (const auto& box : publications[i + 1].boxes) {
      published.boxes.push_back({bits(box[0]), bits(box[1]), bits(box[2]), bits(box[3])});
    }
    const auto [at, fresh] = run.by_timestamp.emplace(publications[i].timestamp, published);
    EXPECT_TRUE(fresh || at->second == published)
        << "timestamp " << publications[i].timestamp << " published twice, differently";
  }
  for (const auto& record : vesk_system::parse_log_records(block.lines(Stream::err))) {
    run.log_texts.push_back(record.text);
  }
  return run;
}

// The recording replayed by video-scene-sim into a new block.
BlockRun replay_into_block(const TempDir& dir, int channel, const std::string& recording) {
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  ChildProcess block(vesk_block_command(channel), env);
  ChildProcess replay(sim_command({"--channel", std::to_string(channel), "--replay", recording,
                                   "--wait-subscribers", "1"}),
                      env);
  EXPECT_EQ(replay.wait_exit(), 0) << replay.text(Stream::err);
  return finish_block(block);
}

// The timestamps of the scenes after each disconnect line of the recording
// that scenes follow.
std::vector<std::vector<std::uint64_t>> scenes_after_disconnects(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::uint64_t>> after;
  for (const auto& line : lines) {
    const nlohmann::json value = parse_line(line);
    if (value.contains("disconnect")) {
      after.emplace_back();
    } else if (!after.empty() && value.contains("timestamp")) {
      after.back().push_back(value["timestamp"].get<std::uint64_t>());
    }
  }
  while (!after.empty() && after.back().empty()) after.pop_back();
  return after;
}

bool published_any(const BlockRun& run, const std::vector<std::uint64_t>& timestamps) {
  for (const auto t : timestamps) {
    if (run.by_timestamp.count(t) != 0) return true;
  }
  return false;
}

// The checks every round trip makes; `disconnects` is how many of the
// recording's disconnects scenes follow.
void expect_same_publications(const BlockRun& live, const BlockRun& replayed,
                              const std::vector<std::string>& recording, std::size_t disconnects,
                              std::size_t at_least_common) {
  std::size_t common = 0;
  for (const auto& [timestamp, published] : live.by_timestamp) {
    const auto other = replayed.by_timestamp.find(timestamp);
    if (other == replayed.by_timestamp.end()) continue;
    ++common;
    EXPECT_TRUE(published == other->second) << "timestamp " << timestamp;
  }
  EXPECT_GE(common, at_least_common) << "timestamps published in both runs";
  const auto after = scenes_after_disconnects(recording);
  ASSERT_EQ(after.size(), disconnects);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_TRUE(published_any(live, after[i])) << "live run, after disconnect " << i;
    EXPECT_TRUE(published_any(replayed, after[i])) << "replayed run, after disconnect " << i;
  }
}

TEST(RecordRoundTrip, GeneratedScenesAcrossAServiceRestart) {
  TempDir dir;
  constexpr int kChannel = 11;
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  const std::string recording = dir.file("recorded.jsonl");
  ChildProcess block(vesk_block_command(kChannel), env);
  ChildProcess recorder(
      recorder_command({"--channel", std::to_string(kChannel), "--output", recording}), env);
  // Two services one after the other: both subscribers lose the first and
  // find the second. Each keeps its own record too.
  std::vector<std::string> produced;  // the scenes both services sent
  for (const char* seed : {"3", "4"}) {
    const std::string own = dir.file(std::string("sim-") + seed + ".jsonl");
    ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--count", "45", "--rate",
                                  "30", "--seed", seed, "--wait-subscribers", "2", "--record", own}),
                     env);
    ASSERT_EQ(sim.wait_exit(), 0) << sim.text(Stream::err);
    const std::vector<std::string> scenes = without_pauses(read_lines(own));
    EXPECT_EQ(scenes.size(), 45u) << own;
    produced.insert(produced.end(), scenes.begin(), scenes.end());
  }
  ASSERT_NO_FATAL_FAILURE(finish_recorder(recorder, recording, 2));
  const BlockRun live = finish_block(block);

  // What the recorder received is what the services sent, in order (a slow
  // subscriber may lose some).
  std::size_t received = 0;
  std::size_t at = 0;
  for (const auto& line : without_pauses(read_lines(recording))) {
    if (parse_line(line).contains("disconnect")) continue;
    while (at < produced.size() && produced[at] != line) ++at;
    ASSERT_LT(at, produced.size()) << "received but not sent, or out of order: " << line;
    ++received;
  }
  EXPECT_GE(received, 20u);

  const BlockRun replayed = replay_into_block(dir, kChannel, recording);
  expect_same_publications(live, replayed, read_lines(recording), 1, 10);
  // The first service's own record gives the live run's values too.
  const BlockRun from_service = replay_into_block(dir, kChannel, dir.file("sim-3.jsonl"));
  expect_same_publications(live, from_service, read_lines(dir.file("sim-3.jsonl")), 0, 10);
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
  const BlockRun live = finish_block(block);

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
    expect_same_publications(live, replayed, read_lines(file), 2, 6);
    // The damaged messages were damaged again: the same log lines, in order.
    EXPECT_EQ(replayed.log_texts, live.log_texts);
  }
}

}  // namespace
}  // namespace record_test
