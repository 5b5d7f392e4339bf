// A run of video-scene-sim's video source on a video the test makes,
// recorded by the service itself and by video-scene-record beside a block,
// then each record replayed into a new block.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record_test_support.h"
#include "round_trip_support.h"
#include "synthetic_video.h"
#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace record_test {
namespace {

using vesk_test::ChildProcess;
using vesk_test::Stream;
using vesk_test::TempDir;

TEST(RecordRoundTrip, AVideoRunRecordedByTheServiceAndTheRecorder) {
  TempDir dir;
  constexpr int kChannel = 14;
  const vss_video_test::SyntheticVideo video = vss_video_test::three_rectangles();
  ASSERT_TRUE(vss_video_test::write_video(video, dir.file("video.mkv")));
  const vesk_test::Environment env{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}};
  const std::string recording = dir.file("recorded.jsonl");
  const std::string own = dir.file("service.jsonl");
  ChildProcess block(vesk_block_command(kChannel), env);
  ChildProcess recorder(
      recorder_command({"--channel", std::to_string(kChannel), "--output", recording}), env);
  ChildProcess sim(sim_command({"--channel", std::to_string(kChannel), "--video",
                                dir.file("video.mkv"), "--wait-subscribers", "2", "--record", own}),
                   env);
  ASSERT_EQ(sim.wait_exit(), 0) << sim.text(Stream::err);
  ASSERT_NO_FATAL_FAILURE(finish_recorder(recorder, recording, 1));
  const std::vector<std::string> own_lines = read_lines(own);
  const BlockRun live = finish_block(block, own_lines);

  // The service's record: one scene a frame, paced by the frames' times
  // (25 a second: a pause of 40 ms between each two).
  const std::vector<std::string> produced = without_pauses(own_lines);
  EXPECT_EQ(produced.size(), static_cast<std::size_t>(video.frames));
  ASSERT_EQ(own_lines.size(), 2 * produced.size() - 1);
  for (std::size_t i = 1; i < own_lines.size(); i += 2) {
    EXPECT_EQ(own_lines[i], R"({"sleep_ms":40})") << "line " << i + 1;
  }
  // The video source drops a frame only for a subscriber with four frames
  // already waiting beyond what its socket's buffer holds. A few dozen
  // scenes of three objects fit in that buffer many times over, however
  // late the recorder reads them, and its subscriber drops nothing: it
  // receives every scene, in order.
  EXPECT_EQ(expect_received_in_order(read_lines(recording), produced), produced.size());

  // The block saw the three rectangles.
  std::size_t most = 0;
  for (const auto& [timestamp, published] : live.by_timestamp) {
    most = std::max(most, published.speeds.size());
  }
  EXPECT_EQ(most, 3u);

  for (const auto& [name, file] :
       {std::pair<const char*, std::string>{"recorder", recording}, {"service", own}}) {
    SCOPED_TRACE(std::string("the ") + name + "'s record");
    const BlockRun replayed = replay_into_block(dir, kChannel, file);
    expect_same_publications(live, replayed, read_lines(file), 0);
  }
}

}  // namespace
}  // namespace record_test
