// Construction and destruction of a block.
#include "vesk_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "scene/connection_seams.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class VeskBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { library.reset(); }
  void TearDown() override { EXPECT_EQ(library.live_handles(), 0); }
  fake::SubscriberLibrary& library = fake::SubscriberLibrary::instance();
};

TEST_F(VeskBlockTest, RegistersItsPortsInOrder) {
  VeskBlock block("vesk", block_config());
  ASSERT_EQ(block.event_ports().size(), 1u);
  EXPECT_EQ(block.event_ports()[0]->name(), "vesk");
  ASSERT_EQ(block.in_ports().size(), 1u);
  auto* in = static_cast<Pelorin::InPortInternal*>(block.in_ports()[0]);
  EXPECT_EQ(in->name(), "MURVO_MotionAdaptiveExposure");
  EXPECT_EQ(in->datatype().path(), "/prefix/well-known.s/string_type");
  EXPECT_TRUE(in->queued());
  ASSERT_EQ(block.out_ports().size(), 2u);
  EXPECT_EQ(block.out_ports()[0]->name(), "object_pixel_velocities");
  EXPECT_EQ(block.out_ports()[0]->datatype().path(), "/prefix/well-known.vft/pixel_vel");
  EXPECT_EQ(block.out_ports()[1]->name(), "object_bounding_boxes");
  EXPECT_EQ(block.out_ports()[1]->datatype().path(),
            "/prefix/well-known.a(ffff)/bounding_box");
}

TEST_F(VeskBlockTest, ReadsItsConfiguration) {
  VeskBlock block("vesk", block_config(1920, 1080, 7));
  EXPECT_EQ(VeskBlockTestPeer::width(block), 1920);
  EXPECT_EQ(VeskBlockTestPeer::height(block), 1080);
  EXPECT_EQ(VeskBlockTestPeer::channel(block), 7);
  ASSERT_TRUE(library.wait_for_count("subscribe", 1));
  EXPECT_EQ(library.last_channel(), 7);
  EXPECT_EQ(library.last_format(), 2);
}

TEST_F(VeskBlockTest, PublishesNoBoxAtOnceWithoutDebugBox) {
  VeskBlock block("vesk", block_config(640, 480, 1, false));
  auto* boxes = static_cast<BoundingBoxOutPort*>(block.out_ports()[1]);
  EXPECT_TRUE(boxes->updated);
  EXPECT_EQ(boxes->value_ptr, &boxes->value);
  EXPECT_EQ(boxes->value.count, 0u);
  EXPECT_EQ(boxes->value.boxes, nullptr);
  auto* speeds = static_cast<PixelVelOutPort*>(block.out_ports()[0]);
  EXPECT_FALSE(speeds->updated);
  EXPECT_TRUE(speeds->value.values.empty());
  EXPECT_EQ(speeds->value.timestamp, 0u);
}

TEST_F(VeskBlockTest, PublishesTheDebugBoxAtOnce) {
  VeskBlock block("vesk", block_config(640, 480, 1, true));
  auto* boxes = static_cast<BoundingBoxOutPort*>(block.out_ports()[1]);
  EXPECT_TRUE(boxes->updated);
  ASSERT_EQ(boxes->value.count, 1u);
  EXPECT_EQ(boxes->value.boxes, VeskBlockTestPeer::out_boxes(block).data());
  EXPECT_THAT(boxes->value.boxes[0], ElementsAre(-0.5f, -0.5f, 1.0f, 1.0f));
}

// The keys are read in the order width, height, channel_num, debug_box: the
// first missing one is the one the error names.
TEST_F(VeskBlockTest, AMissingKeyFailsConstructionInReadingOrder) {
  const char* keys[] = {"width", "height", "channel_num", "debug_box"};
  for (int missing = 0; missing < 4; ++missing) {
    library.reset();
    Pelorin::BlockConfiguration config;
    for (int k = 0; k < missing; ++k) {
      config.set(keys[k], k == 3 ? "true" : "5");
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

TEST_F(VeskBlockTest, DestroyingABlockThatNeverConnectedReleasesNothing) {
  library.fail_always("create", -1);
  LogCapture log;
  { VeskBlock block("vesk", block_config()); }
  EXPECT_EQ(library.count("unsubscribe"), 0);
  EXPECT_EQ(library.count("delete"), 0);
}

std::future<void> failing_launcher(void (*)(VeskBlock*), VeskBlock*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(VeskBlockTest, ThreadCreationFailingEndsConstruction) {
  connection_seams::launch_task = &failing_launcher;
  EXPECT_THROW(VeskBlock("vesk", block_config()), std::system_error);
  connection_seams::launch_task = &connection_seams::launch_thread;
  EXPECT_EQ(library.count("create"), 0);
}

}  // namespace
}  // namespace vesk
