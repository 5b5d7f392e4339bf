// Known scenes replayed by video-scene-sim into a block in pelorin-run: every
// published speed and box checked against the scene of the same timestamp,
// the damaged scenes answered with their log lines and nothing published,
// a dropped connection found again; and the exposure switch from standard
// input while generated scenes flow.
#include <signal.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "call_trace.h"
#include "pelorin_output.h"
#include "programs.h"
#include "run_checks.h"

namespace vesk_system {
namespace {

struct SceneObject {
  std::optional<std::array<std::int32_t, 2>> velocity;
  std::optional<std::array<std::int16_t, 4>> box;
};

struct Scene {
  std::optional<std::uint64_t> timestamp;
  std::optional<std::int32_t> frac;
  std::vector<SceneObject> objects;
};

std::string replay_line(const Scene& scene) {
  std::ostringstream line;
  line << "{";
  const char* separator = "";
  if (scene.timestamp) {
    line << "\"timestamp\":" << *scene.timestamp;
    separator = ",";
  }
  if (scene.frac) {
    line << separator << "\"frac\":" << *scene.frac;
    separator = ",";
  }
  line << separator << "\"objects\":[";
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    const auto& object = scene.objects[i];
    line << (i == 0 ? "" : ",") << "{";
    if (object.velocity) line << "\"velocity\":[" << (*object.velocity)[0] << "," << (*object.velocity)[1] << "]";
    if (object.box) {
      const auto& b = *object.box;
      line << (object.velocity ? "," : "") << "\"box\":[" << b[0] << "," << b[1] << "," << b[2] << "," << b[3] << "]";
    }
    line << "}";
  }
  line << "]}";
  return line.str();
}

std::string pause_line(int milliseconds) {
  return "{\"sleep_ms\":" + std::to_string(milliseconds) + "}";
}

// What the block publishes for a scene it takes: one speed for each object
// with a velocity, one box for each object with both.
struct Expected {
  std::vector<float> speeds;
  std::vector<std::array<float, 4>> boxes;
};

double fixed_point_scale(std::int32_t frac) {
  return std::ldexp(1.0, -static_cast<int>(static_cast<std::uint32_t>(frac) & 31u));
}

float pixel_speed(double x, double y) {
  const float sx = static_cast<float>((kFrameWidth * x) * 0.5);
  const float sy = static_cast<float>((kFrameHeight * y) * 0.5);
  // Each square rounded on its own: no fused multiply-add.
  volatile double square_y = static_cast<double>(sy) * sy;
  volatile double square_x = static_cast<double>(sx) * sx;
  return static_cast<float>(std::sqrt(square_y + square_x));
}

Expected expected_for(const Scene& scene) {
  const double scale = fixed_point_scale(*scene.frac);
  Expected expected;
  for (const auto& object : scene.objects) {
    if (!object.velocity) continue;
    expected.speeds.push_back(pixel_speed((*object.velocity)[0] * scale, (*object.velocity)[1] * scale));
    if (!object.box) continue;
    std::array<float, 4> box{};
    for (std::size_t i = 0; i < 4; ++i) box[i] = static_cast<float>((*object.box)[i] * scale);
    expected.boxes.push_back(box);
  }
  return expected;
}

SceneObject whole(std::int32_t vx, std::int32_t vy, std::int16_t b0, std::int16_t b1, std::int16_t b2,
                  std::int16_t b3) {
  return {std::array<std::int32_t, 2>{vx, vy}, std::array<std::int16_t, 4>{b0, b1, b2, b3}};
}

// Scenes the block takes, in replay order.
const std::vector<Scene> kTakenBeforeDrop = {
    {1000, 15, {whole(16384, 16384, -16384, -16384, 32767, 32767), whole(8192, -8192, -32768, 0, 1, -1)}},
    {9007199254740993u, 8, {whole(-2147483647 - 1, 2147483647, 256, -256, 3, 1000)}},
    {3000, 37, {whole(-3, 5, -32768, 32767, 100, 7), whole(0, 0, 0, 0, 0, 0)}},
    {4000, -1, {whole(1, 1, 1, 1, 1, 1)}},
    {5000,
     12,
     {SceneObject{std::nullopt, std::array<std::int16_t, 4>{1, 2, 3, 4}}, whole(4096, 2048, 409, -409, 800, 600),
      SceneObject{std::array<std::int32_t, 2>{-4096, 1024}, std::nullopt}}},
    {6000, 15, {}},
};
const std::vector<Scene> kTakenAfterDrop = {
    {18446744073709551615u, 10, {whole(1024, -1024, 512, 512, 256, 128)}},
    {8000, 0, {whole(3, 4, -3, 4, 5, 6), whole(-6, 8, 1, 1, 1, 1)}},
};

constexpr int kPaceMs = 300;

std::vector<std::string> replay_file_lines() {
  const auto pace = pause_line(kPaceMs);
  std::vector<std::string> lines;
  lines.push_back(replay_line(kTakenBeforeDrop[0]));
  lines.push_back(pace);
  lines.push_back(R"({"raw_hex":"deadbeef00"})");
  lines.push_back(pace);
  lines.push_back(replay_line(kTakenBeforeDrop[1]));
  lines.push_back(pace);
  lines.push_back(replay_line(Scene{7777, std::nullopt, {whole(1, 1, 1, 1, 1, 1)}}));  // no frac
  lines.push_back(pace);
  lines.push_back(replay_line(kTakenBeforeDrop[2]));
  lines.push_back(pace);
  lines.push_back(replay_line(Scene{std::nullopt, 15, {whole(2, 2, 2, 2, 2, 2)}}));  // no timestamp
  lines.push_back(pace);
  for (std::size_t i = 3; i < kTakenBeforeDrop.size(); ++i) {
    lines.push_back(replay_line(kTakenBeforeDrop[i]));
    lines.push_back(pace);
  }
  lines.push_back(R"({"disconnect":true})");
  // The block reconnects at once; later subscribers get the lines after
  // the one under way, so give it ample time.
  lines.push_back(pause_line(3000));
  for (const auto& scene : kTakenAfterDrop) {
    lines.push_back(replay_line(scene));
    lines.push_back(pace);
  }
  return lines;
}

TEST(ReplayTest, PublishesEachTakenSceneExactlyAndLogsEachDamagedOne) {
  TempDir dir;
  {
    std::ofstream file(dir.file("scenes.jsonl"));
    for (const auto& line : replay_file_lines()) file << line << "\n";
  }
  SceneService service(dir, 6, {"--replay", dir.file("scenes.jsonl"), "--wait-subscribers", "1"});
  ChildProcess run(vesk_block_command(6), {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
                                           {"VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace")}});
  ASSERT_EQ(service.process().wait_exit(), 0) << "the replay ran to its end";
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);

  std::vector<Scene> taken = kTakenBeforeDrop;
  taken.insert(taken.end(), kTakenAfterDrop.begin(), kTakenAfterDrop.end());
  std::map<std::uint64_t, std::size_t> index_of;
  for (std::size_t i = 0; i < taken.size(); ++i) index_of[*taken[i].timestamp] = i;

  const auto publications = parse_publications(run.lines(Stream::out));
  ASSERT_FALSE(publications.empty());
  EXPECT_TRUE(publications[0].is_boxes());
  EXPECT_EQ(publications[0].count, 0u);
  std::vector<bool> seen(taken.size(), false);
  std::size_t last_index = 0;
  for (std::size_t p = 1; p < publications.size(); p += 2) {
    const auto& speeds = publications[p];
    ASSERT_TRUE(speeds.is_speeds()) << "publication " << p;
    ASSERT_LT(p + 1, publications.size()) << "speeds without their boxes";
    const auto& boxes = publications[p + 1];
    ASSERT_TRUE(boxes.is_boxes()) << "publication " << p + 1;

    const auto found = index_of.find(speeds.timestamp);
    ASSERT_NE(found, index_of.end()) << "published a scene it should not have taken: " << speeds.timestamp;
    EXPECT_GE(found->second, last_index) << "scenes out of order";
    last_index = found->second;
    seen[found->second] = true;
    const Expected expected = expected_for(taken[found->second]);
    SCOPED_TRACE("timestamp " + std::to_string(speeds.timestamp));
    EXPECT_EQ(speeds.values, expected.speeds);
    EXPECT_EQ(boxes.count, expected.boxes.size());
    EXPECT_EQ(boxes.boxes, expected.boxes);
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_TRUE(seen[i]) << "scene " << *taken[i].timestamp << " never published";
  }

  EXPECT_EQ(logged_texts(run), (std::vector<std::string>{"Received bad scene data\n", "Failed to get frac\n",
                                             "Failed to get timestamp", "Failed to get object velocity.\n",
                                             "Failed to get object bounding box.\n"}));
  // Subscribed at the start and once more after the dropped connection.
  std::size_t subscribed = 0;
  for (const auto& call : calls_named(read_call_trace(dir.file("trace")), "subscribe", 6)) {
    subscribed += call.status == 0 ? 1 : 0;
  }
  EXPECT_EQ(subscribed, 2u);
}

TEST(ExposureTest, OffPublishesOneClearedPairAndNothingMoreUntilOn) {
  TempDir dir;
  SceneService service(dir, 7, {"--objects", "3", "--rate", "20"});
  ChildProcess run(vesk_block_command(7), {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()}});
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line));

  run.send_line("off");
  const auto is_cleared = [](const std::string& line) {
    const auto publication = parse_publication(line);
    return publication && publication->is_speeds() && publication->values.empty();
  };
  const auto cleared_at = run.wait_for_line(Stream::out, is_cleared);
  ASSERT_TRUE(cleared_at);
  ASSERT_TRUE(run.wait_for_line(Stream::out, [](const std::string&) { return true; }, kPatience, *cleared_at + 1));
  // Scenes keep coming while the outputs are off; none of them is published.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto while_off = run.lines(Stream::out);
  ASSERT_EQ(while_off.size(), *cleared_at + 2) << "published while off";

  const auto cleared = parse_publication(while_off[*cleared_at]);
  const auto cleared_boxes = parse_publication(while_off[*cleared_at + 1]);
  ASSERT_TRUE(cleared_boxes);
  EXPECT_EQ(while_off[*cleared_at + 1], R"({"port":"object_bounding_boxes","count":0,"boxes":[]})");
  // The cleared speeds keep the timestamp of the last scene published.
  std::optional<std::uint64_t> last_timestamp;
  for (std::size_t i = 0; i < *cleared_at; ++i) {
    const auto publication = parse_publication(while_off[i]);
    if (publication && publication->is_speeds()) last_timestamp = publication->timestamp;
  }
  ASSERT_TRUE(last_timestamp);
  EXPECT_EQ(cleared->timestamp, *last_timestamp);

  run.send_line("on");
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line, kPatience, while_off.size()));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);
  const auto publications = parse_publications(run.lines(Stream::out));
  std::size_t cleared_count = 0;
  for (const auto& publication : publications) {
    cleared_count += publication.is_speeds() && publication.values.empty() ? 1 : 0;
  }
  EXPECT_EQ(cleared_count, 1u);
  EXPECT_TRUE(logged_texts(run).empty());
}

}  // namespace
}  // namespace vesk_system
