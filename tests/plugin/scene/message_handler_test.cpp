// One scene message becomes the block's snapshot, against a scripted scene
// library.
#include <climits>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_scene.h"
#include "fakes/fake_subscriber.h"
#include "pelorin/host.h"
#include "scene/callbacks.h"
#include "support/firing_observer.h"
#include "support/test_support.h"
#include "vesk_test/log_capture.h"

namespace vesk {
namespace {

using vesk_test::LogCapture;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds scripted scenes straight into the message callback of a real block and checks four
// results: the stored snapshot, whether the event fired, the log lines, and the calls counted by
// the fake scene library. A test fills in a fake scene, passes it to handle(), then reads the
// outcome through fired() and snapshot(). The call counters are shared by all tests and the log by
// all steps of one test, so both are cleared wherever an exact count or list is expected. The
// marker scene gives a known earlier snapshot, which a later message must either replace or leave
// untouched.
class MessageHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the block is built, because construction starts a background connection
    // attempt that uses this library.
    fake::SubscriberLibrary::instance().reset();
    fake::scene_calls().reset();
    block = std::make_unique<VeskBlock>("vesk", block_config());
    event = Pelorin::event_ports(*block).at(0);
    log.clear();
  }

  // Whether the handler fired the event since the last call.
  bool fired() { return Pelorin::latch(*event); }
  // The callback takes a non-const pointer, hence the cast, which lets the tests pass scenes from
  // const tables. It runs on the calling thread, so its effects can be checked as soon as this
  // returns.
  void handle(const fake::Scene& scene) {
    on_message_arrived(const_cast<fake::Scene*>(&scene), block.get());
  }
  VeskBlockTestPeer::Snapshot snapshot() { return VeskBlockTestPeer::snapshot(*block); }

  // Takes the raw integers as the scene carries them, before scaling by the fraction bits. The
  // last four arguments end up in the stored box's values in the same order.
  static fake::Object object(std::int32_t vx, std::int32_t vy, std::int16_t b0 = 0,
                             std::int16_t b1 = 0, std::int16_t b2 = 0, std::int16_t b3 = 0) {
    fake::Object o;
    o.velocity = {{vx, vy}};
    o.box = {{b0, b1, b2, b3}};
    return o;
  }
  // A message whose snapshot is easy to recognise.
  void store_marker_scene() {
    fake::Scene marker;
    // With no fraction bits the factor is 1, so the stored numbers equal the raw ones: velocity x
    // is 1.0 and the last box value 6.0.
    marker.frac_bits = 0;
    marker.timestamp = 777;
    marker.objects = {object(1, 2, 3, 4, 5, 6)};
    handle(marker);
    // Also consumes the marker's event, so that a later fired() answers for the next message
    // alone.
    ASSERT_TRUE(fired());
    log.clear();
    fake::scene_calls().reset();
  }
  void expect_marker_snapshot() {
    const auto kept = snapshot();
    ASSERT_EQ(kept.velocities.size(), 1u);
    EXPECT_EQ(kept.velocities[0].x, 1.0);
    ASSERT_EQ(kept.boxes.size(), 1u);
    EXPECT_EQ(kept.boxes[0].values[3], 6.0);
    EXPECT_EQ(kept.timestamp, 777u);
  }

  // Declared before the block and so destroyed after it: the capture is still there while the
  // block shuts down.
  LogCapture log;
  std::unique_ptr<VeskBlock> block;
  Pelorin::EventPort* event = nullptr;
};

TEST_F(MessageHandlerTest, ConvertsEveryObjectWithTheScenesFractionBits) {
  fake::Scene scene;
  // Two fraction bits give a factor of 1/4, so -3 becomes -0.75 and INT16_MIN becomes -8192. The
  // 32-bit extremes need double precision: a float would round INT32_MAX.
  scene.frac_bits = 2;
  scene.timestamp = 0x0123456789abcdefULL;
  scene.objects = {object(-3, 5, INT16_MIN, INT16_MAX, 4, -4),
                   object(INT32_MIN, INT32_MAX, 1, 2, 3, 4)};
  handle(scene);
  EXPECT_TRUE(fired());
  const auto kept = snapshot();
  ASSERT_EQ(kept.velocities.size(), 2u);
  EXPECT_EQ(kept.velocities[0].x, -0.75);
  EXPECT_EQ(kept.velocities[0].y, 1.25);
  EXPECT_EQ(kept.velocities[1].x, INT32_MIN * 0.25);
  EXPECT_EQ(kept.velocities[1].y, INT32_MAX * 0.25);
  ASSERT_EQ(kept.boxes.size(), 2u);
  EXPECT_THAT(kept.boxes[0].values, ElementsAre(-8192.0, 32767 * 0.25, 1.0, -1.0));
  EXPECT_THAT(kept.boxes[1].values, ElementsAre(0.25, 0.5, 0.75, 1.0));
  EXPECT_EQ(kept.timestamp, 0x0123456789abcdefULL);
  EXPECT_THAT(log.texts(), IsEmpty());
  EXPECT_EQ(fake::scene_calls().copies, 1);
  EXPECT_EQ(fake::scene_calls().deletes, 1);
}

// Only the low five bits of the count choose the factor.
TEST_F(MessageHandlerTest, FractionBitCountIsTakenModulo32) {
  // 37 is 32 + 5 and so acts as 5, 32 acts as 0, and -1 has all its low five bits set and so acts
  // as 31. With 5, the raw 96 becomes 3 and 64 becomes 2.
  const std::pair<std::int32_t, double> cases[] = {
      {5, 1.0 / 32}, {37, 1.0 / 32}, {0, 1.0}, {32, 1.0}, {31, std::ldexp(1.0, -31)},
      {-1, std::ldexp(1.0, -31)}};
  for (const auto& [frac_bits, factor] : cases) {
    fake::Scene scene;
    scene.frac_bits = frac_bits;
    scene.objects = {object(96, -1, 64)};
    handle(scene);
    const auto kept = snapshot();
    ASSERT_EQ(kept.velocities.size(), 1u);
    // Scaling by a power of two is exact for these values in a double, so plain equality is
    // enough.
    EXPECT_EQ(kept.velocities[0].x, 96 * factor) << frac_bits;
    EXPECT_EQ(kept.velocities[0].y, -factor) << frac_bits;
    EXPECT_EQ(kept.boxes[0].values[0], 64 * factor) << frac_bits;
  }
}

TEST_F(MessageHandlerTest, RejectedMessagesLeaveTheSnapshotAlone) {
  struct Case {
    const char* name;
    fake::Scene scene;
    const char* logged;
    int deletes;
  };
  fake::Scene bad;
  bad.usable = false;
  fake::Scene no_frac;
  no_frac.frac_bits.reset();
  fake::Scene frac_zero;
  // The value is still present here, but a result of 0 counts as failure for this read and for the
  // timestamp, unlike the object reads tested further down.
  frac_zero.frac_result = 0;
  fake::Scene no_timestamp;
  no_timestamp.timestamp.reset();
  fake::Scene timestamp_zero;
  timestamp_zero.timestamp_result = 0;
  // The log text is matched whole, line ending included. The last column is the number of scene
  // deletes: none for an unusable scene, but one when a later read fails, since the handler must
  // still release its copy.
  const Case cases[] = {
      {"bad scene", bad, "Received bad scene data\n", 0},
      {"no fraction bits", no_frac, "Failed to get frac\n", 1},
      {"fraction bit read returning 0", frac_zero, "Failed to get frac\n", 1},
      {"no timestamp", no_timestamp, "Failed to get timestamp", 1},
      {"timestamp read returning 0", timestamp_zero, "Failed to get timestamp", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeated for every case, so each starts from the same snapshot, with an empty log and zeroed
    // counters.
    store_marker_scene();
    handle(c.scene);
    EXPECT_THAT(log.texts(), ElementsAre(c.logged));
    EXPECT_FALSE(fired());
    EXPECT_EQ(fake::scene_calls().deletes, c.deletes);
    expect_marker_snapshot();
  }
}

// Three objects, of which the second's reads go as each case says: a result
// of 0 is a success; a failed box read costs only the box (from then on the
// boxes no longer line up with the velocities); a failed velocity read costs
// the whole object, and its box is not read. The objects are walked once,
// each one's velocity read just before its box.
TEST_F(MessageHandlerTest, EachObjectReadResult) {
  enum class Second { reads_return_zero, box_fails, velocity_fails };
  struct Case {
    const char* name;
    Second second;
    std::vector<double> velocity_x;
    std::vector<double> box_first;
    int box_reads;
    std::vector<std::string> logged;
    // Scene library calls, as fake::SceneCalls::calls_in_order spells them.
    const char* calls;
  };
  // Each object adds "nvb" to the call string, and the extra "n" before the end finds no further
  // object. When the second velocity fails, that object adds only "nv". When its box fails, the
  // second stored box is 30, from the third object, beside velocity 2.
  const Case cases[] = {
      {"reads returning 0", Second::reads_return_zero, {1, 2, 3}, {10, 20, 30}, 3, {},
       "cppnvbnvbnvbnd"},
      {"box read failing", Second::box_fails, {1, 2, 3}, {10, 30}, 3,
       {"Failed to get object bounding box.\n"}, "cppnvbnvbnvbnd"},
      {"velocity read failing", Second::velocity_fails, {1, 3}, {10, 30}, 2,
       {"Failed to get object velocity.\n"}, "cppnvbnvnvbnd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::scene_calls().reset();
    log.clear();
    fake::Scene scene;
    scene.frac_bits = 0;
    scene.objects = {object(1, 0, 10), object(2, 0, 20), object(3, 0, 30)};
    // All reads start with a nonzero result, so that only the second object's reads differ between
    // the cases.
    for (fake::Object& o : scene.objects) {
      o.velocity_result = 8;
      o.box_result = 8;
    }
    fake::Object& second = scene.objects[1];
    switch (c.second) {
      case Second::reads_return_zero:
        second.velocity_result = 0;
        second.box_result = 0;
        break;
      case Second::box_fails:
        // Emptying the value is what makes the read fail; the scripted result is left at 8.
        second.box.reset();
        break;
      case Second::velocity_fails:
        second.velocity.reset();
        break;
    }
    handle(scene);
    EXPECT_TRUE(fired());
    const auto kept = snapshot();
    std::vector<double> velocity_x;
    for (const ObjectVelocity& v : kept.velocities) velocity_x.push_back(v.x);
    std::vector<double> box_first;
    for (const ObjectBox& b : kept.boxes) box_first.push_back(b.values[0]);
    EXPECT_EQ(velocity_x, c.velocity_x);
    EXPECT_EQ(box_first, c.box_first);
    EXPECT_EQ(fake::scene_calls().velocity_reads, 3);
    EXPECT_EQ(fake::scene_calls().box_reads, c.box_reads);
    EXPECT_EQ(fake::scene_calls().calls_in_order(), c.calls);
    EXPECT_EQ(log.texts(), c.logged);
  }
}

TEST_F(MessageHandlerTest, AnEmptySceneReplacesAFullOne) {
  store_marker_scene();
  fake::Scene empty;
  // A scene without objects is still a valid message: it fires the event and brings its own
  // timestamp, and the marker's lists must be emptied, not kept or added to.
  empty.timestamp = 42;
  handle(empty);
  EXPECT_TRUE(fired());
  const auto kept = snapshot();
  EXPECT_THAT(kept.velocities, IsEmpty());
  EXPECT_THAT(kept.boxes, IsEmpty());
  EXPECT_EQ(kept.timestamp, 42u);
}

// The framework may run the processing step the moment the event fires: by
// then the new snapshot must be stored whole.
TEST_F(MessageHandlerTest, TheEventFiresOnceTheNewSnapshotIsStored) {
  // Stored before the observer is installed, so its firing is not counted. Had the event fired too
  // early, process() would publish the marker's timestamp 777 instead of 778.
  store_marker_scene();
  auto* speeds = static_cast<PixelVelOutPort*>(Pelorin::out_ports(*block).at(0));
  auto* boxes = static_cast<BoundingBoxOutPort*>(Pelorin::out_ports(*block).at(1));
  int firings = 0;
  std::vector<float> published_speeds;
  std::vector<std::array<float, 4>> published_boxes;
  std::uint64_t published_timestamp = 0;
  // Runs inside handle(), at the moment of firing, and plays the framework's part: latch the
  // event, process, reset the port. The outputs are copied out here so the checks below see what
  // this very step published.
  testing::observe_firings([&](Pelorin::EventPort& port) {
    ++firings;
    if (!Pelorin::latch(port)) return;
    block->process();
    port.reset(false);
    published_speeds = speeds->value.values;
    published_boxes.assign(boxes->value.boxes, boxes->value.boxes + boxes->value.count);
    published_timestamp = speeds->value.timestamp;
  });
  fake::Scene scene;
  scene.frac_bits = 0;
  scene.timestamp = 778;
  scene.objects = {object(9, 16, 1, 2, 3, 4), object(0, 0, 5, 6, 7, 8)};
  handle(scene);
  // The observer refers to this test's local variables, so it has to be removed before they go out
  // of scope.
  testing::observe_firings(nullptr);
  EXPECT_EQ(firings, 1);
  // 640 x 480: (9 * 320, 16 * 240) is 2880 by 3840 pixels, 4800 long.
  EXPECT_THAT(published_speeds, ElementsAre(4800.0f, 0.0f));
  ASSERT_EQ(published_boxes.size(), 2u);
  EXPECT_THAT(published_boxes[0], ElementsAre(1.0f, 2.0f, 3.0f, 4.0f));
  EXPECT_THAT(published_boxes[1], ElementsAre(5.0f, 6.0f, 7.0f, 8.0f));
  EXPECT_EQ(published_timestamp, 778u);
}

TEST_F(MessageHandlerTest, StoresWhileTheOutputsAreOff) {
  auto* exposure = Pelorin::in_ports(*block).at(0);
  static const char off[] = "off";
  string_type text{off, 3};
  exposure->value_ptr = &text;
  // The input takes effect through this order: mark it pending, latch it, then run process(). The
  // message must come after that, or it would be handled while the outputs are still on.
  Pelorin::mark_pending(*exposure);
  Pelorin::latch(*exposure);
  block->process();
  exposure->reset(false);
  fake::Scene scene;
  scene.timestamp = 9;
  handle(scene);
  // Switching the outputs off does not stop the handler: it still stores the snapshot and fires
  // the event.
  EXPECT_TRUE(fired());
  EXPECT_EQ(snapshot().timestamp, 9u);
}

}  // namespace
}  // namespace vesk
