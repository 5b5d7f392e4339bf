// The VeskBlock feeding the example ExposureLimitBlock in a graph of
// pelorin-run, on scenes replayed by video-scene-sim: for every publication
// of speeds, one exposure limit of the same timestamp, with the values the
// rule gives for it.
#include <signal.h>

#include <cmath>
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
const std::string kPedestrians = VESK_PEDESTRIANS_REPLAY;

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

// The VeskBlock at 640 x 480 on `channel`, feeding the limit block: 2 pixels
// of blur within 40 ms.
std::string write_graph(const TempDir& dir, int channel) {
  return write_file(
      dir, "graph.json",
      R"({"plugins":[")" + plugin_path() + R"(",")" + exposure_limit_plugin_path() +
          R"("],"blocks":[)"
          R"({"name":"vesk","type":"VeskBlock","config":{"width":640,"height":480,"channel_num":)" +
          std::to_string(channel) +
          R"(,"debug_box":false}},)"
          R"({"name":"limit","type":"ExposureLimitBlock","config":{"max_blur_px":2,"max_exposure_us":40000}}],)"
          R"("connections":[{"from":"vesk.object_pixel_velocities","to":"limit.object_pixel_velocities"}]})");
}

struct Limit {
  std::uint64_t timestamp;
  float fastest;
  std::uint32_t exposure_us;
};

// The limit lines, each checked to follow the speeds line of its
// timestamp, with the speeds of each.
struct Pairs {
  std::vector<std::vector<float>> speeds;
  std::vector<Limit> limits;
};

Pairs pairs_of(const std::vector<std::string>& lines) {
  Pairs pairs;
  // The timestamp of speeds that no limit has answered yet.
  bool waiting = false;
  std::uint64_t awaited = 0;
  for (const std::string& line : lines) {
    const auto json = nlohmann::json::parse(line);
    const std::string port = json.at("port");
    if (port == "object_pixel_velocities") {
      EXPECT_EQ(json.at("block"), "vesk");
      EXPECT_FALSE(waiting) << "speeds without a limit before " << line;
      waiting = true;
      awaited = json.at("timestamp").get<std::uint64_t>();
      std::vector<float> speeds;
      for (const auto& value : json.at("values")) {
        speeds.push_back(value.is_null() ? std::nanf("") : value.get<float>());
      }
      pairs.speeds.push_back(std::move(speeds));
    } else if (port == "exposure_limit") {
      EXPECT_EQ(json.at("block"), "limit");
      const auto timestamp = json.at("timestamp").get<std::uint64_t>();
      EXPECT_TRUE(waiting) << "a limit for no speeds: " << line;
      EXPECT_EQ(timestamp, awaited) << line;
      waiting = false;
      pairs.limits.push_back(Limit{timestamp, json.at("fastest_px_s").get<float>(),
                                   json.at("exposure_us").get<std::uint32_t>()});
    }
  }
  EXPECT_FALSE(waiting) << "the last speeds got no limit";
  return pairs;
}

TEST(GraphTest, EachSpeedsPublicationGetsOneExposureLimitByTheRule) {
  TempDir dir;
  std::string replay;
  for (const Case& c : kCases) replay += c.scene + "\n{\"sleep_ms\":300}\n";
  const std::string replay_file = write_file(dir, "scenes.jsonl", replay);
  const std::string graph = write_graph(dir, kChannel);
  SceneService service(dir, kChannel, {"--replay", replay_file, "--wait-subscribers", "1"});
  ChildProcess run(program_command(pelorin_run_path(),
                                   {"--graph", graph, "--log-format", "json", "--max-messages",
                                    std::to_string(kCases.size())}),
                   {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_EQ(run.wait_exit(), 0);

  const Pairs pairs = pairs_of(run.lines(Stream::out));
  ASSERT_EQ(pairs.speeds.size(), kCases.size());
  std::map<std::uint64_t, Limit> by_timestamp;
  for (const Limit& limit : pairs.limits) by_timestamp[limit.timestamp] = limit;
  for (const Case& c : kCases) {
    const auto found = by_timestamp.find(c.timestamp);
    ASSERT_NE(found, by_timestamp.end()) << c.timestamp;
    EXPECT_EQ(found->second.fastest, c.fastest) << c.timestamp;
    EXPECT_EQ(found->second.exposure_us, c.exposure_us) << c.timestamp;
  }
}

// Scenes of real pedestrians, kept from a run of the video source on the
// sample video (the recorder's fixture): people come and go, speed up and
// stop. Each limit is the rule's for the speeds it follows, worked out here
// from the published floats.
TEST(GraphTest, OnScenesOfRealVideoEachLimitIsTheRulesForItsSpeeds) {
  TempDir dir;
  constexpr int kVideoChannel = 10;
  std::ifstream fixture(kPedestrians);
  std::string last_scene;
  for (std::string line; std::getline(fixture, line);) {
    if (line.rfind("{\"timestamp\":", 0) == 0) last_scene = line;
  }
  ASSERT_FALSE(last_scene.empty());
  const auto last_timestamp =
      nlohmann::json::parse(last_scene).at("timestamp").get<std::uint64_t>();
  ChildProcess run(program_command(pelorin_run_path(), {"--graph", write_graph(dir, kVideoChannel),
                                                        "--log-format", "json"}),
                   {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  SceneService service(dir, kVideoChannel, {"--replay", kPedestrians, "--wait-subscribers", "1"});
  const std::string last_limit = R"("port":"exposure_limit","timestamp":)" +
                                 std::to_string(last_timestamp) + ",";
  ASSERT_TRUE(run.wait_for_line(Stream::out, contains(last_limit)));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);

  const Pairs pairs = pairs_of(run.lines(Stream::out));
  ASSERT_EQ(pairs.limits.size(), pairs.speeds.size());
  ASSERT_GE(pairs.limits.size(), 30u);
  std::size_t limited = 0;
  for (std::size_t i = 0; i < pairs.limits.size(); ++i) {
    float fastest = 0.0f;
    for (const float speed : pairs.speeds[i]) {
      if (speed > fastest) fastest = speed;
    }
    const double longest = std::floor(2000000.0 / static_cast<double>(fastest));
    const std::uint32_t exposure =
        fastest == 0.0f || longest >= 40000.0 ? 40000u : static_cast<std::uint32_t>(longest);
    EXPECT_EQ(pairs.limits[i].fastest, fastest) << pairs.limits[i].timestamp;
    EXPECT_EQ(pairs.limits[i].exposure_us, exposure) << pairs.limits[i].timestamp;
    limited += exposure < 40000u ? 1 : 0;
  }
  // People walk fast enough for the limit to bite.
  EXPECT_GE(limited, 10u);
}

}  // namespace
}  // namespace vesk_system
