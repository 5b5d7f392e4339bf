// The processing step: the exposure switch, and the snapshot published as
// pixel speeds and float boxes.
#include <cmath>
#include <limits>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::SubscriberLibrary::instance().reset(); }
  void make_block(int width = 640, int height = 480, bool debug_box = false) {
    block = std::make_unique<VeskBlock>("vesk", block_config(width, height, 1, debug_box));
    exposure = block->in_ports().at(0);
    event = block->event_ports().at(0);
    speeds = static_cast<PixelVelOutPort*>(block->out_ports().at(0));
    boxes = static_cast<BoundingBoxOutPort*>(block->out_ports().at(1));
    speeds->updated = false;
    boxes->updated = false;
  }

  // One processing call, as the framework makes it: the in-port carrying
  // `text` (bytes as given, no terminating zero looked for) and/or the event.
  bool run(std::optional<std::string> text, bool with_event) {
    speeds->updated = false;
    boxes->updated = false;
    if (text) {
      held_text = *text + "!";  // a byte after the value that must not count
      received = {held_text.data(), static_cast<std::uint32_t>(text->size())};
      exposure->value_ptr = &received;
      exposure->mark_pending();
    }
    if (with_event) event->mark_pending();
    exposure->latch();
    event->latch();
    const bool result = block->process();
    exposure->reset(false);
    event->reset(false);
    return result;
  }
  void snapshot(std::vector<ObjectVelocity> velocities, std::vector<ObjectBox> boxes_in,
                SceneTimestamp timestamp = 5) {
    VeskBlockTestPeer::set_snapshot(*block, std::move(velocities), std::move(boxes_in),
                                    timestamp);
  }
  void expect_cleared() {
    EXPECT_TRUE(speeds->updated);
    EXPECT_EQ(speeds->value_ptr, &speeds->value);
    EXPECT_THAT(speeds->value.values, IsEmpty());
    EXPECT_TRUE(boxes->updated);
    EXPECT_EQ(boxes->value_ptr, &boxes->value);
    EXPECT_EQ(boxes->value.count, 0u);
    EXPECT_EQ(boxes->value.boxes, nullptr);
  }
  void expect_nothing_published() {
    EXPECT_FALSE(speeds->updated);
    EXPECT_FALSE(boxes->updated);
  }
  std::vector<std::array<float, 4>> published_boxes() const {
    return {boxes->value.boxes, boxes->value.boxes + boxes->value.count};
  }

  LogCapture log;
  std::unique_ptr<VeskBlock> block;
  Pelorin::InPortProvider* exposure = nullptr;
  Pelorin::EventPort* event = nullptr;
  PixelVelOutPort* speeds = nullptr;
  BoundingBoxOutPort* boxes = nullptr;
  std::string held_text;
  string_type received{};
};

TEST_F(ProcessTest, SpeedsInPixels) {
  struct Case {
    int width, height;
    double x, y;
    float speed;
  };
  const Case cases[] = {
      {640, 480, 0.5, 0.5, 200.0f},   {640, 480, 0.25, -0.25, 100.0f},
      {640, 480, 0.0, 0.0, 0.0f},     {-640, 480, 0.5, 0.5, 200.0f},
      {-640, -480, 0.25, -0.25, 100.0f}, {640, 480, -1.0, 0.0, 320.0f},
  };
  for (const Case& c : cases) {
    make_block(c.width, c.height);
    snapshot({{c.x, c.y}}, {});
    EXPECT_TRUE(run(std::nullopt, true));
    ASSERT_EQ(speeds->value.values.size(), 1u);
    EXPECT_EQ(speeds->value.values[0], c.speed) << c.width << " " << c.x << "," << c.y;
  }
}

// Each component is rounded to float before squaring, and the square root of
// the double sum is rounded once more.
TEST_F(ProcessTest, SpeedRoundsLikeTheReferenceFormula) {
  make_block(1920, 1080);
  const double x = 0.1234567891234, y = -0.7654321987654;
  snapshot({{x, y}, {std::nan(""), 0.0}}, {});
  run(std::nullopt, true);
  const float sx = static_cast<float>((1920.0 * x) * 0.5);
  const float sy = static_cast<float>((1080.0 * y) * 0.5);
  const volatile double sy2 = static_cast<double>(sy) * sy;
  const volatile double sx2 = static_cast<double>(sx) * sx;
  const float expected = static_cast<float>(std::sqrt(sy2 + sx2));
  ASSERT_EQ(speeds->value.values.size(), 2u);
  EXPECT_EQ(speeds->value.values[0], expected);
  EXPECT_TRUE(std::isnan(speeds->value.values[1]));
}

TEST_F(ProcessTest, PublishesBoxesAsFloatsPointingIntoItsOwnStorage) {
  make_block();
  snapshot({{0, 0}, {0, 0}, {0, 0}},
           {{{-0.5, -0.5, 1.0, 1.0}}, {{0.1, 0.2, 0.3, 0.4}}}, 0xfeedfacecafebeefULL);
  run(std::nullopt, true);
  EXPECT_TRUE(speeds->updated);
  EXPECT_EQ(speeds->value.values.size(), 3u);  // three speeds, two boxes
  EXPECT_EQ(speeds->value.timestamp, 0xfeedfacecafebeefULL);
  EXPECT_TRUE(boxes->updated);
  ASSERT_EQ(boxes->value.count, 2u);
  EXPECT_EQ(boxes->value.boxes, VeskBlockTestPeer::out_boxes(*block).data());
  EXPECT_THAT(published_boxes()[0], ElementsAre(-0.5f, -0.5f, 1.0f, 1.0f));
  EXPECT_THAT(published_boxes()[1], ElementsAre(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(ProcessTest, AnEmptySnapshotPublishesEmptyOutputs) {
  make_block();
  snapshot({}, {}, 77);
  EXPECT_TRUE(run(std::nullopt, true));
  EXPECT_TRUE(speeds->updated);
  EXPECT_THAT(speeds->value.values, IsEmpty());
  EXPECT_EQ(speeds->value.timestamp, 77u);
  EXPECT_TRUE(boxes->updated);
  EXPECT_EQ(boxes->value.count, 0u);
}

TEST_F(ProcessTest, AnythingButOnSwitchesOffAndClears) {
  for (const char* text : {"off", "ON", "on ", "o", "", "no", "On"}) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    make_block();
    snapshot({{0.5, 0.5}}, {{{0.1, 0.1, 0.1, 0.1}}});
    run(std::nullopt, true);
    // Off, with an event in the same call: only the cleared outputs.
    EXPECT_TRUE(run(std::string(text), true));
    expect_cleared();
    // Events are ignored while off.
    EXPECT_TRUE(run(std::nullopt, true));
    expect_nothing_published();
  }
}

TEST_F(ProcessTest, OnWithAnEventInTheSameCallPublishes) {
  make_block();
  snapshot({{0.5, 0.5}}, {});
  run(std::string("off"), false);
  EXPECT_TRUE(run(std::string("on"), true));
  ASSERT_TRUE(speeds->updated);
  EXPECT_THAT(speeds->value.values, ElementsAre(200.0f));
}

TEST_F(ProcessTest, OnWhileOnWithoutAnEventPublishesNothing) {
  make_block();
  EXPECT_TRUE(run(std::string("on"), false));
  expect_nothing_published();
}

TEST_F(ProcessTest, EveryOffPublishesTheClearedOutputsAgain) {
  make_block();
  run(std::string("off"), false);
  expect_cleared();
  run(std::string("off"), false);
  expect_cleared();
}

TEST_F(ProcessTest, AfterOffTheSpeedsTimestampStays) {
  make_block();
  snapshot({{0.5, 0.5}}, {}, 1234);
  run(std::nullopt, true);
  run(std::string("off"), false);
  EXPECT_THAT(speeds->value.values, IsEmpty());
  EXPECT_EQ(speeds->value.timestamp, 1234u);
}

TEST_F(ProcessTest, OffBeforeAnySceneClearsWithAZeroTimestamp) {
  make_block();
  run(std::string("off"), false);
  expect_cleared();
  EXPECT_EQ(speeds->value.timestamp, 0u);
}

TEST_F(ProcessTest, TheDebugBoxLastsUntilTheFirstProcessedEvent) {
  make_block(640, 480, true);
  run(std::string("on"), false);
  ASSERT_EQ(boxes->value.count, 1u);
  EXPECT_THAT(published_boxes()[0], ElementsAre(-0.5f, -0.5f, 1.0f, 1.0f));
  snapshot({}, {{{0.25, 0.25, 0.5, 0.5}}});
  run(std::nullopt, true);
  ASSERT_EQ(boxes->value.count, 1u);
  EXPECT_THAT(published_boxes()[0], ElementsAre(0.25f, 0.25f, 0.5f, 0.5f));
}

TEST_F(ProcessTest, WithoutTriggersNothingHappens) {
  make_block();
  EXPECT_TRUE(run(std::nullopt, false));
  expect_nothing_published();
}

// The lists keep their storage from call to call, so a smaller snapshot after
// a larger one, and a larger one again, must leave nothing of the call before.
TEST_F(ProcessTest, EachSnapshotReplacesTheOutputsWholeWhateverItsSize) {
  make_block();
  snapshot({{0.5, 0.5}, {0.25, -0.25}, {0, 0}},
           {{{1, 1, 1, 1}}, {{2, 2, 2, 2}}, {{3, 3, 3, 3}}}, 1);
  run(std::nullopt, true);
  snapshot({{-1.0, 0.0}}, {}, 2);
  run(std::nullopt, true);
  EXPECT_THAT(speeds->value.values, ElementsAre(320.0f));
  EXPECT_EQ(speeds->value.timestamp, 2u);
  EXPECT_EQ(boxes->value.count, 0u);
  EXPECT_EQ(boxes->value.boxes, nullptr);
  EXPECT_THAT(VeskBlockTestPeer::out_boxes(*block), IsEmpty());
  snapshot({{0.5, 0.5}, {0, 0}}, {{{0.5, 0.25, 4, 8}}, {{-1, -2, -3, -4}}}, 3);
  run(std::nullopt, true);
  EXPECT_THAT(speeds->value.values, ElementsAre(200.0f, 0.0f));
  ASSERT_EQ(boxes->value.count, 2u);
  EXPECT_THAT(published_boxes()[0], ElementsAre(0.5f, 0.25f, 4.0f, 8.0f));
  EXPECT_THAT(published_boxes()[1], ElementsAre(-1.0f, -2.0f, -3.0f, -4.0f));
}

// Storage is kept from call to call: the same number of objects again moves
// nothing.
TEST_F(ProcessTest, KeepsItsStorageInTheSteadyState) {
  make_block();
  snapshot(std::vector<ObjectVelocity>(64, {0.1, 0.1}),
           std::vector<ObjectBox>(64, ObjectBox{{0, 0, 0, 0}}));
  run(std::nullopt, true);
  const float* speeds_storage = speeds->value.values.data();
  const auto* boxes_storage = boxes->value.boxes;
  run(std::nullopt, true);
  EXPECT_EQ(speeds->value.values.data(), speeds_storage);
  EXPECT_EQ(boxes->value.boxes, boxes_storage);
  EXPECT_THAT(log.texts(), IsEmpty());
}

}  // namespace
}  // namespace vesk
