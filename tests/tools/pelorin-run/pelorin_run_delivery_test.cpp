// What a block behind the VeskBlock receives in pelorin-run's graph: every
// publication, the construction's included, exactly once and in order,
// whether the first scene comes before the loop's first pass or after it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vesk_test/child_process.h"
#include "vesk_test/eventually.h"
#include "vesk_test/pelorin_lines.h"
#include "vesk_test/temp_dir.h"

namespace pelorin_run_test {
namespace {

using vesk_test::ChildProcess;
using vesk_test::Stream;

constexpr int kScenes = 5;
constexpr std::uint64_t kFirstTimestamp = 1001;
constexpr std::uint64_t kLastTimestamp = kFirstTimestamp + kScenes - 1;

enum class Service { before, after };

struct DeliveryCase {
  const char* label;
  bool debug_box;
  Service service;
};

void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.label; }

// As the recording block writes a float: text that reads back as it.
std::string exact(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// What the recording block says of a processing call that received these.
std::string seen_text(const vesk_test::Publication* speeds, const vesk_test::Publication& boxes) {
  std::string text;
  if (speeds != nullptr) {
    text = "speeds " + std::to_string(speeds->timestamp);
    for (const float speed : speeds->values) text += " " + exact(speed);
    text += "; ";
  }
  text += "boxes " + std::to_string(boxes.count);
  for (const auto& box : boxes.boxes) {
    for (const float coordinate : box) text += " " + exact(coordinate);
  }
  return text;
}

// Scenes of one object each, its box moving right scene by scene.
std::string replay_lines() {
  std::string lines;
  for (int i = 0; i < kScenes; ++i) {
    lines += "{\"timestamp\":" + std::to_string(kFirstTimestamp + i) +
             ",\"frac\":15,\"objects\":[{\"velocity\":[" + std::to_string(1000 * (i + 1)) +
             ",0],\"box\":[" + std::to_string(-16384 + 2048 * i) + ",-16384,8192,8192]}]}\n";
  }
  return lines;
}

std::string graph_text(bool debug_box, bool gated) {
  return std::string(R"({"plugins":[")") + VESK_PLUGIN_PATH + R"(",")" + RECORDING_PLUGIN_PATH +
         R"("],"blocks":[{"name":"vesk","type":"VeskBlock","config":{"width":640,"height":480,)"
         R"("channel_num":7,"debug_box":)" + (debug_box ? "true" : "false") +
         R"(}},{"name":"rec","type":"RecordBlock","config":{"gated":)" +
         (gated ? "true" : "false") +
         R"(}}],"connections":[{"from":"vesk.object_pixel_velocities","to":"rec.speeds"},)"
         R"({"from":"vesk.object_bounding_boxes","to":"rec.boxes"}]})";
}

bool file_holds(const std::string& path, const std::string& text) {
  return vesk_test::read_file(path).find(text) != std::string::npos;
}

class DeliveryTest : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryTest, TheBlockBehindReceivesEveryPublicationOnceAndInOrder) {
  const DeliveryCase& c = GetParam();
  vesk_test::TempDir dir;
  const std::string replay = dir.file("scenes.jsonl");
  std::ofstream(replay) << replay_lines();
  const bool gated = c.service == Service::before;
  const std::string graph = dir.file("graph.json");
  std::ofstream(graph) << graph_text(c.debug_box, gated);
  const std::string gate = dir.file("gate");
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const std::string trace = dir.file("trace");
  const vesk_test::Environment environment{{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
                                           {"VIDEO_SCENE_SUBSCRIBER_TRACE", trace},
                                           {"RECORD_BLOCK_GATE", gate}};
  const auto start_service = [&] {
    return std::make_unique<ChildProcess>(
        vesk_test::program_command(VIDEO_SCENE_SIM_PATH, {"--channel", "7", "--replay", replay,
                                                          "--wait-subscribers", "1"}),
        environment);
  };

  std::unique_ptr<ChildProcess> service;
  if (c.service == Service::before) {
    service = start_service();
    ASSERT_TRUE(service->wait_for_line(Stream::out, vesk_test::contains("serving channel 7")));
  }
  ChildProcess run(vesk_test::program_command(PELORIN_RUN_PATH, {"--graph", graph}), environment);
  if (c.service == Service::before) {
    // Every scene is taken before the service ends; the lost connection is
    // reported after the last of them, and the block's next attempt deletes
    // the lost handle. By then its event for the last scene is pending, and
    // the graph's first pass has not begun: the recording block's
    // construction waits at the gate.
    ASSERT_EQ(service->wait_exit(), 0);
    ASSERT_TRUE(vesk_test::eventually([&] { return file_holds(trace, " delete "); }));
    const int fd = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
  } else {
    // The construction's lines are written when the loop starts; the scenes
    // come after them.
    ASSERT_TRUE(run.wait_for_line(Stream::out, vesk_test::contains("\"block\":\"rec\"")));
    service = start_service();
    ASSERT_EQ(service->wait_exit(), 0);
  }
  ASSERT_TRUE(run.wait_for_line(
      Stream::out, vesk_test::contains("\"text\":\"speeds " + std::to_string(kLastTimestamp))))
      << run.text(Stream::out) << run.text(Stream::err);
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0) << run.text(Stream::err);

  // Each of the VeskBlock's processing calls (and its construction) is
  // followed by the recording block's call for it.
  std::vector<std::string> expected;
  std::vector<std::string> seen;
  std::optional<vesk_test::Publication> speeds;
  for (const std::string& line : run.lines(Stream::out)) {
    const nlohmann::json parsed = nlohmann::json::parse(line);
    if (parsed.at("block") == "rec") {
      seen.push_back(parsed.at("text").get<std::string>());
      continue;
    }
    const auto publication = vesk_test::parse_publication(line);
    ASSERT_TRUE(publication) << line;
    if (publication->is_speeds()) {
      speeds = publication;
      continue;
    }
    expected.push_back(seen_text(speeds ? &*speeds : nullptr, *publication));
    speeds.reset();
    ASSERT_EQ(seen.size() + 1, expected.size()) << "a publication not received at once: " << line;
  }
  EXPECT_EQ(seen, expected);
  // The construction's value first and once, then the scenes in order. Each
  // publication was received once: `seen` matches the publisher's lines.
  const std::string construction = c.debug_box ? "boxes 1 -0.5 -0.5 1 1" : "boxes 0";
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), construction);
  std::uint64_t previous = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_NE(seen[i], construction) << "at " << i;
    std::uint64_t timestamp = 0;
    ASSERT_EQ(std::sscanf(seen[i].c_str(), "speeds %llu",
                          reinterpret_cast<unsigned long long*>(&timestamp)),
              1)
        << seen[i];
    // The VeskBlock may publish its latest scene twice (a call woken by one
    // scene's event can read the next one already); never an older one.
    EXPECT_GE(timestamp, previous) << seen[i];
    previous = timestamp;
  }
  EXPECT_EQ(previous, kLastTimestamp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryTest,
    ::testing::Values(DeliveryCase{"DebugBoxServiceFirst", true, Service::before},
                      DeliveryCase{"DebugBoxServiceLater", true, Service::after},
                      DeliveryCase{"NoDebugBoxServiceFirst", false, Service::before},
                      DeliveryCase{"NoDebugBoxServiceLater", false, Service::after}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.label; });

}  // namespace
}  // namespace pelorin_run_test
