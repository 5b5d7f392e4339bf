// The block against a live scene service, through pelorin-run: it connects
// and publishes, finds the service again after a restart, waits for one that
// is not there yet without a word, and closes its subscription at the end.
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "call_trace.h"
#include "pelorin_output.h"
#include "programs.h"
#include "run_checks.h"
#include "vesk_test/eventually.h"

namespace vesk_system {
namespace {

constexpr int kObjects = 4;

// What the service sent for one scene, as its record holds it.
struct SentScene {
  double scale = 0;  // 2^-frac
  std::vector<std::array<double, 2>> velocities;
  std::vector<std::array<double, 4>> boxes;
};

// The scenes of the services' records (--record), by timestamp.
std::map<std::uint64_t, SentScene> read_sent(const std::vector<std::string>& records) {
  // One map over all records, so a publication can be looked up without knowing which run of the
  // service sent its scene.
  std::map<std::uint64_t, SentScene> sent;
  for (const std::string& path : records) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json value = nlohmann::json::parse(line);
      if (!value.contains("timestamp")) continue;
      SentScene scene;
      // Only the low five bits of frac count. With 15 the scale is 2^-15, so a stored 16384 means
      // 0.5; multiplying by a power of two keeps these values exact in double.
      scene.scale = std::ldexp(1.0, -(value["frac"].get<int>() & 31));
      for (const auto& object : value["objects"]) {
        scene.velocities.push_back(
            {object["velocity"][0].get<int>() * scene.scale, object["velocity"][1].get<int>() * scene.scale});
        const auto& b = object["box"];
        scene.boxes.push_back({b[0].get<int>() * scene.scale, b[1].get<int>() * scene.scale,
                               b[2].get<int>() * scene.scale, b[3].get<int>() * scene.scale});
      }
      sent.emplace(value["timestamp"].get<std::uint64_t>(), scene);
    }
  }
  return sent;
}

// Speeds and boxes of generated scenes, each publication that of the scene
// the service sent with its timestamp: one speed per object, its velocity in
// pixels per second of the 640 x 480 frame, and one box per object, the
// scene's own. The objects move at constant speed and only change sign when
// they bounce, so each object's speed is the same in every scene.
void expect_generated_publications(const std::vector<std::string>& out,
                                   const std::vector<std::string>& records) {
  const auto sent = read_sent(records);
  std::vector<float> first_speeds;
  // The scene of the last speeds, waiting for its boxes. While it is null, boxes are passed over
  // unchecked: that covers the construction's empty publication, which has no scene behind it.
  const SentScene* scene = nullptr;
  for (const auto& publication : parse_publications(out)) {
    if (publication.is_speeds()) {
      const auto found = sent.find(publication.timestamp);
      ASSERT_NE(found, sent.end()) << "published a scene never sent: " << publication.timestamp;
      scene = &found->second;
      ASSERT_EQ(publication.values.size(), static_cast<std::size_t>(kObjects));
      ASSERT_EQ(scene->velocities.size(), static_cast<std::size_t>(kObjects));
      // The first list is the yardstick for the rest, compared exactly: a changed sign leaves the
      // squares of the velocity, and so the speed, the same.
      if (first_speeds.empty()) first_speeds = publication.values;
      EXPECT_EQ(publication.values, first_speeds) << "at timestamp " << publication.timestamp;
      for (int i = 0; i < kObjects; ++i) {
        // Velocities are in units of half the frame: (0.5, 0.5) gives 160 and 120 pixels per
        // second, and hypot makes that 200.
        const double expected = std::hypot(scene->velocities[i][0] * kFrameWidth / 2,
                                           scene->velocities[i][1] * kFrameHeight / 2);
        // For 200 the tolerance is about 0.0002, room for float rounding; the fixed part keeps it
        // above zero when the expected speed is 0.
        EXPECT_NEAR(publication.values[i], expected, expected * 1e-6 + 1e-6)
            << "object " << i << " at timestamp " << publication.timestamp;
      }
    } else if (scene != nullptr) {
      ASSERT_EQ(publication.count, static_cast<std::uint32_t>(kObjects));
      ASSERT_EQ(publication.boxes.size(), static_cast<std::size_t>(kObjects));
      for (int i = 0; i < kObjects; ++i) {
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(publication.boxes[i][k], static_cast<float>(scene->boxes[i][k]))
              << "object " << i << ", corner value " << k;
        }
      }
      // Used up, so further boxes are compared only after the next speeds.
      scene = nullptr;
    }
  }
  // Without this, output with no speeds at all would pass, as the loop would have compared
  // nothing.
  EXPECT_FALSE(first_speeds.empty()) << "no speeds published";
}

std::vector<std::string> generated(int rate, const std::string& record = "") {
  std::vector<std::string> options{"--objects", std::to_string(kObjects), "--rate",
                                   std::to_string(rate)};
  if (!record.empty()) options.insert(options.end(), {"--record", record});
  return options;
}

// Each test gets a directory of its own, so no call of another test shows up in trace(). The
// service is handed dir and the block gets its path through block_environment, which is how the
// two meet.
class ConnectionTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> block_environment() const {
    return {{"VIDEO_SCENE_RUNTIME_DIR", dir.path()},
            {"VIDEO_SCENE_SUBSCRIBER_TRACE", dir.file("trace")}};
  }
  std::vector<TracedCall> trace() const { return read_call_trace(dir.file("trace")); }

  TempDir dir;
};

TEST_F(ConnectionTest, PublishesOneSpeedAndOneBoxPerObjectOfTheGeneratedScenes) {
  SceneService service(dir, 1, generated(20, dir.file("sent.jsonl")));
  ChildProcess run(vesk_block_command(1, {"--max-messages", "5"}), block_environment());
  ASSERT_EQ(run.wait_exit(), 0);
  // The service records a scene after sending it: its record is whole once
  // it has ended.
  ASSERT_EQ(service.stop(), 0);

  const auto out = run.lines(Stream::out);
  ASSERT_FALSE(out.empty());
  // The construction's publication comes first: no box, debug box off.
  EXPECT_EQ(out.front(), R"({"block":"vesk","port":"object_bounding_boxes","count":0,"boxes":[]})");
  expect_generated_publications(out, {dir.file("sent.jsonl")});
  std::size_t speeds = 0;
  for (const auto& publication : parse_publications(out)) speeds += publication.is_speeds() ? 1 : 0;
  EXPECT_EQ(speeds, 5u);
  EXPECT_TRUE(logged_texts(run).empty());
}

TEST_F(ConnectionTest, FindsTheServiceAgainAfterItWasStoppedAndStarted) {
  auto service = std::make_unique<SceneService>(dir, 2, generated(20, dir.file("first.jsonl")));
  ChildProcess run(vesk_block_command(2), block_environment());
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line));

  ASSERT_EQ(service->stop(), 0);
  service.reset();
  // The block sees the loss and fails at least one attempt on its own.
  const std::size_t subscribes_before = calls_named(trace(), "subscribe", 2).size();
  ASSERT_TRUE(vesk_test::eventually([&] {
    const auto while_away = calls_named(trace(), "subscribe", 2);
    return while_away.size() > subscribes_before && while_away.back().status != 0;
  })) << "no failed attempt while the service was away";

  const std::size_t lines_before_restart = run.line_count(Stream::out);
  service = std::make_unique<SceneService>(dir, 2, generated(20, dir.file("second.jsonl")));
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line, kPatience, lines_before_restart));

  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);
  ASSERT_EQ(service->stop(), 0);
  expect_generated_publications(run.lines(Stream::out),
                                {dir.file("first.jsonl"), dir.file("second.jsonl")});
  EXPECT_TRUE(logged_texts(run).empty());
}

TEST_F(ConnectionTest, ConnectsOnceTheServiceStartsAndLogsNothingWhileItWaits) {
  ChildProcess run(vesk_block_command(3), block_environment());
  // Two failed attempts at least, a second or so apart.
  ASSERT_TRUE(vesk_test::eventually([&] { return calls_named(trace(), "create", 3).size() >= 2; }))
      << "the block made no second attempt";
  // Read before the service starts, so each of these attempts must have failed.
  const auto attempts = calls_named(trace(), "subscribe", 3);
  ASSERT_FALSE(attempts.empty());
  for (const auto& attempt : attempts) EXPECT_NE(attempt.status, 0);
  const auto creates = calls_named(trace(), "create", 3);
  // Slightly under the second between attempts, to allow for timing; a retry without a pause would
  // fail here.
  EXPECT_GE(creates[1].seconds - creates[0].seconds, 0.9);
  EXPECT_EQ(run.line_count(Stream::out), 1u) << "only the construction's publication";

  SceneService service(dir, 3, generated(20));
  ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(logged_texts(run).empty());
}

struct EndCase {
  const char* name;
  bool by_signal;  // SIGTERM once a scene is published; else --duration
  // GoogleTest finds this by argument-dependent lookup and prints the name in place of raw bytes.
  friend void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }
};

class DestructionTest : public ConnectionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DestructionTest, UnsubscribesAndDeletesTheSubscriberLast) {
  SceneService service(dir, 4, generated(20));
  const auto expect_destroyed_in_order = [&](const ChildProcess& run) {
    const auto calls = trace();
    ASSERT_GE(calls.size(), 2u);
    const auto& unsubscribe = calls[calls.size() - 2];
    const auto& deletion = calls.back();
    EXPECT_EQ(unsubscribe.call, "unsubscribe");
    EXPECT_EQ(unsubscribe.channel, 4);
    EXPECT_EQ(unsubscribe.status, 0);
    EXPECT_EQ(deletion.call, "delete");
    EXPECT_EQ(deletion.channel, 4);
    EXPECT_EQ(deletion.status, 0);
    EXPECT_EQ(calls_named(calls, "unsubscribe").size(), 1u);
    EXPECT_TRUE(logged_texts(run).empty());
  };
  if (GetParam().by_signal) {
    ChildProcess run(vesk_block_command(4), block_environment());
    ASSERT_TRUE(run.wait_for_line(Stream::out, is_speeds_line));
    run.signal(SIGTERM);
    ASSERT_EQ(run.wait_exit(), 0);
    expect_destroyed_in_order(run);
    return;
  }
  // The duration counts from the start, and a block not scheduled in time
  // ends before it has subscribed, which tests nothing: such a run is made
  // again with twice the time, with a trace of its own.
  for (int seconds = 4;; seconds *= 2) {
    SCOPED_TRACE("--duration " + std::to_string(seconds));
    std::remove(dir.file("trace").c_str());
    ChildProcess run(vesk_block_command(4, {"--duration", std::to_string(seconds)}),
                     block_environment());
    ASSERT_EQ(run.wait_exit(), 0);
    const auto out = run.lines(Stream::out);
    if (std::any_of(out.begin(), out.end(), is_speeds_line)) {
      expect_destroyed_in_order(run);
      return;
    }
    ASSERT_LT(seconds, 32) << "no run published a scene before its duration was up";
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, DestructionTest,
                         ::testing::Values(EndCase{"Duration", false}, EndCase{"Sigterm", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk_system
