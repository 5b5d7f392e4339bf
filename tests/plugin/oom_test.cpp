// Out of memory at every allocation of the calling thread, in turn, over a
// block's construction, one connection attempt, one scene message and one
// processing call, until a run completes without a failure. Each run must end
// as the failure handling promises; the sanitizer builds show any leak.
#include <gtest/gtest.h>

#include "fakes/fake_scene.h"
#include "fakes/fake_subscriber.h"
#include "pelorin/host.h"
#include "scene/callbacks.h"
#include "scene/subscriber.h"
#include "support/failing_allocator.h"
#include "support/test_support.h"
#include "vesk_test/eventually.h"
#include "vesk_test/log_capture.h"

extern "C" int lib_register_cpp(Pelorin::IRegistry* registry);

namespace vesk {
namespace {

using vesk_test::LogCapture;
using vesk_test::eventually;

using testing::fail_allocation;
using testing::stop_failing_allocations;

constexpr std::size_t kGiveUpAfter = 100000;

// Calls run(k) for k = 1, 2, ... with the k-th allocation failing, until a
// run needs fewer than k allocations. Returns the number of runs that failed.
template <typename Run>
std::size_t for_every_failing_allocation(Run run) {
  std::size_t k = 1;
  while (k < kGiveUpAfter && !run(k)) ++k;
  EXPECT_LT(k, kGiveUpAfter);
  return k - 1;
}

class OutOfMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.reset();
    fake::scene_calls().reset();
  }
  fake::SubscriberLibrary& library = fake::SubscriberLibrary::instance();
  LogCapture log;
};

TEST_F(OutOfMemoryTest, ConstructionThroughTheFactoryLeavesNothingBehind) {
  Pelorin::Registry registry;
  lib_register_cpp(&registry);
  const Pelorin::BlockFactory factory = *registry.find("VeskBlock");
  const Pelorin::BlockConfiguration config = block_config(640, 480, 1, true);
  const std::size_t failed = for_every_failing_allocation([&](std::size_t k) {
    library.reset();
    std::unique_ptr<Pelorin::Block> block;
    fail_allocation(k);
    try {
      block = factory("vesk", config, Pelorin::InitTools{});
    } catch (const std::bad_alloc&) {
    }
    const bool injected = stop_failing_allocations();
    EXPECT_EQ(block == nullptr, injected) << "allocation " << k;
    block.reset();
    EXPECT_EQ(library.live_handles(), 0) << "allocation " << k;
    return !injected;
  });
  EXPECT_GT(failed, 5u);
}

TEST_F(OutOfMemoryTest, AConnectionAttemptEndsItsTaskOrConnects) {
  library.fail_always("create", -1);
  VeskBlock block("vesk", block_config());
  ASSERT_TRUE(eventually([&] { return !VeskBlockTestPeer::task_active(block); }));
  const std::size_t failed = for_every_failing_allocation([&](std::size_t k) {
    if (video_scene_subscriber_t* earlier = VeskBlockTestPeer::take_subscriber(block)) {
      close_subscriber(earlier);
    }
    library.reset();
    log.clear();
    fail_allocation(k);
    VeskBlockTestPeer::run_task(block);  // nothing may leave it
    const bool injected = stop_failing_allocations();
    video_scene_subscriber_t* handle = VeskBlockTestPeer::subscriber(block);
    if (!injected) {
      EXPECT_NE(handle, nullptr);
      EXPECT_EQ(library.live_handles(), 1);
      return true;
    }
    // Either the library answered as it does without memory (no handle:
    // given up) or the attempt ended the task; a handle made on the way is
    // released either way. Its log line may itself be lost to the failure.
    if (handle == nullptr) {
      EXPECT_EQ(library.live_handles(), 0) << "allocation " << k;
      for (const std::string& text : log.texts()) {
        EXPECT_TRUE(text.rfind("Scene connection task ended: ", 0) == 0 ||
                    text == "Could not create subscriber\n")
            << text;
      }
    } else {
      // The failure hit after the handle was stored: the attempt succeeded.
      EXPECT_EQ(library.live_handles(), 1) << "allocation " << k;
    }
    return false;
  });
  EXPECT_GT(failed, 0u);
}

TEST_F(OutOfMemoryTest, ASceneMessageReplacesTheSnapshotWholeOrNotAtAll) {
  library.fail_always("create", -1);
  VeskBlock block("vesk", block_config());
  fake::Scene previous;
  previous.timestamp = 1;
  previous.objects.resize(3);
  for (auto& o : previous.objects) {
    o.velocity = {{1, 1}};
    o.box = {{1, 1, 1, 1}};
  }
  fake::Scene next;
  next.timestamp = 2;
  next.objects.resize(40);
  for (auto& o : next.objects) {
    o.velocity = {{2, 2}};
    o.box = {{2, 2, 2, 2}};
  }
  const std::size_t failed = for_every_failing_allocation([&](std::size_t k) {
    on_message_arrived(&previous, &block);
    fake::scene_calls().reset();
    fail_allocation(k);
    on_message_arrived(&next, &block);  // noexcept: an escape would terminate
    const bool injected = stop_failing_allocations();
    EXPECT_EQ(fake::scene_calls().copies, fake::scene_calls().deletes) << k;
    const auto kept = VeskBlockTestPeer::snapshot(block);
    const std::size_t expected = kept.timestamp == 2 ? 40 : 3;
    EXPECT_EQ(kept.velocities.size(), expected) << k;
    EXPECT_EQ(kept.boxes.size(), expected) << k;
    return !injected;
  });
  EXPECT_GT(failed, 0u);
}

// Each failing call comes after a successful one, so that the payload
// describes published boxes while the call that fails regrows every list.
TEST_F(OutOfMemoryTest, AFailedProcessingCallPublishesNothingAndReleasesTheLock) {
  library.fail_always("create", -1);
  VeskBlock block("vesk", block_config());
  auto* event = Pelorin::event_ports(block).at(0);
  auto* speeds = static_cast<PixelVelOutPort*>(Pelorin::out_ports(block).at(0));
  auto* boxes = static_cast<BoundingBoxOutPort*>(Pelorin::out_ports(block).at(1));
  const auto set_snapshot = [&](std::size_t objects) {
    VeskBlockTestPeer::set_snapshot(block, std::vector<ObjectVelocity>(objects, {0.5, 0.5}),
                                    std::vector<ObjectBox>(objects, ObjectBox{{1, 1, 1, 1}}),
                                    7);
    speeds->updated = false;
    boxes->updated = false;
    Pelorin::mark_pending(*event);
    Pelorin::latch(*event);
  };
  std::size_t objects = 1;
  const std::size_t failed = for_every_failing_allocation([&](std::size_t k) {
    set_snapshot(objects);
    block.process();
    event->reset(false);
    EXPECT_EQ(boxes->value.count, objects) << k;
    // A growing snapshot, so that every list of the step has to grow.
    objects *= 2;
    set_snapshot(objects);
    bool threw = false;
    fail_allocation(k);
    try {
      block.process();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool injected = stop_failing_allocations();
    event->reset(false);
    EXPECT_EQ(threw, injected) << k;
    if (threw) {
      EXPECT_FALSE(speeds->updated) << k;
      EXPECT_FALSE(boxes->updated) << k;
      // Whatever the payload says, it never points at released storage.
      if (boxes->value.count != 0) {
        const auto& storage = VeskBlockTestPeer::out_boxes(block);
        EXPECT_EQ(boxes->value.boxes, storage.data()) << k;
        EXPECT_LE(boxes->value.count, storage.size()) << k;
      }
    } else {
      EXPECT_EQ(speeds->value.values.size(), objects);
      EXPECT_EQ(boxes->value.count, objects);
    }
    // The lock was released on the way out: this would hang otherwise.
    VeskBlockTestPeer::snapshot(block);
    return !injected;
  });
  EXPECT_GT(failed, 0u);
}

}  // namespace
}  // namespace vesk
