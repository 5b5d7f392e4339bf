// One connection attempt against a scripted subscriber library, and the
// release of subscribers.
#include "scene/subscriber.h"

#include <climits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "scene/connection_seams.h"
#include "support/test_support.h"
#include "vesk_test/eventually.h"
#include "vesk_test/log_capture.h"

namespace vesk {
namespace {

using vesk_test::LogCapture;
using vesk_test::eventually;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The calls of a connect() that succeeds, in order. The failure test below cuts this list after
// the failing step to get the calls it expects, so the order matters as much as the names.
const std::vector<std::string> kAttemptSteps = {
    "create", "set_velocity_enabled", "set_bounding_box_enabled",
    "set_on_message_arrived_callback", "set_on_disconnect_callback", "subscribe"};

// The block's own task is kept from connecting (its creation fails once), so
// that each test drives connect() alone.
class SubscriberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.reset();
    // Scripted before the block exists, because constructing the block is what starts its task.
    library.script("create", {-1});
    block = std::make_unique<VeskBlock>("vesk", block_config(640, 480, 9));
    // Without this wait the task's own "create" could be recorded after the second reset, or use
    // up a status that a test has scripted for its own attempt.
    ASSERT_TRUE(eventually([&] { return !VeskBlockTestPeer::task_active(*block); }));
    // Drops the task's failed attempt from the record, as the next line drops its log text, so
    // that a test can compare whole call lists and whole logs.
    library.reset();
    log.clear();
  }
  void TearDown() override {
    // The block goes first: a handle that connect() stored in it is given back by its destructor,
    // and only then can the count of live handles be zero.
    block.reset();
    EXPECT_EQ(library.live_handles(), 0);
  }

  fake::SubscriberLibrary& library = fake::SubscriberLibrary::instance();
  LogCapture log;
  std::unique_ptr<VeskBlock> block;
};

TEST_F(SubscriberTest, ExceptionMessageCarriesTheCodeInDecimal) {
  EXPECT_STREQ(SceneSubscriberException("Could not find a video scene provider", 2).what(),
               "Could not find a video scene provider: error code = 2");
  // INT_MIN has no positive counterpart in int, so a conversion that negated the code first would
  // overflow here.
  EXPECT_STREQ(SceneSubscriberException("Could not activate motion vector", INT_MIN).what(),
               "Could not activate motion vector: error code = -2147483648");
}

TEST_F(SubscriberTest, SuccessStoresTheHandleAndLogsNothing) {
  EXPECT_TRUE(VeskBlockTestPeer::connect(*block));
  EXPECT_EQ(library.call_names(), kAttemptSteps);
  EXPECT_EQ(VeskBlockTestPeer::subscriber(*block), library.last_created());
  EXPECT_EQ(library.last_channel(), 9);
  EXPECT_EQ(library.last_format(), 2);
  EXPECT_THAT(log.texts(), IsEmpty());
}

// A failed creation is the one failure that connect() reports by returning false and logging.
// There is no handle yet, so no setter runs and no "delete" follows.
TEST_F(SubscriberTest, CreationFailureLogsOnceAndReturnsFalse) {
  library.script("create", {-1});
  EXPECT_FALSE(VeskBlockTestPeer::connect(*block));
  EXPECT_THAT(library.call_names(), ElementsAre("create"));
  EXPECT_THAT(log.texts(), ElementsAre("Could not create subscriber\n"));
  EXPECT_EQ(VeskBlockTestPeer::subscriber(*block), nullptr);
}

// Fails each step after "create" in turn. Every case uses another status, so a message that
// carried a fixed code or that of another step would not match.
TEST_F(SubscriberTest, EachFailingStepThrowsItsTextAndReleasesTheHandle) {
  struct Case {
    const char* step;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"set_velocity_enabled", -1, "Could not activate motion vector: error code = -1"},
      {"set_bounding_box_enabled", 4, "Could not activate bounding boxes: error code = 4"},
      {"set_on_message_arrived_callback", 12,
       "Could not register on_message_arrived callback: error code = 12"},
      {"set_on_disconnect_callback", INT_MIN,
       "Could not register disconnect callback: error code = -2147483648"},
      {"subscribe", 3, "Could not find a video scene provider: error code = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Each case compares the full call list, so the calls of the case before must be gone.
    library.reset();
    log.clear();
    library.script(c.step, {c.status});
    try {
      VeskBlockTestPeer::connect(*block);
      ADD_FAILURE() << "no exception";
    } catch (const SceneSubscriberException& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // The failing step is the last call of the attempt; then the handle goes.
    std::vector<std::string> expected;
    // For "set_bounding_box_enabled" this gives create, set_velocity_enabled,
    // set_bounding_box_enabled, and the "delete" added below makes four calls.
    for (const std::string& step : kAttemptSteps) {
      expected.push_back(step);
      if (step == c.step) break;
    }
    expected.push_back("delete");
    EXPECT_EQ(library.call_names(), expected);
    // Exactly one deletion: zero would leak the handle, two would release it twice.
    EXPECT_EQ(library.deletes_of(library.last_created()), 1);
    EXPECT_EQ(library.calls().back().handle, library.last_created());
    // A handle left in the block would be released again when the block is destroyed.
    EXPECT_EQ(VeskBlockTestPeer::subscriber(*block), nullptr);
    // The exception alone carries the failure; unlike a failed creation, it leaves no log line
    // here.
    EXPECT_THAT(log.texts(), IsEmpty());
  }
}

TEST_F(SubscriberTest, FailedDeletionIsLoggedAndTheExceptionStillLeaves) {
  library.script("subscribe", {3});
  // The second failure happens while the first is being cleaned up. Its status 7 is only logged,
  // and the exception for the failed subscription must still come out of connect().
  library.script("delete", {7});
  EXPECT_THROW(VeskBlockTestPeer::connect(*block), SceneSubscriberException);
  EXPECT_THAT(log.texts(),
              ElementsAre("Failed to delete video scene subscriber: error_code = 7"));
}

// The two statuses are independent: a failed unsubscribe must not keep the handle from being
// deleted, and each failure logs its own line, in call order.
TEST_F(SubscriberTest, CloseSubscriberUnsubscribesThenDeletesWhateverTheStatus) {
  struct Case {
    int unsubscribe_status;
    int delete_status;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {0, 0, {}},
      {5, 0, {"Failed to unsubscribe from video scene: error_code = 5"}},
      {0, -9, {"Failed to delete video scene subscriber: error_code = -9"}},
      {5, 6,
       {"Failed to unsubscribe from video scene: error_code = 5",
        "Failed to delete video scene subscriber: error_code = 6"}},
  };
  for (const Case& c : cases) {
    library.reset();
    log.clear();
    // Made directly by the library, so the block never owns this handle and close_subscriber() is
    // tested alone. This call is entry 0 of the record, which is why three calls are expected
    // below.
    video_scene_subscriber_t* handle = library.create(1, 2, nullptr);
    library.script("unsubscribe", {c.unsubscribe_status});
    library.script("delete", {c.delete_status});
    close_subscriber(handle);
    const auto calls = library.calls();
    // An ASSERT, since the lines below index the record up to entry 2.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].name, "unsubscribe");
    EXPECT_EQ(calls[1].handle, handle);
    EXPECT_EQ(calls[2].name, "delete");
    EXPECT_EQ(calls[2].handle, handle);
    EXPECT_EQ(log.texts(), c.logged);
  }
}

}  // namespace
}  // namespace vesk
