#include "round_trip_support.h"

#include <signal.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "record_test_support.h"
#include "vesk_test/eventually.h"
#include "vesk_test/pelorin_lines.h"

namespace record_test {

using vesk_test::ChildProcess;
using vesk_test::Stream;
using vesk_test::TempDir;

namespace {

// A float as its bits.
std::uint32_t bits(float value) {
  // Comparing bits is stricter than comparing floats: 0.0f and -0.0f differ here, while a NaN
  // equals a NaN of the same bits.
  std::uint32_t out;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

// The timestamps of the scenes after each disconnect line of the recording
// that scenes follow.
std::vector<std::vector<std::uint64_t>> scenes_after_disconnects(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::uint64_t>> after;
  for (const auto& line : lines) {
    const nlohmann::json value = parse_line(line);
    if (value.contains("disconnect")) {
      // Each disconnect opens a new group, and scenes before the first one are dropped. Timestamp
      // 1, disconnect, timestamp 2, disconnect gives {{2}}: the empty group at the end is taken
      // off again, as nothing follows it.
      after.emplace_back();
    } else if (!after.empty() && value.contains("timestamp")) {
      after.back().push_back(value["timestamp"].get<std::uint64_t>());
    }
  }
  while (!after.empty() && after.back().empty()) after.pop_back();
  return after;
}

// The timestamps of the scene lines of `lines`, in order.
std::vector<std::uint64_t> scene_timestamps(const std::vector<std::string>& lines) {
  std::vector<std::uint64_t> timestamps;
  for (const auto& line : lines) {
    const nlohmann::json value = parse_line(line);
    if (value.contains("timestamp")) timestamps.push_back(value["timestamp"].get<std::uint64_t>());
  }
  return timestamps;
}

bool published_any(const BlockRun& run, const std::vector<std::uint64_t>& timestamps) {
  for (const auto t : timestamps) {
    if (run.by_timestamp.count(t) != 0) return true;
  }
  return false;
}

}  // namespace

// Ends the recorder once the recording holds `disconnects` disconnect lines.
void finish_recorder(ChildProcess& recorder, const std::string& recording, std::size_t disconnects) {
  ASSERT_TRUE(vesk_test::eventually([&] {
    // The whole file is read again at each try, and the count must be exact: once a further
    // disconnect is recorded, the wait can no longer succeed.
    std::size_t seen = 0;
    for (const auto& line : read_lines(recording)) seen += parse_line(line).contains("disconnect");
    return seen == disconnects;
  })) << recorder.text(Stream::err);
  recorder.signal(SIGTERM);
  ASSERT_EQ(recorder.wait_exit(), 0) << recorder.text(Stream::err);
}

// Ends the block once it has published the last scene it was sent, reads
// what it wrote, and checks that it published scenes it was sent, in order.
BlockRun finish_block(ChildProcess& block, const std::vector<std::string>& sent) {
  const std::vector<std::uint64_t> scenes = scene_timestamps(sent);
  BlockRun run;
  if (!scenes.empty()) {
    run.last_sent = scenes.back();
    // The boxes line comes second of the pair: once it is read, both are.
    EXPECT_TRUE(vesk_test::eventually([&] {
      for (const auto& p : vesk_test::parse_publications(block.lines(Stream::out))) {
        if (p.is_boxes() && p.timestamp == run.last_sent) return true;
      }
      return false;
    })) << "the last scene sent, " << run.last_sent << ", never published\n"
        << block.text(Stream::err);
  }
  block.signal(SIGTERM);
  const auto exit_code = block.wait_exit();
  EXPECT_EQ(exit_code, 0) << block.text(Stream::err);
  const auto publications = vesk_test::parse_publications(block.lines(Stream::out));
  std::size_t at = 0;  // where in `scenes` the last publication was
  for (std::size_t i = 0; i + 1 < publications.size(); ++i) {
    if (!publications[i].is_speeds()) continue;
    const std::uint64_t timestamp = publications[i].timestamp;
    EXPECT_TRUE(publications[i + 1].is_boxes()) << "speeds without their boxes";
    Published published;
    for (float v : publications[i].values) published.speeds.push_back(bits(v));
    for (const auto& box : publications[i + 1].boxes) {
      published.boxes.push_back({bits(box[0]), bits(box[1]), bits(box[2]), bits(box[3])});
    }
    const auto [entry, fresh] = run.by_timestamp.emplace(timestamp, published);
    EXPECT_TRUE(fresh || entry->second == published)
        << "timestamp " << timestamp << " published twice, differently";
    // The latest scene again, or one sent after it.
    const auto found = std::find(scenes.begin() + static_cast<std::ptrdiff_t>(at), scenes.end(),
                                 timestamp);
    EXPECT_NE(found, scenes.end()) << "timestamp " << timestamp
                                   << " published but not sent, or out of order";
    if (found != scenes.end()) at = static_cast<std::size_t>(found - scenes.begin());
  }
  for (const auto& record : vesk_test::parse_log_records(block.lines(Stream::err))) {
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
  return finish_block(block, read_lines(recording));
}

// The checks every round trip makes; `disconnects` is how many of the
// recording's disconnects scenes follow.
void expect_same_publications(const BlockRun& live, const BlockRun& replayed,
                              const std::vector<std::string>& recording, std::size_t disconnects) {
  for (const auto& [timestamp, published] : live.by_timestamp) {
    const auto other = replayed.by_timestamp.find(timestamp);
    if (other == replayed.by_timestamp.end()) continue;
    EXPECT_TRUE(published == other->second) << "timestamp " << timestamp;
  }
  // Each block publishes the last scene it is sent: when that is the same
  // scene, both have it.
  const std::vector<std::uint64_t> scenes = scene_timestamps(recording);
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(replayed.last_sent, scenes.back());
  if (live.last_sent == scenes.back()) {
    EXPECT_EQ(live.by_timestamp.count(scenes.back()), 1u) << "live run, the last scene";
    EXPECT_EQ(replayed.by_timestamp.count(scenes.back()), 1u) << "replayed run, the last scene";
  }
  const auto after = scenes_after_disconnects(recording);
  ASSERT_EQ(after.size(), disconnects);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_TRUE(published_any(live, after[i])) << "live run, after disconnect " << i;
    EXPECT_TRUE(published_any(replayed, after[i])) << "replayed run, after disconnect " << i;
  }
}

// A single forward pass: for sent a, b, c, d and received a, c, the position goes to 1, skips b,
// ends at 3, and 2 is returned. Received c, a fails, since the search for a starts past it.
std::size_t expect_received_in_order(const std::vector<std::string>& received,
                                     const std::vector<std::string>& produced) {
  std::size_t found = 0;
  std::size_t at = 0;  // the first produced line not yet matched
  for (const auto& line : without_pauses(received)) {
    if (parse_line(line).contains("disconnect")) continue;
    while (at < produced.size() && produced[at] != line) ++at;
    EXPECT_LT(at, produced.size()) << "received but not sent, twice, or out of order: " << line;
    if (at == produced.size()) break;
    ++at;  // each line sent is received once at most
    ++found;
  }
  return found;
}

}  // namespace record_test
