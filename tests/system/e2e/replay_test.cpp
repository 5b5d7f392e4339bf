// Known scenes replayed by video-scene-sim into a block in pelorin-run: every
// published speed and box checked against the scene of the same timestamp,
// the damaged scenes answered with their log lines and nothing published,
// a dropped connection found again; and the exposure switch from standard
// input while generated scenes flow.
#include <signal.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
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

// What the block publishes for a scene it takes: one speed for each object
// with a velocity, one box for each object with both.
struct Expected {
  std::vector<float> speeds;
  std::vector<std::array<float, 4>> boxes;
};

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
    {10000,
     15,
     {SceneObject{std::array<std::int32_t, 2>{1276236631, 504454731}, std::nullopt},
      whole(20698, -15879, 1, 2, 3, 4)}},
};

// The floats published for each scene above, by timestamp. Worked out once,
// apart from the plug-in, in exact rational arithmetic (Python's fractions)
// with each rounding where the speed's formula puts it: x = v * 2^-(frac & 31),
// sx = float(640 x / 2), sy = float(480 y / 2), both squares and their sum in
// double, the square root in double, then float; a box element is
// float(b * 2^-(frac & 31)). The first speed of scene 10000 tells the order
// apart: 12999371 with sx and sy kept in double, 12999372 all in float; its
// second speed is 233.19965 all in float.
const std::map<std::uint64_t, Expected> kExpected = {
    {1000u,
     {{200.0f, 100.0f},
      {{-0.5f, -0.5f, 0.999969482421875f, 0.999969482421875f},
       {-1.0f, 0.0f, 3.0517578125e-05f, -3.0517578125e-05f}}}},
    {9007199254740993u, {{3355443200.0f}, {{1.0f, -1.0f, 0.01171875f, 3.90625f}}}},
    {3000u,
     {{48.023433685302734f, 0.0f}, {{-1024.0f, 1023.96875f, 3.125f, 0.21875f}, {0.0f, 0.0f, 0.0f, 0.0f}}}},
    {4000u,
     {{1.862645149230957e-07f},
      {{4.656612873077393e-10f, 4.656612873077393e-10f, 4.656612873077393e-10f, 4.656612873077393e-10f}}}},
    {5000u, {{341.7601623535156f, 325.576416015625f}, {{0.099853515625f, -0.099853515625f, 0.1953125f, 0.146484375f}}}},
    {6000u, {{}, {}}},
    {18446744073709551615u, {{400.0f}, {{0.5f, 0.5f, 0.25f, 0.125f}}}},
    {8000u, {{1357.64501953125f, 2715.2900390625f}, {{-3.0f, 4.0f, 5.0f, 6.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}}},
    {10000u,
     {{12999370.0f, 233.1996612548828f},
      {{3.0517578125e-05f, 6.103515625e-05f, 9.1552734375e-05f, 0.0001220703125f}}}},
};

// The messages the block is sent, one replay file each, in order: each
// file ends with one scene the block takes, the damaged messages before it.
// A damaged message leaves the block's latest scene as it was, and the test
// waits for each file's scene to be published before it replays the next,
// so that no scene of them is overtaken by the next one before the block
// publishes it. Each file's service ends after its last line, which drops
// the block's connection: the block finds every next service again.
std::vector<std::vector<std::string>> replay_files() {
  std::vector<std::vector<std::string>> files;
  for (const auto& scene : kTakenBeforeDrop) files.push_back({replay_line(scene)});
  files[1].insert(files[1].begin(), R"({"raw_hex":"deadbeef00"})");
  files[2].insert(files[2].begin(),
                  replay_line(Scene{7777, std::nullopt, {whole(1, 1, 1, 1, 1, 1)}}));  // no frac
  files[3].insert(files[3].begin(),
                  replay_line(Scene{std::nullopt, 15, {whole(2, 2, 2, 2, 2, 2)}}));  // no timestamp
  for (const auto& scene : kTakenAfterDrop) files.push_back({replay_line(scene)});
  return files;
}

std::string write_lines(const TempDir& dir, const std::string& name, const std::vector<std::string>& lines) {
  std::ofstream file(dir.file(name));
  for (const auto& line : lines) file << line << "\n";
  return dir.file(name);
}

TEST(ReplayTest, PublishesEachTakenSceneExactlyAndLogsEachDamagedOne) {
  TempDir dir;
  std::vector<Scene> taken = kTakenBeforeDrop;
  taken.insert(taken.end(), kTakenAfterDrop.begin(), kTakenAfterDrop.end());
  const auto files = replay_files();
  ASSERT_EQ(files.size(), taken.size());
  ChildProcess run(vesk_block_command(6), {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
                                           {"VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace")}});
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string file = write_lines(dir, "replay-" + std::to_string(i) + ".jsonl", files[i]);
    // Each service waits for the block's subscription before its first
    // line, however long the block takes to find it.
    SceneService service(dir, 6, {"--replay", file, "--wait-subscribers", "1"});
    ASSERT_EQ(service.process().wait_exit(), 0) << "replay " << i << " ran to its end";
    const auto stamp = std::to_string(*taken[i].timestamp);
    ASSERT_TRUE(run.wait_for_line(Stream::out, contains("\"timestamp\":" + stamp + ",")))
        << "scene " << stamp << " never published";
  }
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);

  std::map<std::uint64_t, std::size_t> index_of;
  for (std::size_t i = 0; i < taken.size(); ++i) index_of[*taken[i].timestamp] = i;

  const auto publications = parse_publications(run.lines(Stream::out));
  ASSERT_FALSE(publications.empty());
  EXPECT_TRUE(publications[0].is_boxes());
  EXPECT_EQ(publications[0].count, 0u);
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
    const Expected& expected = kExpected.at(speeds.timestamp);
    SCOPED_TRACE("timestamp " + std::to_string(speeds.timestamp));
    EXPECT_EQ(speeds.values, expected.speeds);
    EXPECT_EQ(boxes.count, expected.boxes.size());
    EXPECT_EQ(boxes.boxes, expected.boxes);
  }

  EXPECT_EQ(logged_texts(run), (std::vector<std::string>{"Received bad scene data\n", "Failed to get frac\n",
                                             "Failed to get timestamp", "Failed to get object velocity.\n",
                                             "Failed to get object bounding box.\n",
                                                         // scene 10000's first object
                                                         "Failed to get object bounding box.\n"}));
  // Subscribed to every service (and possibly to one as it went).
  std::size_t subscribed = 0;
  for (const auto& call : calls_named(read_call_trace(dir.file("trace")), "subscribe", 6)) {
    subscribed += call.status == 0 ? 1 : 0;
  }
  EXPECT_GE(subscribed, files.size());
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
  // Scenes keep coming while the outputs are off; none of them is published
  // until the host notes the silence.
  // How long the silence had lasted when the note came is the scheduler's.
  ASSERT_TRUE(run.wait_for_line(Stream::err, [](const std::string& line) {
    return line.find("no scene published for ") != std::string::npos &&
           line.find(" s; the outputs are switched off") != std::string::npos;
  }));
  const auto while_off = run.lines(Stream::out);
  ASSERT_EQ(while_off.size(), *cleared_at + 2) << "published while off";

  const auto cleared = parse_publication(while_off[*cleared_at]);
  const auto cleared_boxes = parse_publication(while_off[*cleared_at + 1]);
  ASSERT_TRUE(cleared_boxes);
  // The cleared pair keeps the timestamp of the last scene published, and
  // says it is cleared, so that it is never taken for a repeat.
  std::optional<std::uint64_t> last_timestamp;
  for (std::size_t i = 0; i < *cleared_at; ++i) {
    const auto publication = parse_publication(while_off[i]);
    if (publication && publication->is_speeds()) last_timestamp = publication->timestamp;
    EXPECT_EQ(while_off[i].find("\"cleared\""), std::string::npos) << while_off[i];
  }
  ASSERT_TRUE(last_timestamp);
  EXPECT_EQ(cleared->timestamp, *last_timestamp);
  const std::string kept = std::to_string(*last_timestamp);
  EXPECT_EQ(while_off[*cleared_at],
            R"({"block":"vesk","port":"object_pixel_velocities","cleared":true,"timestamp":)" + kept +
                R"(,"values":[]})");
  EXPECT_EQ(while_off[*cleared_at + 1],
            R"({"block":"vesk","port":"object_bounding_boxes","cleared":true,"timestamp":)" + kept +
                R"(,"count":0,"boxes":[]})");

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
