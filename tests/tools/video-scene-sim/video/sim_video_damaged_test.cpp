// video-scene-sim --video on a file damaged after it was written (cut short
// by a full disk, bytes flipped on the way): the scenes of the frames that
// can be read are sent, the run ends as at any end (exit 0), and one line
// on standard error says how many of the frames the container announced
// were read.
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim_video_fixture.h"
#include "vesk_test/temp_dir.h"

namespace vss_video_test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

using vesk_test::read_file;

struct Damage {
  const char* name;
  // Of the frame data (the AVI's "movi" list to its index): where the
  // damage starts, in parts of a hundred, and whether the rest is cut away
  // or the bits of the next frame's chunk length there are flipped.
  int at_percent;
  bool cut;
};

class SimDamagedVideo : public SimVideoTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(SimDamagedVideo, SaysHowManyOfTheAnnouncedFramesWereRead) {
  SyntheticVideo video = short_video();
  video.frames = 60;
  const std::string avi = files_.file("damaged.avi");
  ASSERT_TRUE(write_video(video, avi));
  std::string bytes = read_file(avi);
  const std::size_t movi = bytes.find("movi");
  const std::size_t index = bytes.rfind("idx1");
  ASSERT_NE(movi, std::string::npos);
  ASSERT_TRUE(index != std::string::npos && index > movi);
  const std::size_t at = movi + (index - movi) * static_cast<std::size_t>(GetParam().at_percent) / 100;
  if (GetParam().cut) {
    bytes.resize(at);
  } else {
    const std::size_t chunk = bytes.find("00d", at);
    ASSERT_LT(chunk + 8, index);
    for (std::size_t i = chunk + 4; i < chunk + 8; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  }
  std::ofstream(avi, std::ios::binary | std::ios::trunc) << bytes;

  std::string errors;
  const auto scenes = receive_all({"--video", avi, "--max-rate"}, nullptr, &errors);
  ASSERT_LT(scenes.size(), 60u) << errors;
  EXPECT_THAT(errors, HasSubstr("video-scene-sim: video " + avi + " ended after " +
                                std::to_string(scenes.size()) +
                                " of the 60 frames its container announces: the file is damaged "
                                "or cut short\n"));
}

INSTANTIATE_TEST_SUITE_P(Damages, SimDamagedVideo,
                         ::testing::Values(Damage{"cut_at_a_quarter", 25, true},
                                           Damage{"cut_at_half", 50, true},
                                           Damage{"flipped_at_a_quarter", 25, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimVideoTest, AWholeVideoEndsWithoutANote) {
  SyntheticVideo video = short_video();
  video.frames = 60;
  const std::string avi = files_.file("whole.avi");
  ASSERT_TRUE(write_video(video, avi));
  std::string errors;
  const auto scenes = receive_all({"--video", avi, "--max-rate"}, nullptr, &errors);
  EXPECT_EQ(scenes.size(), 60u);
  EXPECT_EQ(errors, "");
}

}  // namespace
}  // namespace vss_video_test
