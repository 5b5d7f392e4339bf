// The connection task: background attempts, the one-second retry, giving up,
// reconnection after a disconnect, and the orderly stop.
#include <condition_variable>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_subscriber.h"
#include "scene/callbacks.h"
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
using ::testing::IsEmpty;

// How long a test double waits for the test before it fails instead: the
// test only has to take a step or two, so a wait this long is a deadlock.
constexpr std::chrono::seconds kDoubleWaitLimit{5};

// Stands in for the task's sleep: records each request and returns at once,
// or, when holding, only once the test lets that sleep end.
class FakeSleep {
 public:
  static FakeSleep* current;
  static unsigned sleep(unsigned seconds) {
    FakeSleep& self = *current;
    std::unique_lock<std::mutex> lock(self.mutex);
    self.requests.push_back(seconds);
    self.changed.notify_all();
    const std::size_t mine = self.requests.size();
    if (!self.changed.wait_for(lock, kDoubleWaitLimit,
                               [&] { return !self.holding || self.released >= mine; })) {
      ADD_FAILURE() << "sleep " << mine << " of the connection task was held "
                    << kDoubleWaitLimit.count() << " s and never released by the test";
    }
    return 0;
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = true;
  }
  void release_one() {
    std::lock_guard<std::mutex> lock(mutex);
    ++released;
    changed.notify_all();
  }
  void release_all() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = false;
    changed.notify_all();
  }
  // kPatience: a watchdog, reached only when the test fails.
  ::testing::AssertionResult wait_for_sleeps(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    if (changed.wait_for(lock, vesk_test::kPatience, [&] { return requests.size() >= n; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the connection task asked for " << requests.size() << " sleeps, not " << n;
  }
  std::vector<unsigned> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }

 private:
  // Guards the fields below between the task's thread and the test.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<unsigned> requests;
  std::size_t released = 0;
  bool holding = false;
};
FakeSleep* FakeSleep::current = nullptr;

class ConnectionTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.reset();
    FakeSleep::current = &sleeper;
    connection_seams::sleep_seconds = &FakeSleep::sleep;
  }
  void TearDown() override {
    sleeper.release_all();
    block.reset();
    connection_seams::sleep_seconds = &connection_seams::real_sleep;
    connection_seams::launch_task = &connection_seams::launch_thread;
    EXPECT_EQ(library.live_handles(), 0);
  }
  void make_block() { block = std::make_unique<VeskBlock>("vesk", block_config()); }
  bool settled_connected() {
    return eventually([&] {
      return VeskBlockTestPeer::subscriber(*block) != nullptr &&
             !VeskBlockTestPeer::task_active(*block);
    });
  }
  video_scene_subscriber_t* live() { return VeskBlockTestPeer::subscriber(*block); }

  fake::SubscriberLibrary& library = fake::SubscriberLibrary::instance();
  FakeSleep sleeper;
  LogCapture log;
  std::unique_ptr<VeskBlock> block;
};

// However many attempts fail, the task keeps trying a second apart, and the
// block ends subscribed: two failures, and an outage far longer than a few
// seconds.
class FailuresThenSuccessTest : public ConnectionTaskTest,
                                public ::testing::WithParamInterface<int> {};

TEST_P(FailuresThenSuccessTest, EachFailureSleepsASecondThenTheBlockSubscribes) {
  const int failures = GetParam();
  library.script("subscribe", std::vector<int>(failures, 3));
  make_block();
  ASSERT_TRUE(settled_connected());
  EXPECT_EQ(library.count("subscribe"), failures + 1);
  EXPECT_EQ(sleeper.seen(), std::vector<unsigned>(failures, 1));
  EXPECT_EQ(live(), library.last_created());
  EXPECT_EQ(library.live_handles(), 1);
  EXPECT_THAT(log.texts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Outages, FailuresThenSuccessTest, ::testing::Values(2, 20));

// The one test on the real clock: attempts are at least a second apart.
TEST_F(ConnectionTaskTest, RetriesOneSecondAfterAFailedAttempt) {
  connection_seams::sleep_seconds = &connection_seams::real_sleep;
  library.script("subscribe", {3});
  make_block();
  ASSERT_TRUE(settled_connected());
  std::vector<std::chrono::steady_clock::time_point> attempts;
  for (const fake::SubscriberCall& call : library.calls()) {
    if (call.name == "create") attempts.push_back(call.at);
  }
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_GE(attempts[1] - attempts[0], std::chrono::seconds(1));
}

TEST_F(ConnectionTaskTest, StopWhileSleepingEndsWithoutAnotherAttempt) {
  sleeper.hold();
  library.fail_always("subscribe", 3);
  make_block();
  ASSERT_TRUE(sleeper.wait_for_sleeps(1));
  VeskBlock* raw = block.get();
  std::thread destroyer([&] { block.reset(); });
  ASSERT_TRUE(eventually([&] { return VeskBlockTestPeer::stop_requested(*raw); }));
  sleeper.release_one();
  destroyer.join();
  EXPECT_EQ(library.count("subscribe"), 1);
  EXPECT_EQ(library.count("unsubscribe"), 0);
}

// A launcher whose thread waits for the test before running the task.
struct GatedLaunch {
  static std::mutex mutex;
  static std::condition_variable opened;
  static bool open;
  static std::future<void> launch(void (*body)(VeskBlock*), VeskBlock* b) {
    return std::async(std::launch::async, [body, b] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (!opened.wait_for(lock, kDoubleWaitLimit, [] { return open; })) {
          ADD_FAILURE() << "the gated task waited " << kDoubleWaitLimit.count()
                        << " s and the test never opened its gate";
        }
      }
      body(b);
    });
  }
};
std::mutex GatedLaunch::mutex;
std::condition_variable GatedLaunch::opened;
bool GatedLaunch::open = false;

TEST_F(ConnectionTaskTest, StopBeforeTheFirstCheckMakesNoAttempt) {
  GatedLaunch::open = false;
  connection_seams::launch_task = &GatedLaunch::launch;
  make_block();
  VeskBlock* raw = block.get();
  std::thread destroyer([&] { block.reset(); });
  ASSERT_TRUE(eventually([&] { return VeskBlockTestPeer::stop_requested(*raw); }));
  {
    std::lock_guard<std::mutex> lock(GatedLaunch::mutex);
    GatedLaunch::open = true;
  }
  GatedLaunch::opened.notify_all();
  destroyer.join();
  EXPECT_THAT(library.call_names(), IsEmpty());
}

TEST_F(ConnectionTaskTest, GivesUpWhenNoSubscriberCanBeCreated) {
  library.fail_always("create", -1);
  make_block();
  ASSERT_TRUE(eventually([&] { return !VeskBlockTestPeer::task_active(*block); }));
  EXPECT_EQ(library.count("create"), 1);
  EXPECT_THAT(log.texts(), ElementsAre("Could not create subscriber\n"));
  EXPECT_THAT(sleeper.seen(), IsEmpty());
  // Only a disconnect report starts a new task.
  library.reset();
  on_disconnect(block.get());
  ASSERT_TRUE(library.wait_for_count("create", 1));
  ASSERT_TRUE(settled_connected());
}

TEST_F(ConnectionTaskTest, DisconnectAfterSuccessReconnectsAndDeletesTheLostHandle) {
  make_block();
  ASSERT_TRUE(settled_connected());
  video_scene_subscriber_t* first = live();
  ASSERT_TRUE(library.deliver_disconnect(first));
  ASSERT_TRUE(settled_connected());
  EXPECT_NE(live(), first);
  EXPECT_TRUE(eventually([&] { return library.deletes_of(first) == 1; }));
  for (const fake::SubscriberCall& call : library.calls()) {
    EXPECT_FALSE(call.name == "unsubscribe" && call.handle == first);
  }
  EXPECT_THAT(log.texts(), IsEmpty());
}

TEST_F(ConnectionTaskTest, DisconnectWhileRetryingStartsNothing) {
  sleeper.hold();
  library.script("subscribe", {3});
  make_block();
  ASSERT_TRUE(sleeper.wait_for_sleeps(1));
  on_disconnect(block.get());
  EXPECT_EQ(live(), nullptr);
  EXPECT_EQ(library.count("create"), 1);
  sleeper.release_one();
  ASSERT_TRUE(settled_connected());
  EXPECT_EQ(library.count("create"), 2);
  EXPECT_EQ(library.count("subscribe"), 2);
}

// The loss is reported while the attempt that made the subscription is still
// finishing: before connect() has even stored the handle.
TEST_F(ConnectionTaskTest, DisconnectBeforeTheHandleIsStoredIsNotLost) {
  std::atomic<int> subscribes{0};
  library.on_call("subscribe", [&](video_scene_subscriber_t* handle) {
    if (subscribes++ == 0) library.deliver_disconnect(handle);
  });
  make_block();
  ASSERT_TRUE(settled_connected());
  EXPECT_EQ(library.count("subscribe"), 2);
  const auto calls = library.calls();
  video_scene_subscriber_t* first = calls.front().handle;
  EXPECT_NE(live(), first);
  EXPECT_EQ(library.deletes_of(first), 1);
  EXPECT_EQ(library.live_handles(), 1);
}

TEST_F(ConnectionTaskTest, AnUnexpectedExceptionEndsTheTaskWithALogLine) {
  library.throw_once("subscribe");
  make_block();
  // The task gives up before it logs why, on its way out.
  ASSERT_TRUE(eventually([&] { return !log.texts().empty(); }));
  EXPECT_FALSE(VeskBlockTestPeer::task_active(*block));
  EXPECT_EQ(live(), nullptr);
  EXPECT_EQ(library.count("subscribe"), 1);
  EXPECT_EQ(library.deletes_of(library.last_created()), 1);
  ASSERT_EQ(log.texts().size(), 1u);
  EXPECT_THAT(log.texts()[0], HasSubstr("Scene connection task ended: "));
  EXPECT_THAT(log.texts()[0], HasSubstr("bad_alloc"));
}

TEST_F(ConnectionTaskTest, ThreadCreationFailingOnDisconnectIsLoggedNotThrown) {
  make_block();
  ASSERT_TRUE(settled_connected());
  video_scene_subscriber_t* first = live();
  connection_seams::launch_task = &failing_launcher;
  ASSERT_TRUE(library.deliver_disconnect(first));
  ASSERT_EQ(log.texts().size(), 1u);
  EXPECT_THAT(log.texts()[0], HasSubstr("Could not start the scene connection task: "));
  EXPECT_EQ(live(), nullptr);
  // The dropped handle goes with the block, deleted once and not unsubscribed.
  block.reset();
  EXPECT_EQ(library.deletes_of(first), 1);
  EXPECT_EQ(library.count("unsubscribe"), 0);
}

// Many threads report the loss at once, over and over: one task at a time,
// every lost handle deleted exactly once, and the block ends connected.
TEST_F(ConnectionTaskTest, ConcurrentDisconnectsLeaveOneLiveSubscription) {
  make_block();
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(settled_connected());
    video_scene_subscriber_t* current = live();
    std::vector<std::thread> reporters;
    for (int t = 0; t < 4; ++t) {
      reporters.emplace_back([&] {
        library.deliver_disconnect(current);
        on_disconnect(block.get());
      });
    }
    for (std::thread& reporter : reporters) reporter.join();
  }
  ASSERT_TRUE(settled_connected());
  EXPECT_EQ(library.live_handles(), 1);
  block.reset();
  for (const fake::SubscriberCall& call : library.calls()) {
    if (call.name == "create") {
      EXPECT_EQ(library.deletes_of(call.handle), 1);
    }
  }
}

// Losses reported while the block is being destroyed: nothing reaches the
// block afterwards, nothing leaks, nothing is released twice.
TEST_F(ConnectionTaskTest, DisconnectsDuringDestruction) {
  for (int round = 0; round < 30; ++round) {
    library.reset();
    make_block();
    ASSERT_TRUE(library.wait_for_count("subscribe", 1));
    std::atomic<bool> done{false};
    std::thread reporter([&] {
      while (!done) library.deliver_disconnect(library.last_created());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
    block.reset();
    done = true;
    reporter.join();
    EXPECT_EQ(library.live_handles(), 0);
    for (const fake::SubscriberCall& call : library.calls()) {
      if (call.name == "create") {
        EXPECT_EQ(library.deletes_of(call.handle), 1);
      }
    }
  }
}

}  // namespace
}  // namespace vesk
