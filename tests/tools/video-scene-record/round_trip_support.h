// What the round trips share: a block in pelorin-run and what it
// published, a recorder ended once its file holds what it should, a
// recording replayed into a new block, and the comparison of two runs.
#ifndef VIDEO_SCENE_RECORD_TEST_ROUND_TRIP_SUPPORT_H
#define VIDEO_SCENE_RECORD_TEST_ROUND_TRIP_SUPPORT_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vesk_test/child_process.h"
#include "vesk_test/temp_dir.h"

namespace record_test {

// What a block published for one scene: its speeds and boxes, as bits, so
// that equal means the very same floats.
struct Published {
  std::vector<std::uint32_t> speeds;
  std::vector<std::array<std::uint32_t, 4>> boxes;
  bool operator==(const Published& other) const {
    return speeds == other.speeds && boxes == other.boxes;
  }
};

struct BlockRun {
  std::map<std::uint64_t, Published> by_timestamp;
  std::vector<std::string> log_texts;
  // The timestamp of the last scene the block was sent.
  std::uint64_t last_sent = 0;
};

// Ends the recorder once the recording holds `disconnects` disconnect lines.
void finish_recorder(vesk_test::ChildProcess& recorder, const std::string& recording,
                     std::size_t disconnects);

// Ends the block once it has published the last scene of `sent` (the
// replay lines it was sent: nothing follows that scene, so the block keeps
// it until it publishes it), reads what it wrote, and checks that every
// scene it published is one of `sent`, in their order.
BlockRun finish_block(vesk_test::ChildProcess& block, const std::vector<std::string>& sent);

// The recording replayed by video-scene-sim into a new block.
BlockRun replay_into_block(const vesk_test::TempDir& dir, int channel, const std::string& recording);

// For every timestamp both runs published, the same values; among them the
// last scene of the recording whenever the live run was sent that scene
// last too; and both runs publish again after each of the recording's
// disconnects that scenes follow (`disconnects` of them). Which other
// scenes a block skips depends on when its processing calls come (it
// keeps only its latest scene), so no count of them is asked for.
void expect_same_publications(const BlockRun& live, const BlockRun& replayed,
                              const std::vector<std::string>& recording, std::size_t disconnects);

// The scene lines of `received` are lines of `produced`, in the same order,
// each received once at most; returns how many.
std::size_t expect_received_in_order(const std::vector<std::string>& received,
                                     const std::vector<std::string>& produced);

}  // namespace record_test

#endif  // VIDEO_SCENE_RECORD_TEST_ROUND_TRIP_SUPPORT_H
