// The VeskBlock feeding the example ExposureLimitBlock in a graph of
// pelorin-run, on scenes replayed by video-scene-sim: for every publication
// of speeds, one exposure limit of the same timestamp, with the values the
// rule gives for it.
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "programs.h"

namespace vesk_system {
namespace {

constexpr int kChannel = 9;

// Scene lines of the replay format; the speeds at 640 x 480 are those the
// replay test works out (200 and 100 px/s for the first). Beside each, the
// fastest speed and the exposure limit for 2 pixels of blur within 40 ms:
// floor(2000000 / fastest), or 40000 when that is longer or nothing moves.
struct Case {
  std::string scene;
  std::uint64_t timestamp;
  float fastest;
  std::uint32_t exposure_us;
};

const std::vector<Case> kCases = {
    {R"({"timestamp":1000,"frac":15,"objects":[{"velocity":[16384,16384],"box":[-16384,-16384,32767,32767]},{"velocity":[8192,-8192],"box":[-32768,0,1,-1]}]})",
     1000, 200.0f, 10000},
    // 48.02 px/s allows 41646 us: the longest, 40000, is the limit.
    {R"({"timestamp":3000,"frac":37,"objects":[{"velocity":[-3,5],"box":[-32768,32767,100,7]},{"velocity":[0,0],"box":[0,0,0,0]}]})",
     3000, 48.023433685302734f, 40000},
    {R"({"timestamp":6000,"frac":15,"objects":[]})", 6000, 0.0f, 40000},
    {R"({"timestamp":8000,"frac":0,"objects":[{"velocity":[3,4],"box":[-3,4,5,6]},{"velocity":[-6,8],"box":[1,1,1,1]}]})",
     8000, 2715.2900390625f, 736},
    // An object without a velocity has no speed; one without a box still has.
    {R"({"timestamp":5000,"frac":12,"objects":[{"box":[1,2,3,4]},{"velocity":[4096,2048],"box":[409,-409,800,600]},{"velocity":[-4096,1024]}]})",
     5000, 341.7601623535156f, 5852},
    {R"({"timestamp":9007199254740993,"frac":8,"objects":[{"velocity":[-2147483648,2147483647],"box":[256,-256,3,1000]}]})",
     9007199254740993u, 3355443200.0f, 0},
};

std::string write_file(const TempDir& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir.file(name)) << text;
  return dir.file(name);
}

TEST(GraphTest, EachSpeedsPublicationGetsOneExposureLimitByTheRule) {
  TempDir dir;
  std::string replay;
  for (const Case& c : kCases) replay += c.scene + "\n{\"sleep_ms\":300}\n";
  const std::string replay_file = write_file(dir, "scenes.jsonl", replay);
  const std::string graph = write_file(
      dir, "graph.json",
      R"({"plugins":[")" + plugin_path() + R"(",")" + exposure_limit_plugin_path() +
          R"("],"blocks":[)"
          R"({"name":"vesk","type":"VeskBlock","config":{"width":640,"height":480,"channel_num":)" +
          std::to_string(kChannel) +
          R"(,"debug_box":false}},)"
          R"({"name":"limit","type":"ExposureLimitBlock","config":{"max_blur_px":2,"max_exposure_us":40000}}],)"
          R"("connections":[{"from":"vesk.object_pixel_velocities","to":"limit.object_pixel_velocities"}]})");
  SceneService service(dir, kChannel, {"--replay", replay_file, "--wait-subscribers", "1"});
  ChildProcess run(program_command(pelorin_run_path(),
                                   {"--graph", graph, "--log-format", "json", "--max-messages",
                                    std::to_string(kCases.size())}),
                   {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_EQ(run.wait_exit(), 0);

  // Timestamp -> (fastest, exposure) of each limit, in the order published.
  std::vector<std::uint64_t> speeds_timestamps;
  std::map<std::uint64_t, std::pair<float, std::uint32_t>> limits;
  std::optional<std::uint64_t> unanswered;
  for (const std::string& line : run.lines(Stream::out)) {
    const auto json = nlohmann::json::parse(line);
    const std::string port = json.at("port");
    if (port == "object_pixel_velocities") {
      EXPECT_EQ(json.at("block"), "vesk");
      EXPECT_FALSE(unanswered) << "speeds without a limit before " << line;
      unanswered = json.at("timestamp").get<std::uint64_t>();
      speeds_timestamps.push_back(*unanswered);
    } else if (port == "exposure_limit") {
      EXPECT_EQ(json.at("block"), "limit");
      const auto timestamp = json.at("timestamp").get<std::uint64_t>();
      ASSERT_TRUE(unanswered) << "a limit for no speeds: " << line;
      EXPECT_EQ(timestamp, *unanswered) << line;
      unanswered.reset();
      limits[timestamp] = {json.at("fastest_px_s").get<float>(),
                           json.at("exposure_us").get<std::uint32_t>()};
    }
  }
  EXPECT_FALSE(unanswered) << "the last speeds got no limit";
  ASSERT_EQ(speeds_timestamps.size(), kCases.size());
  for (const Case& c : kCases) {
    const auto found = limits.find(c.timestamp);
    ASSERT_NE(found, limits.end()) << c.timestamp;
    EXPECT_EQ(found->second.first, c.fastest) << c.timestamp;
    EXPECT_EQ(found->second.second, c.exposure_us) << c.timestamp;
  }
}

}  // namespace
}  // namespace vesk_system
