// A scene message releases the previous snapshot's storage while it stores
// the new one, before the event reaches the framework.
#include <gtest/gtest.h>

#include "fakes/fake_scene.h"
#include "fakes/fake_subscriber.h"
#include "scene/callbacks.h"
#include "support/failing_allocator.h"
#include "support/firing_observer.h"
#include "support/test_support.h"

namespace vesk {
namespace {

fake::Scene scene_of(std::size_t objects) {
  fake::Scene scene;
  scene.objects.resize(objects);
  for (fake::Object& object : scene.objects) {
    object.velocity = {{1, 2}};
    object.box = {{1, 2, 3, 4}};
  }
  return scene;
}

// Each list in turn: the allocator watches one piece of storage at a time.
TEST(SnapshotReleaseTest, ThePreviousListsAreGoneWhenTheEventFires) {
  struct Case {
    const char* list;
    const void* (*storage)(VeskBlock& block);
  };
  const Case cases[] = {{"velocities", &VeskBlockTestPeer::velocity_storage},
                        {"boxes", &VeskBlockTestPeer::box_storage}};
  fake::SubscriberLibrary::instance().reset();
  VeskBlock block("vesk", block_config());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    fake::Scene previous = scene_of(3);
    on_message_arrived(&previous, &block);
    const void* storage = c.storage(block);
    ASSERT_NE(storage, nullptr);
    testing::watch_release(storage);
    int firings = 0;
    bool released_at_firing = false;
    testing::observe_firings([&](Pelorin::EventPort&) {
      ++firings;
      released_at_firing = testing::watched_storage_released();
    });
    fake::Scene next = scene_of(2);
    on_message_arrived(&next, &block);
    testing::observe_firings(nullptr);
    EXPECT_EQ(firings, 1);
    EXPECT_TRUE(released_at_firing);
  }
}

}  // namespace
}  // namespace vesk
