// The processing step: the exposure switch, and the snapshot published as
// pixel speeds and float boxes.
#include <cmath>
#include <limits>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "pelorin/host.h"
#include "support/test_support.h"
#include "vesk_test/log_capture.h"

namespace vesk {
namespace {

using vesk_test::LogCapture;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::SubscriberLibrary::instance().reset(); }
  void make_block(int width = 640, int height = 480, bool debug_box = false) {
    block = std::make_unique<VeskBlock>("vesk", block_config(width, height, 1, debug_box));
    exposure = Pelorin::in_ports(*block).at(0);
    event = Pelorin::event_ports(*block).at(0);
    speeds = static_cast<PixelVelOutPort*>(Pelorin::out_ports(*block).at(0));
    boxes = static_cast<BoundingBoxOutPort*>(Pelorin::out_ports(*block).at(1));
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
      Pelorin::mark_pending(*exposure);
    }
    if (with_event) Pelorin::mark_pending(*event);
    Pelorin::latch(*exposure);
    Pelorin::latch(*event);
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

// Each scaled component is rounded to float, the squares and their sum are
// taken in double, and the square root is rounded to float once more. The
// expected speeds were worked out once in Python, apart from the code: its
// floats are IEEE doubles, struct.unpack('f', struct.pack('f', v)) rounds a
// double to the nearest float, and math.sqrt rounds correctly. Each case
// tells this order from others, whose result is noted.
TEST_F(ProcessTest, SpeedRoundsEachComponentToFloatAndTheRootOnceMore) {
  struct Case {
    int width, height;
    double x, y;
    float speed;
    const char* tells_apart;
  };
  const Case cases[] = {
      {1920, 1080, -3.627338555058, 2.867747672389, 0x1.dc61c6p+11f /* 3811.05542 */,
       "components kept in double, or squares and sum in float: 3811.05518"},
      {640, 480, 0.9520767453884, -0.02868403909207, 0x1.30be08p+8f /* 304.74231 */,
       "components kept in double: 304.74234"},
      {640, 480, -3.42050970666, 0.2870560344535, 0x1.122eaap+10f /* 1096.72913 */,
       "squares and sum in float: 1096.729"},
      {1280, 720, -1.27902110247, -1.198572898247, 0x1.ceaabep+9f /* 925.333923 */,
       "each square, or the sum, rounded to float, and the orders above: 925.333984"},
      {640, 480, 0.7411272850173, -2.956617631319, 0x1.7615f6p+9f /* 748.17157 */,
       "components multiplied in float: 748.171509"},
      {1920, 1080, 0.1234567891234, -0.7654321987654, 0x1.adfd5cp+8f /* 429.989685 */,
       "the sum rounded to float before the root: 429.989655"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tells_apart);
    make_block(c.width, c.height);
    snapshot({{c.x, c.y}, {std::nan(""), 0.0}}, {});
    EXPECT_TRUE(run(std::nullopt, true));
    ASSERT_EQ(speeds->value.values.size(), 2u);
    EXPECT_EQ(speeds->value.values[0], c.speed);
    EXPECT_TRUE(std::isnan(speeds->value.values[1]));
  }
}

TEST_F(ProcessTest, PublishesBoxesAsFloats) {
  make_block();
  snapshot({{0, 0}, {0, 0}, {0, 0}},
           {{{-0.5, -0.5, 1.0, 1.0}}, {{0.1, 0.2, 0.3, 0.4}}}, 0xfeedfacecafebeefULL);
  run(std::nullopt, true);
  EXPECT_TRUE(speeds->updated);
  EXPECT_EQ(speeds->value.values.size(), 3u);  // three speeds, two boxes
  EXPECT_EQ(speeds->value.timestamp, 0xfeedfacecafebeefULL);
  EXPECT_TRUE(boxes->updated);
  ASSERT_EQ(boxes->value.count, 2u);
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

// The exposure switch: one call from a state (outputs on and a snapshot
// published, or switched off after that by an "off"), with or without an
// exposure text and an event.
TEST_F(ProcessTest, TheExposureSwitchDecidesWhatACallPublishes) {
  enum class Outcome { published, cleared, nothing };
  struct Case {
    bool on_before;
    std::optional<std::string> text;
    bool event;
    Outcome outcome;
  };
  std::vector<Case> cases = {
      // Events are ignored while off; only "on" switches back, and by itself
      // it restores nothing.
      {false, std::nullopt, true, Outcome::nothing},
      {false, "on", true, Outcome::published},
      {false, "on", false, Outcome::nothing},
      // Every "off" publishes the cleared outputs again.
      {false, "off", false, Outcome::cleared},
      {true, "on", false, Outcome::nothing},
      {true, "on", true, Outcome::published},
      {true, std::nullopt, true, Outcome::published},
      {true, std::nullopt, false, Outcome::nothing},
      {true, "off", false, Outcome::cleared},
  };
  // Anything but the two bytes "on" switches off; with an event in the same
  // call only the cleared outputs are published.
  for (const char* text : {"off", "ON", "on ", "o", "", "no", "On"}) {
    cases.push_back({true, std::string(text), true, Outcome::cleared});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.on_before ? "on" : "off") + ", " +
                 (c.text ? "\"" + *c.text + "\"" : "no text") +
                 (c.event ? ", event" : ", no event"));
    make_block();
    snapshot({{0.5, 0.5}}, {{{0.25, 0.5, 0.75, 1.0}}});
    run(std::nullopt, true);
    if (!c.on_before) run(std::string("off"), false);
    EXPECT_TRUE(run(c.text, c.event));
    switch (c.outcome) {
      case Outcome::published:
        ASSERT_TRUE(speeds->updated);
        EXPECT_THAT(speeds->value.values, ElementsAre(200.0f));
        ASSERT_TRUE(boxes->updated);
        ASSERT_EQ(boxes->value.count, 1u);
        EXPECT_THAT(published_boxes()[0], ElementsAre(0.25f, 0.5f, 0.75f, 1.0f));
        break;
      case Outcome::cleared:
        expect_cleared();
        break;
      case Outcome::nothing:
        expect_nothing_published();
        break;
    }
  }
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
  snapshot({{0.5, 0.5}, {0, 0}}, {{{0.5, 0.25, 4, 8}}, {{-1, -2, -3, -4}}}, 3);
  run(std::nullopt, true);
  EXPECT_THAT(speeds->value.values, ElementsAre(200.0f, 0.0f));
  ASSERT_EQ(boxes->value.count, 2u);
  EXPECT_THAT(published_boxes()[0], ElementsAre(0.5f, 0.25f, 4.0f, 8.0f));
  EXPECT_THAT(published_boxes()[1], ElementsAre(-1.0f, -2.0f, -3.0f, -4.0f));
}

// The same snapshot again: the second call publishes it whole once more.
TEST_F(ProcessTest, TheSameSnapshotTwicePublishesItTwice) {
  make_block();
  snapshot(std::vector<ObjectVelocity>(64, {0.25, -0.25}),
           std::vector<ObjectBox>(64, ObjectBox{{1, 2, 3, 4}}), 9);
  run(std::nullopt, true);
  EXPECT_TRUE(run(std::nullopt, true));
  EXPECT_TRUE(speeds->updated);
  EXPECT_EQ(speeds->value.values, std::vector<float>(64, 100.0f));
  EXPECT_EQ(speeds->value.timestamp, 9u);
  EXPECT_TRUE(boxes->updated);
  const std::array<float, 4> box{1, 2, 3, 4};
  EXPECT_THAT(published_boxes(), ::testing::Each(box));
  EXPECT_EQ(published_boxes().size(), 64u);
  EXPECT_THAT(log.texts(), IsEmpty());
}

}  // namespace
}  // namespace vesk
