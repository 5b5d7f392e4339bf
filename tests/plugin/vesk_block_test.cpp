// Construction and destruction of a block.
#include "vesk_block.h"

#include <array>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "pelorin/host.h"
#include "scene/connection_seams.h"
#include "support/test_support.h"
#include "vesk_test/eventually.h"
#include "vesk_test/failing_launcher.h"
#include "vesk_test/log_capture.h"

namespace vesk {
namespace {

using vesk_test::LogCapture;
using vesk_test::eventually;
using vesk_test::failing_launcher;

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class VeskBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { library.reset(); }
  void TearDown() override {
    connection_seams::launch_task = &connection_seams::launch_thread;
    connection_seams::sleep_seconds = &connection_seams::real_sleep;
    EXPECT_EQ(library.live_handles(), 0);
  }

  // What one processing call publishes for a snapshot of these velocities.
  static std::vector<float> speeds_for(VeskBlock& block, std::vector<ObjectVelocity> velocities) {
    VeskBlockTestPeer::set_snapshot(block, std::move(velocities), {}, 1);
    Pelorin::EventPort* event = Pelorin::event_ports(block).at(0);
    Pelorin::mark_pending(*event);
    Pelorin::latch(*event);
    block.process();
    event->reset(false);
    return static_cast<PixelVelOutPort*>(Pelorin::out_ports(block).at(0))->value.values;
  }

  fake::SubscriberLibrary& library = fake::SubscriberLibrary::instance();
};

TEST_F(VeskBlockTest, RegistersItsPortsInOrder) {
  VeskBlock block("vesk", block_config());
  ASSERT_EQ(Pelorin::event_ports(block).size(), 1u);
  EXPECT_EQ(Pelorin::port_name(*Pelorin::event_ports(block)[0]), "vesk");
  ASSERT_EQ(Pelorin::in_ports(block).size(), 1u);
  auto* in = static_cast<Pelorin::InPortInternal*>(Pelorin::in_ports(block)[0]);
  EXPECT_EQ(Pelorin::port_name(*in), "MURVO_MotionAdaptiveExposure");
  EXPECT_EQ(Pelorin::datatype_path(*in), "/prefix/well-known.s/string_type");
  EXPECT_TRUE(Pelorin::is_queued(*in));
  ASSERT_EQ(Pelorin::out_ports(block).size(), 2u);
  EXPECT_EQ(Pelorin::port_name(*Pelorin::out_ports(block)[0]), "object_pixel_velocities");
  EXPECT_EQ(Pelorin::datatype_path(*Pelorin::out_ports(block)[0]),
            "/prefix/well-known.vft/pixel_vel");
  EXPECT_EQ(Pelorin::port_name(*Pelorin::out_ports(block)[1]), "object_bounding_boxes");
  EXPECT_EQ(Pelorin::datatype_path(*Pelorin::out_ports(block)[1]),
            "/prefix/well-known.a(ffff)/bounding_box");
}

// The channel shows in the subscription, the frame size in the speeds: a unit
// velocity along each axis is half the frame's width or height in pixels.
TEST_F(VeskBlockTest, ReadsItsConfiguration) {
  VeskBlock block("vesk", block_config(1920, 1080, 7));
  ASSERT_TRUE(library.wait_for_count("subscribe", 1));
  EXPECT_EQ(library.last_channel(), 7);
  EXPECT_EQ(library.last_format(), 2);
  EXPECT_THAT(speeds_for(block, {{1.0, 0.0}, {0.0, 1.0}}), ElementsAre(960.0f, 540.0f));
}

// Right after construction the box port holds a fresh value, with the debug
// box or without; the speeds port holds nothing published, and its timestamp
// is zero for a clearing that comes before any scene.
TEST_F(VeskBlockTest, PublishesTheBoxesAtOnce) {
  using Boxes = std::vector<std::array<float, 4>>;
  struct Case {
    bool debug_box;
    Boxes published;
  };
  const Case cases[] = {
      {false, {}},
      {true, {{-0.5f, -0.5f, 1.0f, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug_box ? "debug box" : "no debug box");
    VeskBlock block("vesk", block_config(640, 480, 1, c.debug_box));
    auto* boxes = static_cast<BoundingBoxOutPort*>(Pelorin::out_ports(block)[1]);
    EXPECT_TRUE(boxes->updated);
    EXPECT_EQ(boxes->value_ptr, &boxes->value);
    ASSERT_EQ(boxes->value.count, c.published.size());
    if (c.published.empty()) {
      EXPECT_EQ(boxes->value.boxes, nullptr);
    } else {
      EXPECT_EQ(Boxes(boxes->value.boxes, boxes->value.boxes + boxes->value.count),
                c.published);
    }
    auto* speeds = static_cast<PixelVelOutPort*>(Pelorin::out_ports(block)[0]);
    EXPECT_FALSE(speeds->updated);
    EXPECT_TRUE(speeds->value.values.empty());
    EXPECT_EQ(speeds->value.timestamp, 0u);
  }
}

// The keys are read in the order width, height, channel_num, debug_box: the
// first missing one is the one the error names.
TEST_F(VeskBlockTest, AMissingKeyFailsConstructionInReadingOrder) {
  const char* keys[] = {"width", "height", "channel_num", "debug_box"};
  for (int missing = 0; missing < 4; ++missing) {
    library.reset();
    Pelorin::BlockConfiguration config;
    for (int k = 0; k < missing; ++k) {
      Pelorin::set_value(config, keys[k], k == 3 ? "true" : "5");
    }
    try {
      VeskBlock block("vesk", config);
      ADD_FAILURE() << "constructed without " << keys[missing];
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr(keys[missing]));
    }
    // Before the task starts nothing is created; after, the task is stopped
    // and whatever it made is released before the exception leaves.
    if (missing < 3) {
      EXPECT_EQ(library.count("create"), 0) << keys[missing];
    }
    EXPECT_EQ(library.live_handles(), 0) << keys[missing];
  }
}

TEST_F(VeskBlockTest, DestroyingAConnectedBlockUnsubscribesThenDeletes) {
  video_scene_subscriber_t* handle;
  {
    VeskBlock block("vesk", block_config());
    ASSERT_TRUE(eventually([&] { return VeskBlockTestPeer::subscriber(block) != nullptr; }));
    ASSERT_TRUE(eventually([&] { return !VeskBlockTestPeer::task_active(block); }));
    handle = VeskBlockTestPeer::subscriber(block);
  }
  EXPECT_THAT(library.call_names(),
              ElementsAre("create", "set_velocity_enabled", "set_bounding_box_enabled",
                          "set_on_message_arrived_callback", "set_on_disconnect_callback",
                          "subscribe", "unsubscribe", "delete"));
  EXPECT_EQ(library.calls().back().handle, handle);
  EXPECT_EQ(library.deletes_of(handle), 1);
}

unsigned short_sleep(unsigned) {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

// The attempts made handles and deleted them; the block holds none, so its
// destruction unsubscribes nothing and deletes nothing more.
TEST_F(VeskBlockTest, DestroyingABlockThatNeverConnectedReleasesNothing) {
  connection_seams::sleep_seconds = &short_sleep;
  library.fail_always("subscribe", 3);
  LogCapture log;
  {
    VeskBlock block("vesk", block_config());
    ASSERT_TRUE(library.wait_for_count("subscribe", 2));
  }
  EXPECT_EQ(library.count("unsubscribe"), 0);
  const std::vector<fake::SubscriberCall> calls = library.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "delete");  // the last attempt's own
  for (const fake::SubscriberCall& call : calls) {
    if (call.name == "create") {
      EXPECT_EQ(library.deletes_of(call.handle), 1);
    }
  }
}

TEST_F(VeskBlockTest, ThreadCreationFailingEndsConstruction) {
  connection_seams::launch_task = &failing_launcher;
  try {
    VeskBlock block("vesk", block_config());
    ADD_FAILURE() << "constructed without a connection task";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

}  // namespace
}  // namespace vesk
